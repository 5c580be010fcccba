/*
 * Decodes a port spec given as url! text, a block of set-word/value pairs or an object into a
 * PortSpec, then derives a scheme, a file name or a url text from it. Url text is split by hand
 * into scheme, user info, host, port digits and path; block items go through take_item, and object
 * fields are read by their type. scheme_of, file_name_of and url_of read only decoded fields, so
 * decode_spec comes first.
 */
#include "io/port_spec.h"

#include <cstdio>
#include <cstdlib>

#include "runtime/context.h"
#include "runtime/names.h"
#include "runtime/series.h"
#include "text/molder.h"

namespace zorva::io {

using namespace runtime;

namespace {

// The text of a spec item: words by spelling, strings as they stand, other
// values formed; none gives nothing.
bool item_text(const Value& v, std::string* out) {
    // None and unset leave *out untouched and report false, so has_user, has_pass and has_target
    // stay false for them.
    if (v.type == Type::None || v.type == Type::Unset) return false;
    if (is_any_word(v.type))
        *out = std::string(spelling(word_sym(v)));
    else if (is_any_string(v.type))
        *out = std::string(v.series->view(v.index));
    else
        *out = text::form_text(v);
    return true;
}

// Unlisted keys are ignored; the block is scanned front to back, so a later duplicate key with a
// value overwrites an earlier one.
void take_item(PortSpec* spec, std::string_view name, const Value& v) {
    if (name == "scheme") {
        item_text(v, &spec->scheme);
    } else if (name == "host") {
        item_text(v, &spec->host);
    } else if (name == "port-id") {
        if (v.type == Type::Integer) {
            spec->port = v.integer;
            // A zero or negative port-id is stored but not counted as given, so scheme_of will not
            // choose tcp for it.
            spec->has_port = v.integer > 0;
        }
    } else if (name == "user") {
        spec->has_user = item_text(v, &spec->user);
    } else if (name == "pass") {
        spec->has_pass = item_text(v, &spec->pass);
    } else if (name == "path") {
        item_text(v, &spec->path);
    } else if (name == "target") {
        spec->has_target = item_text(v, &spec->target);
    }
}

// Only ASCII letters are lowered; every other byte passes unchanged.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

}  // namespace

PortSpec decode_url(std::string_view text) {
    PortSpec spec;
    size_t start = 0;
    size_t sep = text.find("://");
    if (sep != std::string_view::npos && sep < 16) {
        spec.scheme = std::string(text.substr(0, sep));
        start = sep + 3;
    }
    size_t slash = text.find('/', start);
    std::string_view authority =
        text.substr(start, slash == std::string_view::npos ? slash : slash - start);
    if (slash != std::string_view::npos) spec.path = std::string(text.substr(slash));
    // The last '@' splits user info from host, so an earlier '@' stays in the user or password.
    size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
        std::string_view info = authority.substr(0, at);
        size_t colon = info.find(':');
        spec.has_user = true;
        spec.user = std::string(info.substr(0, colon));
        // Without a colon the whole info is the user and has_pass stays false.
        if (colon != std::string_view::npos) {
            spec.has_pass = true;
            spec.pass = std::string(info.substr(colon + 1));
        }
        authority.remove_prefix(at + 1);
    }
    size_t colon = authority.find(':');
    spec.host = std::string(authority.substr(0, colon));
    if (colon != std::string_view::npos) {
        // Digits are read up to the first non-digit, so "h:8080x" gives 8080 and "h:" gives 0 with
        // has_port false; larger values stick at INT64_MAX.
        int64_t port = 0;
        for (size_t i = colon + 1;
             i < authority.size() && authority[i] >= '0' && authority[i] <= '9'; i++)
            port = port > (INT64_MAX - 9) / 10 ? INT64_MAX : port * 10 + (authority[i] - '0');
        spec.port = port;
        spec.has_port = port > 0;
    }
    return spec;
}

PortSpec decode_spec(const Value& v) {
    if (v.type == Type::Url) return decode_url(v.series->view(v.index));
    PortSpec spec;
    if (v.type == Type::Block) {
        const Series* s = v.series;
        // Stopping one cell short skips a trailing set-word that has no value; each set-word takes
        // the next cell, whatever its type.
        for (uint32_t i = v.index; i + 1 < s->length; i++) {
            const Value& key = s->cells[i];
            if (key.type != Type::SetWord) continue;
            take_item(&spec, spelling(word_sym(key)), s->cells[i + 1]);
        }
    } else if (v.type == Type::Object && v.object) {
        const Context* c = v.object;
        auto field = [&](const char* name) { return find_slot(c, intern(name)); };
        // Object fields are stricter than block items: scheme must be a word, host, user and pass
        // strings, target file! or string!; other types leave that part empty.
        if (const Value* f = field("scheme"); f && is_any_word(f->type))
            spec.scheme = std::string(spelling(word_sym(*f)));
        if (const Value* f = field("host"); f && is_any_string(f->type))
            spec.host = std::string(f->series->view(f->index));
        if (const Value* f = field("port-id"); f && f->type == Type::Integer) {
            spec.port = f->integer;
            spec.has_port = f->integer > 0;
        }
        if (const Value* f = field("user"); f && is_any_string(f->type)) {
            spec.has_user = true;
            spec.user = std::string(f->series->view(f->index));
        }
        if (const Value* f = field("pass"); f && is_any_string(f->type)) {
            spec.has_pass = true;
            spec.pass = std::string(f->series->view(f->index));
        }
        if (const Value* f = field("target");
            f && (f->type == Type::File || f->type == Type::String)) {
            spec.has_target = true;
            spec.target = std::string(f->series->view(f->index));
        }
    }
    return spec;
}

std::string scheme_of(const PortSpec& spec) {
    // "TCP" gives "tcp"; no scheme with host "h" gives "tcp"; neither host nor port gives "file".
    if (!spec.scheme.empty()) return lower(spec.scheme);
    return !spec.host.empty() || spec.has_port ? "tcp" : "file";
}

std::string file_name_of(const PortSpec& spec, std::string_view fallback) {
    std::string name;
    // Path "/tmp/" with target "a.txt" gives "/tmp/a.txt", with no separator added; target
    // "/etc/x" ignores the path.
    if (!spec.has_target || spec.target.empty())
        name = spec.path;
    else if (spec.target[0] != '/')
        name = spec.path + spec.target;
    else
        name = spec.target;
    return name.empty() ? std::string(fallback) : name;
}

std::string url_of(const PortSpec& spec) {
    std::string url = spec.scheme + "://";
    if (spec.has_user) url += spec.has_pass ? spec.user + ":" + spec.pass + "@" : spec.user + "@";
    url += spec.host;
    if (spec.has_port) url += ":" + std::to_string(spec.port);
    if (!spec.target.empty() && spec.target[0] == '/')
        url += spec.target;
    else if (spec.path.empty())
        url += "/" + spec.target;
    else if (spec.path[0] != '/')
        url += "/" + spec.path + spec.target;
    else
        url += spec.path + spec.target;
    return url;
}

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); i++) {
        char c = text[i];
        // Only the text is lowered, so a capital letter in the prefix never matches.
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

void trace_spec(const PortSpec& spec) {
    // Any value of the variable, even an empty one, turns tracing on.
    if (!std::getenv("Z2_SPEC_DEBUG")) return;
    std::fprintf(stderr, "[port] scheme=%s host=%s port=%d path='%s' target='%s'\n",
                 spec.scheme.c_str(), spec.host.c_str(), int(spec.port), spec.path.c_str(),
                 spec.target.c_str());
}

}  // namespace zorva::io
