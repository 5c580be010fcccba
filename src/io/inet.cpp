// The url decoder, blocking connection and reply reader of the FTP and mail
// clients.
#include "io/inet.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "io/inet_tls.h"

namespace zorva::io {

namespace {

constexpr size_t kLineBound = size_t(64) << 20;  // a longer line is a broken peer
constexpr int kTimeoutMs = 12000;

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string percent_decoded(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); i++) {
        int hi, lo;
        if (s[i] == '%' && i + 2 < s.size() && (hi = hex_digit(s[i + 1])) >= 0 &&
            (lo = hex_digit(s[i + 2])) >= 0) {
            out.push_back(char(hi * 16 + lo));
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

void set_timeouts(int fd) {
    timeval tv{kTimeoutMs / 1000, (kTimeoutMs % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

}  // namespace

bool breaks_command(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

std::optional<InetUrl> decode_inet_url(std::string_view text) {
    size_t sep = text.find("://");
    if (sep == std::string_view::npos || sep < 1 || sep > 15) return std::nullopt;
    InetUrl url;
    for (char c : text.substr(0, sep)) url.scheme.push_back(char(std::tolower(uint8_t(c))));
    std::string_view rest = text.substr(sep + 3);
    size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    std::string_view path = slash == std::string_view::npos ? "" : rest.substr(slash);
    size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
        url.has_user = true;
        std::string_view info = authority.substr(0, at);
        size_t colon = info.find(':');
        url.user = percent_decoded(info.substr(0, colon));
        if (colon != std::string_view::npos) url.pass = percent_decoded(info.substr(colon + 1));
        authority = authority.substr(at + 1);
    }
    std::string_view after;
    if (!authority.empty() && authority[0] == '[') {
        size_t close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        url.host = std::string(authority.substr(1, close - 1));
        after = authority.substr(close + 1);
    } else {
        size_t colon = authority.find(':');
        url.host = std::string(authority.substr(0, colon));
        after = colon == std::string_view::npos ? "" : authority.substr(colon);
    }
    if (!after.empty() && after[0] == ':') {
        for (size_t i = 1; i < after.size() && std::isdigit(uint8_t(after[i])); i++) {
            url.port = url.port * 10 + (after[i] - '0');
            if (url.port > 65535) return std::nullopt;
        }
    }
    url.path = percent_decoded(path);
    if (url.host.empty() || url.host.size() > 255 || url.user.size() > 255 ||
        url.pass.size() > 255 || url.path.size() > 2047)
        return std::nullopt;
    if (breaks_command(url.user) || breaks_command(url.pass) || breaks_command(url.path) ||
        breaks_command(url.host))
        return std::nullopt;
    return url;
}

// ---------------------------------------------------------------- connection

bool InetLink::connect(const std::string& host, int64_t port) {
    close();
    if (host.empty() || port < 1 || port > 65535) return false;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    std::string service = std::to_string(port);
    if (getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0) return false;
    for (addrinfo* a = found; a; a = a->ai_next) {
        int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        set_timeouts(fd);
        if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
            fd_ = fd;
            std::memcpy(&peer_, a->ai_addr, a->ai_addrlen);
            peer_length_ = a->ai_addrlen;
            break;
        }
        ::close(fd);
    }
    freeaddrinfo(found);
    return fd_ >= 0;
}

bool InetLink::connect_peer(const InetLink& other, int64_t port) {
    close();
    if (other.fd_ < 0 || port < 1 || port > 65535) return false;
    sockaddr_storage address = other.peer_;
    if (address.ss_family == AF_INET)
        reinterpret_cast<sockaddr_in*>(&address)->sin_port = htons(uint16_t(port));
    else if (address.ss_family == AF_INET6)
        reinterpret_cast<sockaddr_in6*>(&address)->sin6_port = htons(uint16_t(port));
    else
        return false;
    int fd = ::socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    set_timeouts(fd);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), other.peer_length_) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    peer_ = address;
    peer_length_ = other.peer_length_;
    return true;
}

bool InetLink::start_tls(const std::string& host) {
    if (fd_ < 0 || tls_) return false;
    tls_ = tls_connect(fd_, host);
    return tls_ != nullptr;
}

void InetLink::close() {
    if (tls_) tls_close(tls_);
    tls_ = nullptr;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    buffer_.clear();
    at_ = 0;
}

bool InetLink::send_all(std::string_view bytes) {
    if (fd_ < 0) return false;
    if (tls_) return tls_send(tls_, bytes);
    while (!bytes.empty()) {
        ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(size_t(n));
    }
    return true;
}

int64_t InetLink::receive(char* buf, size_t n) {
    if (fd_ < 0) return -1;
    if (tls_) return tls_receive(tls_, buf, n);
    for (;;) {
        ssize_t got = ::recv(fd_, buf, n, 0);
        if (got < 0 && errno == EINTR) continue;
        return got;
    }
}

bool InetLink::fill() {
    // drop what was taken before reading more, so that offsets into the
    // unread part stay valid for the caller only through at_
    if (at_ > 0 && (at_ == buffer_.size() || at_ > (1 << 20))) {
        buffer_.erase(0, at_);
        at_ = 0;
    }
    char buf[65536];
    int64_t n = receive(buf, sizeof buf);
    if (n <= 0) return false;
    buffer_.append(buf, size_t(n));
    return true;
}

bool InetLink::read_line(std::string* line) {
    line->clear();
    size_t searched = at_;
    for (;;) {
        size_t nl = buffer_.find('\n', searched);
        if (nl != std::string::npos) {
            for (size_t i = at_; i < nl; i++)
                if (buffer_[i] != '\r') line->push_back(buffer_[i]);
            at_ = nl + 1;
            return true;
        }
        if (buffer_.size() - at_ > kLineBound) return false;
        size_t unread = buffer_.size() - at_;  // searched already
        if (!fill()) return false;
        searched = at_ + unread;
    }
}

bool InetLink::read_exact(std::string* into, size_t n) {
    while (n > 0) {
        if (at_ == buffer_.size() && !fill()) return false;
        size_t take = std::min(n, buffer_.size() - at_);
        into->append(buffer_, at_, take);
        at_ += take;
        n -= take;
    }
    return true;
}

bool ByteBuffer::reserve_more(size_t n) {
    if (capacity - size >= n) return true;
    size_t wanted = std::max(capacity * 2, size + n);
    wanted = std::max<size_t>(wanted, 16384);
    char* grown = static_cast<char*>(std::realloc(data, wanted));
    if (!grown) return false;
    data = grown;
    capacity = wanted;
    return true;
}

bool InetLink::read_to_end(ByteBuffer* into) {
    size_t unread = buffer_.size() - at_;
    if (!into->reserve_more(unread)) return false;
    if (unread) std::memcpy(into->data + into->size, buffer_.data() + at_, unread);
    into->size += unread;
    buffer_.clear();
    at_ = 0;
    for (;;) {
        if (!into->reserve_more(65536)) return false;
        int64_t n = receive(into->data + into->size, into->capacity - into->size);
        if (n == 0) return true;
        if (n < 0) return false;
        into->size += size_t(n);
    }
}

// ---------------------------------------------------------------- replies

bool read_reply(InetLink& link, InetReply* reply, ReplyEnd end) {
    reply->code = -1;
    reply->text.clear();
    std::string line;
    if (!link.read_line(&line)) return false;
    reply->text = line + "\n";
    reply->code = std::atoi(line.c_str());
    if (std::getenv("Z2_PORT_DEBUG")) std::fprintf(stderr, "[inet] <- %s\n", line.c_str());
    if (line.size() < 4 || line[3] != '-') return true;
    std::string code = line.substr(0, 3);
    for (;;) {
        if (!link.read_line(&line)) return false;
        reply->text += line + "\n";
        if (end == ReplyEnd::NoDash) {
            if (line.size() < 4 || line[3] != '-') return true;
        } else if (line.size() > 3 && line.compare(0, 3, code) == 0 && line[3] == ' ') {
            return true;
        }
    }
}

void trace_command(std::string_view text) {
    if (!std::getenv("Z2_PORT_DEBUG")) return;
    std::string shown(text);
    for (const char* secret : {"PASS ", "AUTH ", "a1 LOGIN "}) {
        if (shown.compare(0, std::strlen(secret), secret) == 0)
            shown = shown.substr(0, std::strlen(secret)) + "****";
    }
    if (!shown.empty() && shown.find(' ') == std::string::npos && shown.size() > 8 &&
        shown.find_first_not_of(
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=") ==
            std::string::npos)
        shown = "****";  // a base-64 credential line of AUTH LOGIN
    std::fprintf(stderr, "[inet] -> %s\n", shown.c_str());
}

bool inet_command(InetLink& link, std::string_view text, InetReply* reply, ReplyEnd end) {
    trace_command(text);
    std::string line(text);
    line += "\r\n";
    if (!link.send_all(line)) {
        reply->code = -1;
        return false;
    }
    return read_reply(link, reply, end);
}

}  // namespace zorva::io
