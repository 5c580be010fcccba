// The SMTP port: open of a block or object spec with scheme smtp, esmtp or
// smtps makes it; each insert sends one message through a session opened
// by the first; close ends the session. The port is an object holding the
// session's socket in __sock; the connection itself is kept here.
#include <unistd.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "codec/base64.h"
#include "io/inet.h"
#include "io/mail.h"
#include "runtime/context.h"
#include "runtime/error.h"
#include "runtime/globals.h"
#include "runtime/names.h"
#include "runtime/series.h"

namespace zorva::io {

using namespace runtime;

namespace {

// The open sessions by socket number.
std::map<int, std::unique_ptr<InetLink>>& sessions() {
    static std::map<int, std::unique_ptr<InetLink>> open;
    return open;
}

bool is_address_text(Type t) {
    return t == Type::String || t == Type::File || t == Type::Url || t == Type::Email ||
           t == Type::Issue || t == Type::Tag;
}

std::string lower(std::string_view s) {
    std::string out;
    for (char c : s) out.push_back(char(std::tolower(uint8_t(c))));
    return out;
}

// A value of the system object by its path of field names, or null.
const Value* system_value(std::initializer_list<const char*> names) {
    const Value* v = find_slot(g.root, intern("system"));
    for (const char* name : names) {
        if (!v || v->type != Type::Object || !v->object) return nullptr;
        v = find_slot(v->object, intern(name));
    }
    return v;
}

// An item of a block spec (set-word and value) or object spec, or null.
const Value* spec_item(const Value& spec, const char* name) {
    if (spec.type == Type::Object)
        return spec.object ? find_slot(spec.object, intern(name)) : nullptr;
    const Series* s = spec.series;
    for (uint32_t i = spec.index; i + 1 < s->length; i++) {
        const Value& key = s->cells[i];
        if (key.type == Type::SetWord && lower(spelling(word_sym(key))) == name)
            return &s->cells[i + 1];
    }
    return nullptr;
}

// The text of a string-like value from its position, or a word's spelling.
std::optional<std::string> text_of(const Value* v, bool words) {
    if (!v) return std::nullopt;
    if (is_address_text(v->type)) return std::string(v->series->view(v->index));
    if (words && is_any_word(v->type)) return std::string(spelling(word_sym(*v)));
    return std::nullopt;
}

std::string base64(std::string_view bytes) {
    std::string out(codec::base64_encoded_size(bytes.size(), 0), '\0');
    out.resize(codec::base64_encode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                    out.data(), 0));
    return out;
}

// The SMTP port's object when v is one, else null.
Context* smtp_port(const Value& v) {
    if (v.type != Type::Object || !v.object) return nullptr;
    const Value* smtp = find_slot(v.object, intern("__smtp"));
    const Value* port = find_slot(v.object, intern("__port"));
    const Value* sock = find_slot(v.object, intern("__sock"));
    if (!smtp || smtp->type != Type::Logic || !smtp->logic || !port || port->type != Type::Logic ||
        !port->logic || !sock || sock->type != Type::Integer)
        return nullptr;
    return v.object;
}

std::string field_text(Context* port, const char* name) {
    const Value* v = find_slot(port, intern(name));
    return v && is_any_string(v->type) ? std::string(v->series->view(v->index)) : "";
}

bool field_true(Context* port, const char* name) {
    const Value* v = find_slot(port, intern(name));
    return v && v->type == Type::Logic && v->logic;
}

// What the session needs to know about its port.
struct Account {
    std::string host, user, pass, scheme;
    int64_t port = 0;
    bool starttls = false;
};

Account account_of(Context* port) {
    Account a;
    a.host = field_text(port, "host");
    a.user = field_text(port, "user");
    a.pass = field_text(port, "pass");
    const Value* id = find_slot(port, intern("port-id"));
    a.port = id && id->type == Type::Integer ? id->integer : 0;
    const Value* scheme = find_slot(port, intern("scheme"));
    a.scheme = scheme && is_any_word(scheme->type) ? lower(spelling(word_sym(*scheme))) : "";
    a.starttls = field_true(port, "__starttls");
    return a;
}

bool accepted(const InetReply& r, int a, int b = -1) {
    return r.code == a || r.code == b;
}

// Greeting, EHLO or HELO, TLS when asked for, and authentication. Raises
// cannot-open with a reason of its own when STARTTLS was asked for and the
// server does not offer it; false on every other failure.
bool open_session(InetLink& link, const Account& a) {
    if (a.host.empty() || a.port <= 0) return false;
    if (!link.connect(a.host, a.port)) return false;
    if (a.scheme == "smtps" && !link.start_tls(a.host)) return false;
    InetReply reply;
    if (!read_reply(link, &reply, ReplyEnd::NoDash) || reply.code != 220) return false;
    char name[256] = {};
    std::string local = gethostname(name, 255) == 0 && name[0] ? name : "localhost";
    auto hello = [&] {
        if (!inet_command(link, "EHLO " + local, &reply, ReplyEnd::NoDash)) return false;
        if (reply.code == 250) return true;
        return inet_command(link, "HELO " + local, &reply, ReplyEnd::NoDash) && reply.code == 250;
    };
    if (!hello()) return false;
    if (a.starttls) {
        if (lower(reply.text).find("starttls") == std::string::npos) {
            link.close();
            raise(ErrorId::CannotOpen, a.host + " (the server offers no STARTTLS)");
        }
        if (!inet_command(link, "STARTTLS", &reply, ReplyEnd::NoDash) || reply.code != 220 ||
            !link.start_tls(a.host) || !hello())
            return false;
    }
    if (a.user.empty()) return true;
    std::string plain = std::string(1, '\0') + a.user + std::string(1, '\0') + a.pass;
    if (!inet_command(link, "AUTH PLAIN " + base64(plain), &reply, ReplyEnd::NoDash)) return false;
    if (reply.code == 235) return true;
    return inet_command(link, "AUTH LOGIN", &reply, ReplyEnd::NoDash) && reply.code == 334 &&
           inet_command(link, base64(a.user), &reply, ReplyEnd::NoDash) && reply.code == 334 &&
           inet_command(link, base64(a.pass), &reply, ReplyEnd::NoDash) && reply.code == 235;
}

// A message taken apart: its sender, recipients and the text as sent after
// DATA (dot-stuffed lines ending with CR LF, and the closing dot).
struct Message {
    std::string sender;
    std::vector<std::string> recipients;
    std::string data;
};

std::string data_of(std::string_view text) {
    std::string out;
    if (text.empty()) return "\r\n.\r\n";
    size_t at = 0;
    while (at < text.size()) {
        // a line ends at a line feed, or at a carriage return not followed
        // by one (a bare one would end it for some servers)
        size_t end = text.find_first_of("\r\n", at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        if (!line.empty() && line[0] == '.') out.push_back('.');
        out.append(line);
        out += "\r\n";
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size() &&
            text[end + 1] == '\n')
            end++;
        at = end + 1;
    }
    return out + ".\r\n";
}

Message message_of(const Value& block) {
    Message m;
    const Value* cells = block.series->cells + block.index;
    m.sender = text_of(&cells[0], true).value_or("");
    const Value& to = cells[1];
    if (to.type == Type::Block) {
        for (uint32_t i = to.index; i < to.series->length; i++) {
            const Value& v = to.series->cells[i];
            if (v.type == Type::String || v.type == Type::File || v.type == Type::Url ||
                v.type == Type::Email)
                m.recipients.emplace_back(v.series->view(v.index));
        }
    } else if (to.type == Type::String || to.type == Type::Email) {
        m.recipients.emplace_back(to.series->view(to.index));
    }
    std::string text = text_of(&cells[2], true)
                           .value_or(cells[2].type == Type::Binary
                                         ? std::string(cells[2].series->view(cells[2].index))
                                         : "");
    m.data = data_of(text);
    return m;
}

bool send_message(InetLink& link, const Message& m) {
    InetReply reply;
    if (m.sender.empty()) return false;
    if (!inet_command(link, "MAIL FROM:<" + m.sender + ">", &reply, ReplyEnd::NoDash) ||
        !accepted(reply, 250, 251))
        return false;
    for (const std::string& to : m.recipients) {
        if (to.empty()) continue;
        if (!inet_command(link, "RCPT TO:<" + to + ">", &reply, ReplyEnd::NoDash) ||
            !accepted(reply, 250, 251))
            return false;
    }
    if (!inet_command(link, "DATA", &reply, ReplyEnd::NoDash) || reply.code != 354) return false;
    return link.send_all(m.data) && read_reply(link, &reply, ReplyEnd::NoDash) && reply.code == 250;
}

void end_session(Context* port) {
    Value* sock = find_slot(port, intern("__sock"));
    auto found = sessions().find(int(sock->integer));
    if (found != sessions().end()) {
        InetReply reply;
        inet_command(*found->second, "QUIT", &reply, ReplyEnd::NoDash);
        sessions().erase(found);
    }
    set_integer(sock, -1);
}

// Fails the insert as a failed send does: the session ended, cannot-open.
[[noreturn]] void refuse(Context* port, const std::string& host) {
    end_session(port);
    raise(ErrorId::CannotOpen, host);
}

}  // namespace

