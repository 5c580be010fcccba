// read imap://user:pass@host/mailbox: every message of the mailbox (INBOX
// by default), each as a string!, through one IMAP session (over TLS for
// imaps). Tagged replies are matched by their tags, and every literal a
// reply announces is read whole, so message text never passes for a reply.
#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "io/inet.h"
#include "io/mail.h"
#include "runtime/series.h"

namespace zorva::io {

using namespace runtime;

namespace {

constexpr uint64_t kLiteralBound = 33554431;  // a message kept is at most this long

// One argument of a command: a quoted string, or a literal when it holds
// bytes a quoted string cannot.
struct Arg {
    std::string text;
};

bool needs_literal(const std::string& s) {
    for (char c : s)
        if (uint8_t(c) >= 0x80) return true;
    return false;
}

std::string quoted(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    return out + "\"";
}

bool starts_with_tag(const std::string& line, const std::string& tag) {
    if (line.size() < tag.size()) return false;
    for (size_t i = 0; i < tag.size(); i++)
        if (std::tolower(uint8_t(line[i])) != std::tolower(uint8_t(tag[i]))) return false;
    return line.size() == tag.size() || line[tag.size()] == ' ';
}

// The size of the literal a line announces at its end ("{n}"), or -1.
int64_t literal_size(const std::string& line) {
    if (line.size() < 3 || line.back() != '}') return -1;
    size_t open = line.rfind('{');
    if (open == std::string::npos) return -1;
    std::string digits = line.substr(open + 1, line.size() - open - 2);
    if (digits.empty() || digits.size() > 12 ||
        digits.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    return std::strtoll(digits.c_str(), nullptr, 10);
}

bool tag_ok(const std::string& line, const std::string& tag) {
    std::string rest = line.substr(std::min(line.size(), tag.size() + 1));
    return rest.size() >= 2 && std::toupper(uint8_t(rest[0])) == 'O' &&
           std::toupper(uint8_t(rest[1])) == 'K' && (rest.size() == 2 || rest[2] == ' ');
}

// Reads the replies to a command up to its tagged line; literals in
// untagged replies are read whole, and those following "BODY[]" go to
// messages (when given). True when the tagged status is OK.
bool read_until_tag(InetLink& link, const std::string& tag, std::vector<std::string>* messages) {
    std::string line;
    for (;;) {
        if (!link.read_line(&line)) return false;
        if (starts_with_tag(line, tag)) return tag_ok(line, tag);
        std::string logical = line;
        for (int64_t n = literal_size(line); n >= 0; n = literal_size(line)) {
            std::string literal;
            if (!link.read_exact(&literal, size_t(n))) return false;
            std::string before = logical;
            for (char& c : before) c = char(std::toupper(uint8_t(c)));
            size_t body = before.rfind("BODY[]");
            if (messages && body != std::string::npos &&
                before.find("FETCH") != std::string::npos &&
                before.find('{', body) != std::string::npos && n >= 1 &&
                uint64_t(n) <= kLiteralBound)
                messages->push_back(std::move(literal));
            if (!link.read_line(&line)) return false;
            logical += line;
        }
    }
}

// Sends a tagged command made of its words and arguments, literals waiting
// for the server's go-ahead; true when the tagged reply is OK.
bool imap_command(InetLink& link, const std::string& tag, const std::string& words,
                  const std::vector<std::string>& args,
                  std::vector<std::string>* messages = nullptr) {
    std::string line = tag + " " + words;
    trace_command(line);
    for (const std::string& a : args) {
        if (!needs_literal(a)) {
            line += " " + quoted(a);
            continue;
        }
        line += " {" + std::to_string(a.size()) + "}\r\n";
        if (!link.send_all(line)) return false;
        std::string reply;
        if (!link.read_line(&reply) || reply.empty() || reply[0] != '+') return false;
        line = a;
    }
    return link.send_all(line + "\r\n") && read_until_tag(link, tag, messages);
}

}  // namespace

void imap_read(Value* out, std::string_view text) {
    set_none(out);
    std::optional<InetUrl> url = decode_inet_url(text);
    if (!url || !url->has_user || url->user.empty()) return;
    bool tls = url->scheme == "imaps";
    std::string mailbox = url->path;
    mailbox.erase(0, mailbox.find_first_not_of('/') == std::string::npos
                         ? mailbox.size()
                         : mailbox.find_first_not_of('/'));
    if (mailbox.empty()) mailbox = "INBOX";
    InetLink link;
    std::string line;
    if (!link.connect(url->host, url->port ? url->port : tls ? 993 : 143)) return;
    if (tls && !link.start_tls(url->host)) return;
    if (!link.read_line(&line) || line.find("OK") == std::string::npos) return;
    if (!imap_command(link, "a1", "LOGIN", {url->user, url->pass}) ||
        !imap_command(link, "a2", "SELECT", {mailbox}))
        return;
    std::vector<std::string> messages;
    imap_command(link, "a3", "FETCH 1:* BODY.PEEK[]", {}, &messages);
    imap_command(link, "a4", "LOGOUT", {});
    set_block(out, int64_t(messages.size()) + 1);
    for (const std::string& m : messages) {
        Value v;
        series_append_cell(out->series, *set_string(&v, m));
    }
}

}  // namespace zorva::io
