// read pop://user:pass@host: every message of the mailbox, each as a
// string!, through one POP3 session (over TLS for pops).
#include <cstdlib>
#include <string>

#include "io/inet.h"
#include "io/mail.h"
#include "runtime/series.h"

namespace zorva::io {

using namespace runtime;

namespace {

// Sends a command; true when its one-line reply begins "+OK".
bool pop_command(InetLink& link, const std::string& text, std::string* line) {
    trace_command(text);
    return link.send_all(text + "\r\n") && link.read_line(line) && line->compare(0, 3, "+OK") == 0;
}

// The lines of one message up to the "." line, dot-unstuffed and joined
// with line feeds; false when the connection ended first.
bool read_message(InetLink& link, std::string* text) {
    std::string line;
    bool first = true;
    for (;;) {
        if (!link.read_line(&line)) return false;
        if (line == ".") return true;
        if (!first) text->push_back('\n');
        first = false;
        text->append(line, line.empty() || line[0] != '.' ? 0 : 1, std::string::npos);
    }
}

}  // namespace

void pop_read(Value* out, std::string_view text) {
    set_none(out);
    std::optional<InetUrl> url = decode_inet_url(text);
    if (!url || !url->has_user || url->user.empty()) return;
    bool tls = url->scheme == "pops";
    InetLink link;
    std::string line;
    if (!link.connect(url->host, url->port ? url->port : tls ? 995 : 110)) return;
    if (tls && !link.start_tls(url->host)) return;
    if (!link.read_line(&line) || line.compare(0, 3, "+OK") != 0) return;
    if (!pop_command(link, "USER " + url->user, &line) ||
        !pop_command(link, "PASS " + url->pass, &line))
        return;
    Value result;
    set_block(&result, 16);
    if (pop_command(link, "STAT", &line)) {
        long long count = std::strtoll(line.c_str() + 3, nullptr, 10);
        for (long long n = 1; n <= count; n++) {
            if (!pop_command(link, "RETR " + std::to_string(n), &line)) {
                if (!link.is_open() || line.empty()) break;  // the connection ended
                continue;
            }
            std::string message;
            if (!read_message(link, &message)) break;
            Value v;
            series_append_cell(result.series, *set_string(&v, message));
        }
    }
    pop_command(link, "QUIT", &line);
    *out = result;
}

}  // namespace zorva::io