bool open_smtp(Value* out, const Value& spec) {
    if (spec.type != Type::Block && spec.type != Type::Object) return false;
    const Value* scheme = spec_item(spec, "scheme");
    if (!scheme || !is_any_word(scheme->type)) return false;
    std::string name = lower(spelling(word_sym(*scheme)));
    if (name != "smtp" && name != "esmtp" && name != "smtps") return false;

    Context* port = context_new(g.root, 12);
    Value v;
    append_slot(port, intern("scheme"), *set_word(&v, Type::Word, word_sym(*scheme)));
    std::optional<std::string> host = text_of(spec_item(spec, "host"), false);
    if (!host) host = text_of(system_value({"schemes", "default", "host"}), false);
    if (!host) host = text_of(system_value({"network", "smtp"}), false);
    if (host && !host->empty())
        set_string(&v, *host);
    else
        set_none(&v);
    append_slot(port, intern("host"), v);
    const Value* id = spec_item(spec, "port-id");
    // the esmtp default names the plain port: smtps keeps its own
    if ((!id || id->type != Type::Integer) && name != "smtps")
        id = system_value({"schemes", "esmtp", "port-id"});
    set_integer(&v, id && id->type == Type::Integer ? id->integer : name == "smtps" ? 465 : 25);
    append_slot(port, intern("port-id"), v);
    for (const char* field : {"user", "pass"}) {
        std::optional<std::string> text = text_of(spec_item(spec, field), true);
        if (!text) text = text_of(system_value({"schemes", "esmtp", field}), false);
        if (text)
            set_string(&v, *text);
        else
            set_none(&v);
        append_slot(port, intern(field), v);
    }
    set_none(&v);
    append_slot(port, intern("data"), v);
    append_slot(port, intern("state"), v);
    append_slot(port, intern("__port"), *set_logic(&v, true));
    append_slot(port, intern("__smtp"), *set_logic(&v, true));
    append_slot(port, intern("__sock"), *set_integer(&v, -1));
    const Value* starttls = spec_item(spec, "starttls");
    // in a block spec the word true stands for itself, unevaluated
    bool wants_tls =
        starttls &&
        ((starttls->type == Type::Logic && starttls->logic) ||
         (starttls->type == Type::Word && lower(spelling(word_sym(*starttls))) == "true"));
    if (wants_tls) append_slot(port, intern("__starttls"), *set_logic(&v, true));
    set_object(out, port);
    return true;
}

