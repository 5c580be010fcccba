// The url schemes served by the FTP and mail clients.
#include "io/inet_route.h"

#include <cctype>
#include <string>

#include "io/ftp.h"
#include "io/mail.h"
#include "runtime/series.h"
#include "text/molder.h"

namespace zorva::io {

using namespace runtime;

namespace {

// The url's scheme, lower-cased; empty when it has none.
std::string scheme_of_url(std::string_view url) {
    size_t sep = url.find("://");
    if (sep == std::string_view::npos) return "";
    std::string scheme;
    for (char c : url.substr(0, sep)) scheme.push_back(char(std::tolower(uint8_t(c))));
    return scheme;
}

std::string percent_encoded(std::string_view s) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (char c : s) {
        if (std::isalnum(uint8_t(c)) || c == '-' || c == '.' || c == '_' || c == '~') {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(digits[uint8_t(c) >> 4]);
            out.push_back(digits[uint8_t(c) & 15]);
        }
    }
    return out;
}

}  // namespace

std::string inet_url_of(const PortSpec& spec) {
    PortSpec encoded = spec;
    encoded.user = percent_encoded(spec.user);
    encoded.pass = percent_encoded(spec.pass);
    return url_of(encoded);
}

bool read_inet_url(Value* out, std::string_view url, bool binary, bool lines) {
    std::string scheme = scheme_of_url(url);
    if (scheme == "ftp") {
        ftp_read(out, url, binary, lines);
    } else if (scheme == "pop" || scheme == "pops") {
        pop_read(out, url);
    } else if (scheme == "imap" || scheme == "imaps") {
        imap_read(out, url);
    } else {
        return false;
    }
    return true;
}

bool write_inet_url(Value* out, std::string_view url, const Value& value, bool append) {
    if (scheme_of_url(url) != "ftp") return false;
    std::string molded;
    std::string_view bytes;
    if (value.type == Type::String || value.type == Type::Binary) {
        bytes = value.series->view(value.index);
    } else {
        molded = text::mold_text(value);
        bytes = molded;
    }
    ftp_write(out, url, bytes, append);
    return true;
}

bool dir_inet_url(Value* out, std::string_view url) {
    if (scheme_of_url(url) != "ftp") return false;
    set_logic(out, ftp_is_dir(url));
    return true;
}

}  // namespace zorva::io
