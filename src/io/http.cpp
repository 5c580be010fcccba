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
#include <sys/socket.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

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

// Whether `text` begins with `prefix`, compared without regard to case.
bool starts_with_nocase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); i++) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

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

void init_curl_once() {
    static const bool done = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)done;
}

struct CurlDeleter {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
    void operator()(char* p) const { curl_free(p); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;
using CurlUrl = std::unique_ptr<CURLU, CurlDeleter>;
using CurlText = std::unique_ptr<char, CurlDeleter>;

// The parsed url with user name, password and fragment left out, or null
// when it cannot be parsed or is neither http nor https. `secure` tells
// which of the two it is.
CurlUrl request_url(std::string_view text, bool* secure) {
    CurlUrl u(curl_url());
    if (!u) return nullptr;
    std::string escaped = escape_raw_bytes(text);
    if (curl_url_set(u.get(), CURLUPART_URL, escaped.c_str(), 0) != CURLUE_OK) return nullptr;
    char* raw = nullptr;
    if (curl_url_get(u.get(), CURLUPART_SCHEME, &raw, 0) != CURLUE_OK) return nullptr;
    CurlText scheme(raw);
    std::string_view s = scheme.get();
    *secure = s.size() == 5 && starts_with_nocase(s, "https");
    if (!*secure && !(s.size() == 4 && starts_with_nocase(s, "http"))) return nullptr;
    for (CURLUPart part :
         {CURLUPART_USER, CURLUPART_PASSWORD, CURLUPART_OPTIONS, CURLUPART_FRAGMENT}) {
        if (curl_url_set(u.get(), part, nullptr, 0) != CURLUE_OK) return nullptr;
    }
    return u;
}

// The body as it arrives. With an announced length it goes straight into
// a series of that size; without one into a buffer grown by realloc (large
// blocks are moved by remapping, not copying), copied into an exact series
// at the end. Either way the peak is at most twice the body.
struct Body {
    CURL* curl = nullptr;
    SeriesKind kind = SeriesKind::Text;
    bool started = false;
    Series* series = nullptr;  // with an announced length
    struct Free {
        void operator()(char* p) const { std::free(p); }
    };
    std::unique_ptr<char, Free> buffer;  // without one
    size_t used = 0, room = 0;
    bool too_large = false;
    std::exception_ptr error;  // raised in the callback, raised again after the transfer
};

// Starts the series when the response announced its length.
void start_body(Body* b) {
    b->started = true;
    curl_off_t announced = -1;
    if (curl_easy_getinfo(b->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) != CURLE_OK)
        return;
    if (announced <= 0) return;
    if (uint64_t(announced) > kMostBytes) {
        b->too_large = true;
        return;
    }
    b->series = series_new(b->kind, announced + 1);
}

bool add_to_buffer(Body* b, const char* data, size_t n) {
    if (b->used + n > b->room) {
        size_t room = std::max<size_t>(b->room + b->room / 2, b->used + n);
        room = std::max<size_t>(room, 64 * 1024);
        char* grown = static_cast<char*>(std::realloc(b->buffer.get(), room));
        if (!grown) return false;
        b->buffer.release();
        b->buffer.reset(grown);
        b->room = room;
    }
    std::memcpy(b->buffer.get() + b->used, data, n);
    b->used += n;
    return true;
}

// libcurl's write callback: nothing is thrown through libcurl's frames.
size_t on_body(char* data, size_t size, size_t count, void* user) {
    Body* b = static_cast<Body*>(user);
    size_t n = size * count;
    try {
        if (!b->started) start_body(b);
        if (b->too_large) return 0;
        uint64_t total = (b->series ? b->series->length : b->used) + uint64_t(n);
        if (total > kMostBytes) {
            b->too_large = true;
            return 0;
        }
        if (b->series) {
            Series* s = b->series;
            series_ensure(s, total + 1);  // more than announced: grows, else nothing
            std::memcpy(s->bytes + s->length, data, n);
            s->length = uint32_t(total);
        } else if (!add_to_buffer(b, data, n)) {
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
        if (b->used == 0) return nullptr;
        s = series_new(b->kind, int64_t(b->used) + 1);
        std::memcpy(s->bytes, b->buffer.get(), b->used);
        s->length = uint32_t(b->used);
        b->buffer.reset();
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
    init_curl_once();
    bool secure = false;
    CurlUrl target = request_url(url, &secure);
    if (!target) return nullptr;
    CurlHandle h(curl_easy_init());
    if (!h) return nullptr;
    CURL* c = h.get();
    Body body;
    body.curl = c;
    body.kind = kind;
    curl_easy_setopt(c, CURLOPT_CURLU, target.get());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, kMostRedirects);
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(c, CURLOPT_USERAGENT, kUserAgent);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, kConnectMs);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, kSilenceSeconds);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    // Debian's libcurl does not read the variable itself
    const char* ca_file = std::getenv("SSL_CERT_FILE");
    if (ca_file && *ca_file) curl_easy_setopt(c, CURLOPT_CAINFO, ca_file);
    curl_easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, open_socket);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
    CURLcode done = curl_easy_perform(c);
    h.reset();  // the connection is closed before anything else happens
    if (body.error) std::rethrow_exception(body.error);
    if (body.too_large) raise(ErrorId::OutOfMemory);
    if (done != CURLE_OK) return nullptr;
    return finished_body(&body);
}

}  // namespace zorva::io