bool smtp_insert(Value* out, const Value& target, const Value& message) {
    Context* port = smtp_port(target);
    if (!port) return false;
    if (message.type != Type::Block || remaining(message) < 3)
        raise(ErrorId::InvalidArg, "smtp message");
    Account account = account_of(port);
    Message m = message_of(message);
    // nothing that could end a command early goes out
    bool unsafe = breaks_command(m.sender) || breaks_command(account.user) ||
                  breaks_command(account.pass) || m.sender.empty();
    for (const std::string& to : m.recipients) unsafe = unsafe || breaks_command(to);
    if (unsafe) refuse(port, account.host);

    Value* sock = find_slot(port, intern("__sock"));
    auto found = sessions().find(int(sock->integer));
    if (sock->integer < 0 || found == sessions().end()) {
        auto link = std::make_unique<InetLink>();
        if (!open_session(*link, account)) raise(ErrorId::CannotOpen, account.host);
        int fd = link->socket();
        found = sessions().insert_or_assign(fd, std::move(link)).first;
        set_integer(sock, fd);
    }
    if (!send_message(*found->second, m)) refuse(port, account.host);
    *out = message;
    return true;
}

bool smtp_close(const Value& target) {
    Context* port = smtp_port(target);
    if (!port) return false;
    end_session(port);
    return true;
}

}  // namespace zorva::io
