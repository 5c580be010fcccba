// Reading and writing file and console ports, and the natives that act on
// any port: close, read-io, write-io, query, get-modes, set-modes.
// Network ports join with the network layer: until then none is made.
#include "io/port_io.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "io/lines.h"
#include "io/mail.h"
#include "io/net.h"
#include "io/sound.h"
#include "io/topics.h"
#include "natives/args.h"
#include "natives/paths.h"
#include "natives/port_hooks.h"
#include "runtime/error.h"
#include "runtime/names.h"
#include "runtime/series.h"
#include "runtime/writer.h"
#include "text/molder.h"

namespace zorva::io {

using namespace runtime;
using natives::NativeRow;
using natives::NativeTable;

namespace {

constexpr size_t kConsoleLine = 4095;  // bytes of a console line taken at once
constexpr size_t kReceiveSize = 8192;  // bytes of a network read taken at once

// One line of standard input (at most kConsoleLine bytes, the line feed
// kept) after what an earlier read left over; false at the end of input.
// What is shown before the read (a question) is flushed first.
bool console_line(std::string* line) {
    flush_out();
    std::string& pending = console_pending();
    if (!pending.empty()) {
        size_t nl = pending.find('\n');
        size_t take = std::min(nl == std::string::npos ? pending.size() : nl + 1, kConsoleLine);
        *line = pending.substr(0, take);
        pending.erase(0, take);
        return true;
    }
    line->clear();
    int c;
    while (line->size() < kConsoleLine && (c = std::fgetc(stdin)) != EOF) {
        line->push_back(char(c));
        if (c == '\n') break;
    }
    return !line->empty();
}

void shape(Value* out, const PortRecord* r, std::string_view bytes);

// Takes up to `n` bytes (all of them when negative, never more than `max`)
// of what is pending, else of one receive into `buf`, whose surplus is
// kept pending (so never more than one receive is pending). The bytes
// taken; an empty view with `*got` 0 when the wait ran out, -1 when the
// peer ended.
std::string_view take_network(PortRecord* r, int64_t n, char* buf, size_t max, int64_t* got) {
    if (!r->pending.empty()) {
        *got = int64_t(r->pending.size());
        size_t take = std::min(r->pending.size(), max);
        if (n >= 0) take = std::min(take, size_t(n));
        std::memcpy(buf, r->pending.data(), take);
        r->pending.erase(0, take);
        return std::string_view(buf, take);
    }
    *got = receive(r, buf, max);
    if (*got <= 0) return std::string_view();
    size_t take = n < 0 ? size_t(*got) : std::min(size_t(*got), size_t(n));
    r->pending.assign(buf + take, size_t(*got) - take);  // the surplus waits
    return std::string_view(buf, take);
}

// A read of a network port: pending bytes first; otherwise one receive
// after waiting up to the time-out. A wait that runs out raises no-data
// without a count, gives none with one.
void read_network(Value* out, PortRecord* r, int64_t part) {
    [[gnu::uninitialized]] char buf[kReceiveSize];  // filled before it is read
    int64_t got;
    std::string_view bytes = take_network(r, part, buf, sizeof buf, &got);
    if (got < 0) return;
    if (got == 0) {
        if (part < 0) raise(ErrorId::NoData);
        return;
    }
    shape(out, r, bytes);
}

void shape(Value* out, const PortRecord* r, std::string_view bytes) {
    if (r->lines)
        split_lines(out, bytes);
    else if (r->binary)
        set_binary(out, bytes.data(), bytes.size());
    else
        set_string(out, bytes);
}

// The bytes a value writes: a char one byte, strings from their index,
// binaries from their index, anything else its molded text (kept in
// `scratch`).
std::string_view bytes_of(const Value& v, std::string* scratch) {
    if (v.type == Type::Char) return *scratch = std::string(1, char(v.character));
    if (is_any_string(v.type) || v.type == Type::Binary) return v.series->view(v.index);
    return *scratch = text::mold_text(v);
}

// Writes bytes to a file port at its position; false when the system
// took less than all of them.
bool write_file_at(PortRecord* r, std::string_view bytes) {
    if (!r->file || fseeko(r->file, off_t(r->position), SEEK_SET) != 0) return false;
    size_t n = std::fwrite(bytes.data(), 1, bytes.size(), r->file);
    bool ok = n == bytes.size() && std::fflush(r->file) == 0;
    r->position += int64_t(n);
    if (r->position > r->size) r->size = r->position;
    Value v;
    set_field(r->owner(), "size", *set_integer(&v, r->size));
    return ok;
}

// Writes bytes to a port: the count written, all of them when the write
// went well (a UDP datagram counts whole: it is sent or dropped as one).
size_t write_bytes(PortRecord* r, std::string_view bytes) {
    switch (r->kind) {
        case PortKind::File: return write_file_at(r, bytes) ? bytes.size() : 0;
        case PortKind::Console:
            write_out(bytes);
            flush_out();
            return bytes.size();
        default: {
            size_t sent = send_bytes(r, bytes);
            if (r->socket >= 0) {
                Value v;
                set_binary(&v, bytes.data(), sent);
                if (Context* state = port_state(r->owner())) set_field(state, "outBuffer", v);
            }
            return r->kind == PortKind::Udp ? bytes.size() : sent;
        }
    }
}

}  // namespace

std::string read_file_at(PortRecord* r, int64_t limit) {
    std::string data;
    if (!r->file || fseeko(r->file, off_t(r->position), SEEK_SET) != 0) return data;
    [[gnu::uninitialized]] char buf[1 << 16];  // filled by fread: not zeroed first
    while (limit < 0 || int64_t(data.size()) < limit) {
        size_t want = sizeof buf;
        if (limit >= 0)
            want = size_t(std::min<int64_t>(limit - int64_t(data.size()), int64_t(want)));
        size_t n = std::fread(buf, 1, want, r->file);
        data.append(buf, n);
        if (n < want) break;
    }
    r->position += int64_t(data.size());
    return data;
}

void read_port(Value* out, PortRecord* r, int64_t part) {
    set_none(out);
    if (r->closed) return;
    refresh_timeout(r);
    switch (r->kind) {
        case PortKind::File: {
            if (r->loaded) {
                if (r->seek && part >= 0) {
                    int64_t from = std::min<int64_t>(r->position, int64_t(r->pending.size()));
                    std::string_view rest = std::string_view(r->pending).substr(size_t(from));
                    std::string_view piece = rest.substr(0, size_t(part));
                    r->position = from + int64_t(piece.size());
                    return shape(out, r, piece);
                }
                std::string_view all = r->pending;
                if (part >= 0) all = all.substr(0, size_t(part));
                return shape(out, r, all);
            }
            if (!r->direct) return shape(out, r, "");
            return shape(out, r, read_file_at(r, part > 0 ? part : -1));
        }
        case PortKind::Console: {
            std::string line;
            if (console_line(&line)) shape(out, r, line);
            return;
        }
        default: return read_network(out, r, part);
    }
}

bool write_port(PortRecord* r, const Value& value) {
    if (r->closed) return true;
    std::string scratch;
    std::string_view bytes = bytes_of(value, &scratch);
    if (r->lines && (bytes.empty() || bytes.back() != '\n')) {  // a line end joins them
        scratch = std::string(bytes) + "\r\n";
        bytes = scratch;
    }
    return write_bytes(r, bytes) == bytes.size();
}

void close_port(PortRecord* r) {
    bool had_file = r->file != nullptr;
    release_record(r);
    if (had_file) {  // the size the file has now
        Value* target = field_of(r->owner(), "target");
        struct stat st;
        std::optional<std::string> path = target ? natives::local_path(*target) : std::nullopt;
        if (path && stat(path->c_str(), &st) == 0) {
            Value v;
            set_field(r->owner(), "size", *set_integer(&v, int64_t(st.st_size)));
        }
    }
    if (Context* state = port_state(r->owner())) {
        Value v;
        set_field(state, "flags", *set_integer(&v, kFlagClosed));
    }
}

namespace {

// ---------------------------------------------------------------- series actions

bool port_copy(Value* out, const Value& port, const Value* part) {
    PortRecord* r = port_record(port);
    if (!r) return false;
    int64_t n = part ? natives::integer_or(*part, -1) : -1;
    if (part && n < 0) n = 0;  // a count below zero takes nothing
    read_port(out, r, n);
    return true;
}

bool port_insert(Value* out, const Value& port, const Value& value) {
    if (smtp_insert(out, port, value)) return true;
    if (is_sound_port(port)) {
        play_on_sound_port(port, value);
        *out = port;
        return true;
    }
    PortRecord* r = port_record(port);
    if (!r) return false;
    if (write_port(r, value))
        *out = port;
    else
        set_none(out);
    return true;
}

bool port_first(Value* out, const Value& port) {
    PortRecord* r = port_record(port);
    if (!r) return false;
    if (r->kind != PortKind::Tcp || !r->listening || r->socket < 0)
        raise(ErrorId::InvalidAction, "first");
    accept_connection(out, r);
    return true;
}

bool port_pick(Value* out, const Value& port) {
    PortRecord* r = port_record(port);
    if (!r || r->kind != PortKind::Tcp || !r->listening || r->socket < 0) return false;
    accept_connection(out, r);
    return true;
}

bool port_length(Value* out, const Value& port) {
    PortRecord* r = port_record(port);
    if (!r) return false;
    bool sized = r->kind == PortKind::File && (!r->direct || r->seek);
    set_integer(out, sized ? r->size : 0);
    return true;
}

// ---------------------------------------------------------------- natives

// close port: the file or socket let go of, the record marked closed.
void n_close(Value* out, Value* args, int) {
    set_none(out);
    if (smtp_close(args[0])) return;
    if (PortRecord* r = port_record(args[0])) close_port(r);
    if (is_sound_port(args[0])) close_sound_port(args[0]);
}

// read-io port buffer length: appends up to length bytes to the buffer;
// the count appended.
void n_read_io(Value* out, Value* args, int) {
    set_integer(out, 0);
    PortRecord* r = port_record(args[0]);
    const Value& buffer = args[1];
    if (!r || r->closed) return;
    if (buffer.type != Type::String && buffer.type != Type::Binary) return;
    if (args[2].type != Type::Integer || args[2].integer <= 0) return;
    int64_t length = args[2].integer;
    std::string data;
    switch (r->kind) {
        case PortKind::Console: {
            std::string line;
            if (!console_line(&line)) return;
            data = line.substr(0, size_t(std::min<int64_t>(length, int64_t(line.size()))));
            // the rest of the line waits for the next read
            console_pending().insert(0, line.substr(data.size()));
            break;
        }
        case PortKind::File:
            data = read_file_at(r, std::max<int64_t>(0, std::min(length, r->size - r->position)));
            break;
        default: {                                          // pending bytes first, else one receive
            [[gnu::uninitialized]] char buf[kReceiveSize];  // filled before it is read
            int64_t got;
            length = std::min<int64_t>(length, int64_t(kReceiveSize));
            std::string_view bytes = take_network(r, length, buf, size_t(length), &got);
            series_append_bytes(buffer.series, bytes.data(), bytes.size());
            set_integer(out, int64_t(bytes.size()));
            return;
        }
    }
    series_append_bytes(buffer.series, data.data(), data.size());
    set_integer(out, int64_t(data.size()));
}

// write-io port buffer length: the first length bytes of the buffer
// written, without a line end; the count written.
void n_write_io(Value* out, Value* args, int) {
    set_integer(out, 0);
    PortRecord* r = port_record(args[0]);
    if (!r || r->closed) return;
    if (args[2].type != Type::Integer || args[2].integer <= 0) return;
    std::string scratch;
    std::string_view bytes = bytes_of(args[1], &scratch);
    if (uint64_t(args[2].integer) < bytes.size()) bytes = bytes.substr(0, size_t(args[2].integer));
    set_integer(out, int64_t(write_bytes(r, bytes)));
}

// query target: false for network ports, none for everything else.
void n_query(Value* out, Value* args, int) {
    PortRecord* r = port_record(args[0]);
    if (r && (r->kind == PortKind::Tcp || r->kind == PortKind::Udp))
        set_logic(out, false);
    else
        set_none(out);
}

// hidden-line: a line of standard input read a character at a time, a star
// shown for each (the terminal's own echo off meanwhile); none at the end
// of input.
void n_hidden_line(Value* out, Value*, int) {
    flush_out();
    set_none(out);
    std::string& pending = console_pending();
    termios saved{};
    bool terminal = pending.empty() && isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO | ICANON);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    std::string line;
    bool ended = false;
    for (;;) {
        int c;
        if (!pending.empty()) {
            c = uint8_t(pending[0]);
            pending.erase(0, 1);
        } else {
            c = std::fgetc(stdin);
        }
        if (c == EOF) {
            ended = line.empty();
            break;
        }
        if (c == '\n') break;
        if (c == '\r') continue;
        if ((c == 127 || c == 8) && terminal) {  // rubout takes back a character
            if (!line.empty()) {
                line.pop_back();
                write_out("\b \b");
            }
        } else {
            line.push_back(char(c));
            write_out("*");
        }
        flush_out();
    }
    if (terminal) tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    write_out("\n");
    flush_out();
    if (!ended) set_string(out, line);
}

// ---------------------------------------------------------------- modes

struct SocketMode {
    const char* word;
    int level, option;
};
constexpr SocketMode kModes[] = {
    {"keep-alive", SOL_SOCKET, SO_KEEPALIVE},
    {"no-delay", IPPROTO_TCP, TCP_NODELAY},
    {"broadcast", SOL_SOCKET, SO_BROADCAST},
    {"reuse-addr", SOL_SOCKET, SO_REUSEADDR},
};

const SocketMode* mode_named(const Value& v) {
    if (!is_any_word(v.type)) return nullptr;
    std::string_view name = spelling(word_sym(v));
    for (const SocketMode& m : kModes)
        if (name == m.word) return &m;
    return nullptr;
}

bool mode_is_set(const PortRecord* r, const SocketMode& m) {
    if (r->socket < 0) return false;
    int on = 0;
    socklen_t len = sizeof on;
    return getsockopt(r->socket, m.level, m.option, &on, &len) == 0 && on != 0;
}

// get-modes port modes: a word gives whether that option is on; a block
// gives set-word/logic pairs in the order asked.
void n_get_modes(Value* out, Value* args, int) {
    set_none(out);
    PortRecord* r = port_record(args[0]);
    const Value& modes = args[1];
    if (!r) return;
    if (modes.type == Type::Word) {
        const SocketMode* m = mode_named(modes);
        if (m) set_logic(out, mode_is_set(r, *m));
        return;
    }
    if (modes.type != Type::Block) return;
    Value result;
    set_block(&result);
    for (uint32_t i = modes.index; i < modes.series->length; i++) {
        const Value& word = modes.series->cells[i];
        const SocketMode* m = mode_named(word);
        if (!m) continue;
        Value v;
        series_append_cell(result.series, *set_word(&v, Type::SetWord, word_sym(word)));
        series_append_cell(result.series, *set_logic(&v, mode_is_set(r, *m)));
    }
    *out = result;
}

// set-modes port [word value ...]: each known option switched on for a
// true value and off otherwise; a word value stands for what it holds.
void n_set_modes(Value* out, Value* args, int) {
    set_none(out);
    PortRecord* r = port_record(args[0]);
    const Value& modes = args[1];
    if (!r || r->socket < 0 || modes.type != Type::Block) return;
    const Series* s = modes.series;
    for (uint32_t i = modes.index; i < s->length;) {
        const Value& key = s->cells[i];
        if (key.type != Type::Word && key.type != Type::SetWord) {
            i++;
            continue;
        }
        if (i + 1 >= s->length) break;
        Value value = s->cells[i + 1];
        i += 2;
        const SocketMode* m = mode_named(key);
        if (!m) continue;
        if (value.type == Type::Word) {
            Value word = value;
            Value* held = lookup(word, lookup_start(word));
            if (held)
                value = *held;
            else
                set_none(&value);
        }
        int on = is_true(value) && value.type != Type::Unset ? 1 : 0;
        setsockopt(r->socket, m->level, m->option, &on, sizeof on);
        if (m->option == SO_BROADCAST && std::getenv("Z2_PORT_DEBUG"))
            std::fprintf(stderr, "[port] broadcast=%d\n", on);
    }
}

// The decoder load tries on bytes that are no image: a WAV image.
void decode_sound(Value* out, Value* args, int) {
    wav_to_sound(out, args[0].series->view(args[0].index));
}

}  // namespace

void install_hooks(natives::NativeRegistry& registry) {
    natives::g_port_hooks =
        natives::PortHooks{port_copy, port_insert, port_first, port_pick, port_length};
    registry.set_hook("decode sound", decode_sound);
}

constexpr NativeRow kPortRows[] = {
    {"close", n_close, natives::kTouchesFiles | natives::kNetwork},
    {"read-io", n_read_io, natives::kTouchesFiles | natives::kNetwork | natives::kWaits},
    {"write-io", n_write_io, natives::kTouchesFiles | natives::kNetwork | natives::kWaits},
    {"query", n_query, natives::kTouchesFiles | natives::kNetwork},
    {"get-modes", n_get_modes, natives::kTouchesFiles | natives::kNetwork},
    {"set-modes", n_set_modes, natives::kTouchesFiles | natives::kNetwork},
    {"hidden-line", n_hidden_line, natives::kConsoleInput},
};

const NativeTable kPortNatives{"ports", kPortRows};

}  // namespace zorva::io
