// open: a spec (url!, file!, string!, block! or object!) made into a file or
// console port; network kinds join with the network layer. Schemes the
// port layer does not serve give a plain object that is not a port.
#include "io/port_open.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "io/mail.h"
#include "io/net.h"
#include "io/port.h"
#include "io/port_io.h"
#include "io/port_spec.h"
#include "io/sound.h"
#include "io/topics.h"
#include "natives/args.h"
#include "natives/paths.h"
#include "runtime/error.h"
#include "runtime/names.h"
#include "runtime/series.h"

namespace zorva::io {

using namespace runtime;
using natives::has_refinement;
using natives::NativeRow;
using natives::NativeTable;
using natives::sym;

namespace {

// A name in the language's notation: "." segments dropped, ".." taking the
// segment before it away.
std::string language_notation(const std::string& name) {
    bool absolute = !name.empty() && name[0] == '/';
    std::vector<std::string> kept;
    size_t at = 0;
    while (at <= name.size()) {
        size_t slash = name.find('/', at);
        std::string part = name.substr(at, slash == std::string::npos ? slash : slash - at);
        if (part == "..") {
            if (!kept.empty()) kept.pop_back();
        } else if (!part.empty() && part != ".") {
            kept.push_back(part);
        }
        if (slash == std::string::npos) break;
        at = slash + 1;
    }
    std::string out = absolute ? "/" : "";
    for (size_t i = 0; i < kept.size(); i++) out += (i ? "/" : "") + kept[i];
    return out;
}

// The absolute name of a resolved path: the working directory joined to a
// relative one.
std::string absolute_name(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    char buf[8192];
    const char* cwd = getcwd(buf, sizeof buf);
    return std::string(cwd ? cwd : ".") + "/" + path;
}

// A new object with the fields feel, spec, state and data, all none: what
// open gives for what it cannot make a port of.
void plain_object(Value* out) {
    Context* c = context_new(g.root, 4);
    Value none;
    set_none(&none);
    for (const char* name : {"feel", "spec", "state", "data"}) append_slot(c, intern(name), none);
    set_object(out, c);
}

}  // namespace

void open_file_port(Value* out, std::string_view name, const OpenOptions& o) {
    Value named;
    set_text(&named, Type::File, name);
    std::optional<std::string> path = natives::local_path(named);
    if (!path) raise(ErrorId::CannotOpen, std::string(name));
    struct stat st;
    bool exists = stat(path->c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) raise_errno(ErrorId::CannotOpen, path->c_str(), EISDIR);
    bool read_only = o.read && !o.write;
    // reading a file that is not there creates nothing
    if (!exists && read_only && !o.is_new) raise_errno(ErrorId::CannotOpen, path->c_str(), ENOENT);
    const char* mode = o.is_new || !exists ? "w+b" : read_only ? "rb" : "r+b";
    std::FILE* f = std::fopen(path->c_str(), mode);
    if (!f) raise_errno(ErrorId::CannotOpen, path->c_str(), errno);

    PortRecord* r = make_port(out, PortKind::File);
    Context* port = out->object;
    r->file = f;
    r->binary = o.binary || o.seek;
    r->lines = o.lines;
    r->direct = o.direct || o.seek;
    r->seek = o.seek;
    if (fstat(fileno(f), &st) == 0) r->size = st.st_size;

    std::string absolute = language_notation(absolute_name(*path));
    size_t last = absolute.rfind('/');
    std::string dir = last == std::string::npos ? "./" : absolute.substr(0, last + 1);
    Value v;
    set_field(port, "target", *set_text(&v, Type::File, language_notation(std::string(name))));
    set_field(port, "path", *set_text(&v, Type::File, dir));
    set_field(port, "status", *set_word(&v, Type::Word, intern("file")));
    set_field(port, "size", *set_integer(&v, r->size));

    int64_t flags = kFlagAlways;
    if (!(o.write && !o.read)) flags |= kFlagRead;
    if (!read_only) flags |= kFlagWrite;
    if (o.is_new) flags |= kFlagNew;
    if (o.direct || o.seek) flags |= kFlagDirect;
    Context* state = make_port_state(port, flags, 1, "\r\n");
    Value* misc = field_of(state, "misc");
    set_integer(&misc->series->cells[1], flags & 15);
    set_string(&misc->series->cells[2], absolute);
    set_field(state, "num", *set_integer(&v, 2048));
    set_field(state, "inBuffer", *set_string(&v, ""));

    if ((o.read && (o.seek || !o.is_new)) || o.seek) {
        r->pending = read_file_at(r, -1);
        if (std::ferror(f)) raise_errno(ErrorId::CannotOpen, path->c_str(), EIO);
        r->loaded = true;
        r->position = o.seek ? 0 : r->size;
        set_field(state, "inBuffer", *set_string(&v, r->pending));
        if (!r->pending.empty()) {
            set_field(state, "num", *set_integer(&v, 1));
            set_field(state, "tail", *set_integer(&v, 1));
        }
    }
}

void open_console_port(Value* out) {
    make_port(out, PortKind::Console);
    make_port_state(out->object, kFlagShared | kFlagDirect | kFlagAlways | kFlagRead | kFlagWrite,
                    1, "\r\n");
}

void open_spec(Value* out, const Value& spec, const OpenOptions& o) {
    if (port_record(spec)) {  // an open port is its own result
        *out = spec;
        return;
    }
    if (spec.type == Type::Url && spec.series->length - spec.index >= 8 &&
        strncasecmp(reinterpret_cast<const char*>(spec.series->bytes + spec.index), "sound://",
                    8) == 0)
        return open_sound_port(out, spec);
    if (spec.type == Type::File || spec.type == Type::String)
        return open_file_port(out, spec.series->view(spec.index), o);
    if (spec.type != Type::Url && spec.type != Type::Block && spec.type != Type::Object)
        return plain_object(out);
    PortSpec decoded = decode_spec(spec);
    trace_spec(decoded);
    std::string scheme = scheme_of(decoded);
    if (scheme == "file") {
        std::string_view url = spec.type == Type::Url ? spec.series->view(spec.index) : "";
        return open_file_port(out, file_name_of(decoded, url), o);
    }
    if (scheme == "console") return open_console_port(out);
    if (scheme == "tcp") return open_tcp(out, decoded, o);
    if (scheme == "udp") return open_udp(out, decoded, o);
    if (spec.type != Type::Url && open_smtp(out, spec)) return;
    plain_object(out);
}

OpenOptions open_options(Value* args, int count) {
    static const Sym binary = sym("binary"), direct = sym("direct"), seek = sym("seek"),
                     is_new = sym("new"), read = sym("read"), write = sym("write"),
                     lines = sym("lines");
    auto has = [&](Sym s) { return has_refinement(args, count, s); };
    return OpenOptions{has(binary), has(direct), has(seek), has(is_new),
                       has(read),   has(write),  has(lines)};
}

namespace {

// open spec /binary /direct /seek /new /read /write /lines (the other
// refinements are accepted and do nothing)
void n_open(Value* out, Value* args, int count) {
    open_spec(out, args[0], open_options(args, count));
}

}  // namespace

constexpr NativeRow kOpenRows[] = {
    {"open", n_open, natives::kTouchesFiles | natives::kNetwork},
};

const NativeTable kOpenNatives{"opening ports", kOpenRows};

}  // namespace zorva::io
