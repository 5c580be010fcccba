// The HTTP client behind read of http and https urls: one GET through
// libcurl, redirects followed, the body returned whatever the status.
//
// Safe forms kept over the plain transfer: only http and https are spoken
// (a file:// or gopher:// url gives none, never a local read or another
// protocol), certificates and host names are checked, a redirect never
// leads from https to plain http, user name and password written in the url
// are left out of the request, and a body cut short gives none rather than
// part of itself. The time-out on receiving is a limit on silence, never on
// the whole transfer, so large bodies are not cut.
#include "io/http.h"

#include <curl/curl.h>
#include <sys/mman.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "io/curl_api.h"
#include "io/port_spec.h"
#include "runtime/error.h"

namespace zorva::io {

using namespace runtime;

namespace {

constexpr const char* kUserAgent = "ZORVA2-clone/1.0";
constexpr long kConnectMs = 15000;
constexpr long kSilenceSeconds = 15;  // no byte for this long ends the transfer
constexpr long kMostRedirects = 20;
// The most bytes a series holds, with room for the text's closing NUL.
constexpr uint64_t kMostBytes = 0xFFFFFFF0u - 1;

// The url with every byte a url cannot carry as it is (spaces, control
// characters, bytes past ASCII) written as %XX: a line break in a url can
// never reach the request line.
std::string escape_raw_bytes(std::string_view url) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(url.size());
    for (unsigned char c : url) {
        if (c <= 0x20 || c >= 0x7F) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += char(c);
        }
    }
    return out;
}

