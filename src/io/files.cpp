// Whole files and directories: read, write, and the direct file-system
// natives (exists?, size?, dir?, make-dir, rename, delete). Every failure to
// open gives the natives' failure result (none, false); make-dir, rename and
// delete report nothing, as scripts check with exists?.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "io/http.h"
#include "io/inet_route.h"
#include "io/lines.h"
#include "io/net.h"
#include "io/port.h"
#include "io/port_io.h"
#include "io/port_open.h"
#include "io/port_spec.h"
#include "io/sound.h"
#include "io/topics.h"
#include "natives/args.h"
#include "natives/now.h"
#include "natives/paths.h"
#include "runtime/catcher.h"
#include "runtime/error.h"
#include "runtime/program_exit.h"
#include "runtime/series.h"
#include "runtime/writer.h"
#include "text/molder.h"

namespace zorva::io {

using namespace runtime;
using natives::arg;
using natives::has_refinement;
using natives::integer_or;
using natives::local_path;
using natives::NativeRow;
using natives::NativeTable;
using natives::refinement_arg;
using natives::sym;

namespace {

// ---------------------------------------------------------------- reading

// Closes a stdio stream on every way out.
struct FileCloser {
    FILE* f;
    ~FileCloser() {
        if (f) std::fclose(f);
    }
};

// A directory named for read: ends with "/" or is "." or "..".
bool names_directory(const std::string& path) {
    return (!path.empty() && path.back() == '/') || path == "." || path == "..";
}

// The entries of a directory as file! names, "." and ".." left out, those
// that are directories themselves given a trailing "/".
void list_directory(Value* out, const std::string& path) {
    DIR* dir = opendir(path.c_str());
    if (!dir) {
        set_none(out);
        return;
    }
    set_block(out);
    std::string prefix = path.back() == '/' ? path : path + "/";
    while (dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        bool is_dir = e->d_type == DT_DIR;
        if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
            struct stat st;
            is_dir = stat((prefix + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        }
        if (is_dir) name += '/';
        Value v;
        set_text(&v, Type::File, name);
        series_append_cell(out->series, v);
    }
    closedir(dir);
}

// Reads at most `limit` bytes of an open file (all of it when negative)
// into a new series of text or bytes; false on a read error. The series is
// made the file's size at once, so a whole-file read costs the file's size
// once; a file that grows meanwhile is read on past it.
bool read_stream(FILE* f, int64_t limit, SeriesKind kind, Series** out) {
    struct stat st;
    int64_t expect = fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : 0;
    if (limit >= 0 && expect > limit) expect = limit;
    if (expect >= int64_t(UINT32_MAX) - 1) raise(ErrorId::OutOfMemory);  // past what a series holds
    Series* s = series_new(kind, expect + 1);
    constexpr uint64_t kChunk = uint64_t(1) << 20;
    for (;;) {
        if (limit >= 0 && s->length >= uint64_t(limit)) break;
        uint64_t room = s->capacity - 1 - s->length;  // one byte stays for the text's NUL
        if (room == 0) {  // the size read at the start: grow only if more follows
            int c = std::fgetc(f);
            if (c == EOF) break;
            uint64_t grown = uint64_t(s->length) + kChunk + 1;
            if (grown >= UINT32_MAX) raise(ErrorId::OutOfMemory);
            series_ensure(s, grown);
            s->bytes[s->length++] = uint8_t(c);
            continue;
        }
        uint64_t want = std::min(room, kChunk);
        if (limit >= 0) want = std::min(want, uint64_t(limit) - s->length);
        size_t n = std::fread(s->bytes + s->length, 1, want, f);
        s->length += uint32_t(n);
        if (n < want) break;
    }
    if (kind == SeriesKind::Text) s->bytes[s->length] = 0;
    *out = s;
    return !std::ferror(f);
}

// What read gives of the bytes it read: a binary, lines, or a string.
void shape_read(Value* out, Series* data, bool binary, bool lines) {
    if (binary)
        set_series(out, Type::Binary, data);
    else if (lines)
        split_lines(out, data->view());
    else
        set_series(out, Type::String, data);
}

// ---------------------------------------------------------------- routing

// A block or object spec of the file scheme (or of none) made into the
// file! it names (its path followed by its target); false for anything
// else, with the spec of any other block or object left in `spec`.
bool routed_source(Value* v, PortSpec* spec) {
    if (port_record(*v) || (v->type != Type::Block && v->type != Type::Object)) return false;
    *spec = decode_spec(*v);
    if (scheme_of(*spec) != "file") return false;
    set_text(v, Type::File, spec->path + spec->target);
    return true;
}

// Opens a spec as a port for one transfer; false when it cannot be opened.
bool open_for_transfer(Value* port, const Value& spec, const OpenOptions& o) {
    Catcher catcher(Catches::Errors);
    try {
        open_spec(port, spec, o);
    } catch (const ScriptError&) {
        return false;
    }
    return port_record(*port) != nullptr;
}

// read of a url: dns:// looks a name or address up; ftp, pop and imap go to
// their clients; the rest through the HTTP client, the body as a string, a
// binary with /binary, lines with /lines; none when the request yields
// nothing.
void read_url(Value* out, std::string_view url, Value* args, int count) {
    static const Sym binary = sym("binary"), lines = sym("lines");
    set_none(out);
    if (starts_with_nocase(url, "dns://")) {
        if (std::optional<std::string> found = lookup_name(url.substr(6))) set_string(out, *found);
        return;
    }
    bool as_binary = has_refinement(args, count, binary);
    if (read_inet_url(out, url, as_binary, has_refinement(args, count, lines))) return;
    if (!routes_to_http(url)) return;
    Series* body = http_fetch(url, as_binary ? SeriesKind::Bytes : SeriesKind::Text);
    if (body) shape_read(out, body, as_binary, has_refinement(args, count, lines));
}

// read of a port, a network or console spec, or a url.
void read_elsewhere(Value* out, const Value& source, const PortSpec& spec, Value* args, int count) {
    static const Sym binary = sym("binary"), lines = sym("lines"), part = sym("part");
    set_none(out);
    int64_t limit = -1;
    if (has_refinement(args, count, part)) {
        const Value* size = refinement_arg(args, count, part);
        limit = size ? std::max<int64_t>(integer_or(*size, -1), -1) : -1;
    }
    if (PortRecord* r = port_record(source)) return read_port(out, r, limit);
    if (source.type == Type::Url)
        return read_url(out, source.series->view(source.index), args, count);
    if (source.type == Type::Block || source.type == Type::Object) {
        std::string scheme = scheme_of(spec);
        if (scheme == "tcp" || scheme == "udp" || scheme == "console") {
            OpenOptions o;
            o.binary = has_refinement(args, count, binary);
            o.lines = has_refinement(args, count, lines);
            Value port;
            if (!open_for_transfer(&port, source, o)) return;
            read_port(out, port_record(port), -1);
            close_port(port_record(port));
            return;
        }
        // other schemes become urls, served by their clients
        if (scheme == "ftp" || scheme == "pop" || scheme == "pops" || scheme == "imap" ||
            scheme == "imaps")
            return read_url(out, inet_url_of(spec), args, count);
        return read_url(out, url_of(spec), args, count);
    }
}

// write to a port, a network or console spec, or a url.
void write_elsewhere(Value* out, const Value& dest, const PortSpec& spec, const Value& value,
                     Value* args, int count) {
    static const Sym lines = sym("lines"), append = sym("append");
    set_none(out);
    if (PortRecord* r = port_record(dest)) {
        if (write_port(r, value)) *out = dest;
        return;
    }
    if (is_sound_port(dest)) {
        play_on_sound_port(dest, value);
        *out = dest;
        return;
    }
    if (dest.type == Type::Url) {
        write_inet_url(out, dest.series->view(dest.index), value,
                       has_refinement(args, count, append));
        return;
    }
    if (dest.type == Type::Block || dest.type == Type::Object) {
        std::string scheme = scheme_of(spec);
        if (scheme == "tcp" || scheme == "udp" || scheme == "console") {
            OpenOptions o;
            o.lines = has_refinement(args, count, lines);
            Value port;
            if (!open_for_transfer(&port, dest, o)) return;
            bool ok = write_port(port_record(port), value);
            close_port(port_record(port));
            if (ok) *out = dest;
            return;
        }
        // other schemes become urls: only ftp ones are written
        if (scheme == "ftp")
            write_inet_url(out, inet_url_of(spec), value, has_refinement(args, count, append));
    }
}

// read source /binary /lines /part size
void n_read(Value* out, Value* args, int count) {
    static const Sym binary = sym("binary"), lines = sym("lines"), part = sym("part");
    Value source = args[0];
    if (source.type != Type::File && source.type != Type::String) {
        PortSpec spec;
        if (!routed_source(&source, &spec)) return read_elsewhere(out, source, spec, args, count);
    }
    std::optional<std::string> path = local_path(source);
    if (!path) {
        set_none(out);
        return;
    }
    struct stat st;
    if (stat(path->c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        if (names_directory(*path)) return list_directory(out, *path);
        char* full = realpath(path->c_str(), nullptr);
        std::string shown = full ? full : *path;
        std::free(full);
        raise_errno(ErrorId::CannotOpen, shown.c_str(), EISDIR);
    }
    int64_t limit = -1;  // all of it
    if (has_refinement(args, count, part)) {
        const Value* size = refinement_arg(args, count, part);
        int64_t n = size ? integer_or(*size, INT64_MIN) : INT64_MIN;  // a number, else all
        if (n != INT64_MIN) limit = std::max<int64_t>(n, 0);
    }
    FileCloser file{std::fopen(path->c_str(), "rb")};
    if (!file.f) {
        set_none(out);
        return;
    }
    bool as_binary = has_refinement(args, count, binary);
    Series* data = nullptr;
    if (!read_stream(file.f, limit, as_binary ? SeriesKind::Bytes : SeriesKind::Text, &data)) {
        set_none(out);
        return;
    }
    shape_read(out, data, as_binary, has_refinement(args, count, lines));
}

// ---------------------------------------------------------------- writing

// Writes all of `bytes`; false when the system took less.
bool put(FILE* f, std::string_view bytes) {
    return std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
}

// write destination value /append /lines /part size: the destination, or
// none when the file could not be opened or the data not all written (a
// full disk is a failure, never a success with half the data).
void n_write(Value* out, Value* args, int count) {
    static const Sym append = sym("append"), lines = sym("lines"), part = sym("part");
    Value dest = args[0];
    const Value& value = arg(args, count, 1);
    set_none(out);
    if (dest.type != Type::File && dest.type != Type::String) {
        PortSpec spec;
        if (!routed_source(&dest, &spec))
            return write_elsewhere(out, dest, spec, value, args, count);
    }
    std::optional<std::string> path = local_path(dest);
    if (!path) return;
    FileCloser file{std::fopen(path->c_str(), has_refinement(args, count, append) ? "ab" : "wb")};
    if (!file.f) return;
    bool ok = true;
    if (has_refinement(args, count, lines)) {
        if (is_any_block(value.type)) {
            for (uint32_t i = value.index; ok && i < value.series->length; i++)
                ok = put(file.f, text::form_text(value.series->cells[i]) + "\n");
        } else {
            ok = put(file.f, text::form_text(value) + "\n");
        }
    } else {
        std::string molded;
        std::string_view bytes;
        if (value.type == Type::String) {
            bytes = value.series->view(value.index);
        } else if (value.type == Type::Binary) {
            bytes = value.series->view(0);
        } else {
            molded = text::mold_text(value);
            bytes = molded;
        }
        if ((value.type == Type::String || value.type == Type::Binary) &&
            has_refinement(args, count, part)) {
            const Value* size = refinement_arg(args, count, part);
            int64_t n = size ? integer_or(*size, -1) : -1;  // negative or no number: all
            if (n >= 0 && uint64_t(n) < bytes.size()) bytes = bytes.substr(0, size_t(n));
        }
        ok = put(file.f, bytes);
    }
    ok = std::fflush(file.f) == 0 && ok;
    FILE* f = file.f;
    file.f = nullptr;
    ok = std::fclose(f) == 0 && ok;
    if (ok) *out = dest;
}

// ---------------------------------------------------------------- direct natives

bool status(const Value& v, struct stat* st) {
    std::optional<std::string> path = local_path(v);
    return path && stat(path->c_str(), st) == 0;
}

void n_exists(Value* out, Value* args, int) {
    struct stat st;
    set_logic(out, status(args[0], &st));
}

void n_size(Value* out, Value* args, int) {
    struct stat st;
    if (status(args[0], &st))
        set_integer(out, int64_t(st.st_size));
    else
        set_none(out);
}

// dir? target: ftp urls ask the server; other urls are no directories
void n_dir(Value* out, Value* args, int) {
    if (args[0].type == Type::Url && dir_inet_url(out, args[0].series->view(args[0].index))) return;
    struct stat st;
    set_logic(out, args[0].type != Type::Url && status(args[0], &st) && S_ISDIR(st.st_mode));
}

// file-date target: when the file was last changed, a local date!, or none.
void n_file_date(Value* out, Value* args, int) {
    struct stat st;
    if (args[0].type != Type::Url && status(args[0], &st))
        natives::set_local_date(out, st.st_mtime);
    else
        set_none(out);
}

void stop_echo() {
    if (g.out.echo) std::fclose(g.out.echo);
    g.out.echo = nullptr;
}

// echo-file target: console output copied to a new file from now on (none
// stops). A file that cannot be made stops the copy.
void n_echo_file(Value* out, Value* args, int) {
    static bool hooked = false;
    set_none(out);
    flush_out();
    stop_echo();
    if (args[0].type != Type::File) return;
    std::optional<std::string> path = local_path(args[0]);
    if (!path) return;
    g.out.echo = std::fopen(path->c_str(), "wb");
    if (!hooked) add_exit_hook(stop_echo);
    hooked = true;
}

// make-dir path /deep: with /deep, every prefix of the path that ends
// before a "/" is made first; failures are not reported.
void n_make_dir(Value* out, Value* args, int count) {
    static const Sym deep = sym("deep");
    *out = args[0];
    std::optional<std::string> path = local_path(args[0]);
    if (!path) return;
    bool text = args[0].type == Type::File || args[0].type == Type::String;
    if (text && has_refinement(args, count, deep)) {
        for (size_t i = 1; i < path->size(); i++)
            if ((*path)[i] == '/') mkdir(path->substr(0, i).c_str(), 0777);
    }
    mkdir(path->c_str(), 0777);
}

// Renames without ever replacing an existing file (its data would be
// lost): renameat2 refuses an existing target; where the system has no
// such call, a hard link that fails on an existing name, then unlinking.
void rename_no_replace(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return;
    if (errno != ENOSYS && errno != EINVAL) return;
    if (link(from.c_str(), to.c_str()) == 0) unlink(from.c_str());
}

// rename old new: both file! values; the result is old in every case.
void n_rename(Value* out, Value* args, int) {
    *out = args[0];
    if (args[0].type != Type::File || args[1].type != Type::File) return;
    std::optional<std::string> from = local_path(args[0]), to = local_path(args[1]);
    if (from && to) rename_no_replace(*from, *to);
}

// delete target: a file! is removed (an empty directory too).
void n_delete(Value* out, Value* args, int) {
    *out = args[0];
    if (args[0].type != Type::File) return;
    if (std::optional<std::string> path = local_path(args[0])) std::remove(path->c_str());
}

}  // namespace

void split_lines(Value* out, std::string_view text) {
    set_block(out);
    size_t at = 0;
    while (at < text.size()) {
        size_t nl = text.find('\n', at);
        size_t end = nl == std::string_view::npos ? text.size() : nl;
        std::string_view line = text.substr(at, end - at);
        if (nl != std::string_view::npos && !line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (nl != std::string_view::npos || !line.empty()) {
            Value v;
            set_string(&v, line);
            series_append_cell(out->series, v);
        }
        if (nl == std::string_view::npos) break;
        at = nl + 1;
    }
}

constexpr NativeRow kFileRows[] = {
    {"read", n_read, natives::kTouchesFiles},
    {"write", n_write, natives::kTouchesFiles},
    {"exists?", n_exists, natives::kTouchesFiles},
    {"size?", n_size, natives::kTouchesFiles},
    {"dir?", n_dir, natives::kTouchesFiles},
    {"make-dir", n_make_dir, natives::kTouchesFiles},
    {"rename", n_rename, natives::kTouchesFiles},
    {"delete", n_delete, natives::kTouchesFiles},
    {"file-date", n_file_date, natives::kTouchesFiles},
    {"echo-file", n_echo_file, natives::kTouchesFiles},
};

const NativeTable kFileNatives{"files", kFileRows};

}  // namespace zorva::io