struct CurlDeleter {
    void operator()(CURL* h) const { curl_api()->easy_cleanup(h); }
    void operator()(CURLU* u) const { curl_api()->url_cleanup(u); }
    void operator()(char* p) const { curl_api()->free(p); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;
using CurlUrl = std::unique_ptr<CURLU, CurlDeleter>;
using CurlText = std::unique_ptr<char, CurlDeleter>;

// The parsed url with user name, password and fragment left out, or null
// when it cannot be parsed or is neither http nor https. `secure` tells
// which of the two it is.
CurlUrl request_url(std::string_view text, bool* secure) {
    CurlUrl u(curl_api()->url());
    if (!u) return nullptr;
    std::string escaped = escape_raw_bytes(text);
    if (curl_api()->url_set(u.get(), CURLUPART_URL, escaped.c_str(), 0) != CURLUE_OK)
        return nullptr;
    char* raw = nullptr;
    if (curl_api()->url_get(u.get(), CURLUPART_SCHEME, &raw, 0) != CURLUE_OK) return nullptr;
    CurlText scheme(raw);
    std::string_view s = scheme.get();
    *secure = s.size() == 5 && starts_with_nocase(s, "https");
    if (!*secure && !(s.size() == 4 && starts_with_nocase(s, "http"))) return nullptr;
    for (CURLUPart part :
         {CURLUPART_USER, CURLUPART_PASSWORD, CURLUPART_OPTIONS, CURLUPART_FRAGMENT}) {
        if (curl_api()->url_set(u.get(), part, nullptr, 0) != CURLUE_OK) return nullptr;
    }
    return u;
}

// Bytes of a body whose length was not announced, as they arrive: mapped
// memory grown by remapping (never copied while it grows), then copied
// into the series a piece at a time, each piece given back to the system
// once copied, so that the body is held twice for one piece only.
class Spill {
public:
    Spill() = default;
    Spill(const Spill&) = delete;
    Spill& operator=(const Spill&) = delete;
    ~Spill() {
        if (base_ && released_ < room_) munmap(base_ + released_, room_ - released_);
    }

    size_t size() const { return used_; }

    // false when no more memory could be mapped
    bool add(const char* data, size_t n) {
        if (used_ + n > room_) {
            size_t room = std::max(room_ * 2, (used_ + n + kPiece - 1) / kPiece * kPiece);
            void* grown = base_ ? mremap(base_, room_, room, MREMAP_MAYMOVE)
                                : mmap(nullptr, room, PROT_READ | PROT_WRITE,
                                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (grown == MAP_FAILED) return false;
            base_ = static_cast<char*>(grown);
            room_ = room;
        }
        std::memcpy(base_ + used_, data, n);
        used_ += n;
        return true;
    }

    // Copies every byte to `to`, giving each piece back once copied.
    void move_into(uint8_t* to) {
        for (size_t at = 0; at < used_; at += kPiece) {
            std::memcpy(to + at, base_ + at, std::min(kPiece, used_ - at));
            munmap(base_ + at, std::min(kPiece, room_ - at));
            released_ = std::min(at + kPiece, room_);
        }
    }

private:
    static constexpr size_t kPiece = size_t(1) << 20;  // a multiple of the page size
    char* base_ = nullptr;
    size_t used_ = 0, room_ = 0, released_ = 0;
};

// The body as it arrives: with an announced length straight into a series
// of that size, else into a Spill copied into an exact series at the end.
struct Body {
    CURL* curl = nullptr;
    SeriesKind kind = SeriesKind::Text;
    bool started = false;
    Series* series = nullptr;  // with an announced length
    Spill spill;               // without one
    bool too_large = false;
    std::exception_ptr error;  // raised in the callback, raised again after the transfer
};

// Starts the series when the response announced its length.
void start_body(Body* b) {
    b->started = true;
    curl_off_t announced = -1;
    if (curl_api()->easy_getinfo(b->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) !=
        CURLE_OK)
        return;
    if (announced <= 0) return;
    if (uint64_t(announced) > kMostBytes) {
        b->too_large = true;
        return;
    }
    b->series = series_new(b->kind, announced + 1);
}

// libcurl's write callback: nothing is thrown through libcurl's frames.
size_t on_body(char* data, size_t size, size_t count, void* user) {
    Body* b = static_cast<Body*>(user);
    size_t n = size * count;
    try {
        if (!b->started) start_body(b);
        if (b->too_large) return 0;
        uint64_t total = (b->series ? b->series->length : b->spill.size()) + uint64_t(n);
        if (total > kMostBytes) {
            b->too_large = true;
            return 0;
        }
        if (b->series) {
            Series* s = b->series;
            series_ensure(s, total + 1);  // more than announced: grows, else nothing
            std::memcpy(s->bytes + s->length, data, n);
            s->length = uint32_t(total);
        } else if (!b->spill.add(data, n)) {
            b->too_large = true;
            return 0;
        }
    } catch (...) {
        b->error = std::current_exception();
        return 0;
    }
    return n;
}

// Sockets of the transfer are not inherited by programs started meanwhile.
curl_socket_t open_socket(void*, curlsocktype, curl_sockaddr* a) {
    return socket(a->family, a->socktype | SOCK_CLOEXEC, a->protocol);
}

// The collected body as a series, or null when it is empty.
Series* finished_body(Body* b) {
    Series* s = b->series;
    if (!s) {
        size_t n = b->spill.size();
        if (n == 0) return nullptr;
        s = series_new(b->kind, int64_t(n) + 1);
        b->spill.move_into(s->bytes);
        s->length = uint32_t(n);
    }
    if (s->length == 0) return nullptr;
    if (s->kind == SeriesKind::Text) s->bytes[s->length] = 0;
    return s;
}

}  // namespace

bool routes_to_http(std::string_view url) {
    for (std::string_view other : {"dns://", "ftp://", "pop://", "imap://"}) {
        if (starts_with_nocase(url, other)) return false;
    }
    return true;
}

Series* http_fetch(std::string_view url, SeriesKind kind) {
    const CurlApi* api = curl_api();
    if (!api) return nullptr;
    bool secure = false;
    CurlUrl target = request_url(url, &secure);
    if (!target) return nullptr;
    CurlHandle h(api->easy_init());
    if (!h) return nullptr;
    CURL* c = h.get();
    Body body;
    body.curl = c;
    body.kind = kind;
    api->easy_setopt(c, CURLOPT_CURLU, target.get());
    api->easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    api->easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    api->easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    api->easy_setopt(c, CURLOPT_MAXREDIRS, kMostRedirects);
    api->easy_setopt(c, CURLOPT_HTTPGET, 1L);
    api->easy_setopt(c, CURLOPT_USERAGENT, kUserAgent);
    api->easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, kConnectMs);
    api->easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    api->easy_setopt(c, CURLOPT_LOW_SPEED_TIME, kSilenceSeconds);
    api->easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    api->easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    // Debian's libcurl does not read the variable itself
    const char* ca_file = std::getenv("SSL_CERT_FILE");
    if (ca_file && *ca_file) api->easy_setopt(c, CURLOPT_CAINFO, ca_file);
    api->easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, open_socket);
    api->easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
    api->easy_setopt(c, CURLOPT_WRITEDATA, &body);
    CURLcode done = api->easy_perform(c);
    h.reset();  // the connection is closed before anything else happens
    if (body.error) std::rethrow_exception(body.error);
    if (body.too_large) raise(ErrorId::OutOfMemory);
    if (done != CURLE_OK) return nullptr;
    return finished_body(&body);
}

}  // namespace zorva::io
