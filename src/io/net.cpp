// TCP and UDP on POSIX sockets: every socket made close-on-exec, every send
// without SIGPIPE, every call interrupted by a signal tried again. Names
// resolve through getaddrinfo, IPv4 first (the port fields hold four-byte
// tuples); a name with no IPv4 address is tried over IPv6.
#include "io/net.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "io/clock.h"
#include "runtime/error.h"
#include "runtime/memory.h"
#include "runtime/names.h"
#include "runtime/series.h"

namespace zorva::io {

using namespace runtime;

namespace {

constexpr int64_t kConnectWaitMs = 10000;
constexpr int kReceiveTimeoutMs = 12000;
constexpr int kBacklog = 16;
constexpr int64_t kAcceptWaitMs = 10000;  // when the port's time-out is 0 or less
constexpr int64_t kReadWaitMs = 5000;     // the same, for reads
constexpr int64_t kSendWaitMs = 5000;
constexpr int kDefaultPort = 80;

// Waits for events on one socket for up to `ms` (as long as the clock
// goes when that does not fit); false when the time ran out.
bool wait_for(int fd, short events, int64_t ms) {
    int64_t end = now_ms() + ms;
    if (end < 0 || ms > INT64_MAX / 2) end = INT64_MAX;
    for (;;) {
        int64_t left = end - now_ms();
        if (left < 0) left = 0;
        pollfd p{fd, events, 0};
        int n = poll(&p, 1, int(left > INT_MAX ? INT_MAX : left));
        if (n > 0) return true;
        if (n < 0 && errno != EINTR) return false;
        if (n == 0 && end - now_ms() <= 0) return false;
    }
}

// Out of descriptors: ports a script dropped without closing still hold
// theirs until the collector finds them, so find them now.
bool reclaim_descriptors() {
    if (errno != EMFILE && errno != ENFILE) return false;
    GC_gcollect();
    GC_invoke_finalizers();
    return true;
}

// getaddrinfo results, freed on every way out.
struct AddrList {
    addrinfo* head = nullptr;
    ~AddrList() {
        if (head) freeaddrinfo(head);
    }
};

bool resolve(const char* host, const std::string& service, int family, int type, int flags,
             AddrList* list) {
    addrinfo hints{};
    hints.ai_family = family;
    hints.ai_socktype = type;
    hints.ai_flags = flags;
    int rc = getaddrinfo(host, service.c_str(), &hints, &list->head);
    if (rc == EAI_SYSTEM && reclaim_descriptors())
        rc = getaddrinfo(host, service.c_str(), &hints, &list->head);
    return rc == 0 && list->head;
}

// Closes a socket unless it was kept.
struct SocketGuard {
    int fd;
    ~SocketGuard() {
        if (fd >= 0) ::close(fd);
    }
    int keep() {
        int f = fd;
        fd = -1;
        return f;
    }
};

int new_socket(int family, int type) {
    int fd = ::socket(family, type | SOCK_CLOEXEC, 0);
    if (fd < 0 && reclaim_descriptors()) fd = ::socket(family, type | SOCK_CLOEXEC, 0);
    return fd;
}

void set_blocking(int fd, bool blocking) {
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK);
}

void set_receive_timeout(int fd) {
    timeval tv{kReceiveTimeoutMs / 1000, (kReceiveTimeoutMs % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

// Connects a socket for one address within the connect limit; -1 when it
// cannot.
int connect_to(const addrinfo* a) {
    SocketGuard s{new_socket(a->ai_family, a->ai_socktype)};
    if (s.fd < 0) return -1;
    set_blocking(s.fd, false);
    int rc;
    do {
        rc = ::connect(s.fd, a->ai_addr, a->ai_addrlen);
    } while (rc < 0 && errno == EINTR);
    if (rc < 0) {
        if (errno != EINPROGRESS) return -1;
        if (!wait_for(s.fd, POLLOUT, kConnectWaitMs)) return -1;
        int err = 0;
        socklen_t len = sizeof err;
        if (getsockopt(s.fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) return -1;
    }
    set_blocking(s.fd, true);
    return s.keep();
}

// An address as text: dotted for IPv4, eight hexadecimal groups for IPv6,
// "0.0.0.0" for anything else.
std::string address_text(const sockaddr_storage& a) {
    char buf[64];
    if (a.ss_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(&a);
        const auto* b = reinterpret_cast<const uint8_t*>(&in->sin_addr);
        std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
        return buf;
    }
    if (a.ss_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&a);
        const uint8_t* b = in6->sin6_addr.s6_addr;
        unsigned g[8];
        for (int i = 0; i < 8; i++) g[i] = unsigned(b[2 * i]) << 8 | b[2 * i + 1];
        std::snprintf(buf, sizeof buf, "%x:%x:%x:%x:%x:%x:%x:%x", g[0], g[1], g[2], g[3], g[4],
                      g[5], g[6], g[7]);
        return buf;
    }
    return "0.0.0.0";
}

// The port of an IPv4 address; 0 for any other.
int64_t address_port(const sockaddr_storage& a) {
    if (a.ss_family != AF_INET) return 0;
    return ntohs(reinterpret_cast<const sockaddr_in*>(&a)->sin_port);
}

// A four-byte tuple of an address text: up to four decimal numbers
// separated by dots, each modulo 256, missing ones 0; a text that does not
// start with a digit (a host name) gives 0.0.0.0.
Value* set_address_tuple(Value* v, std::string_view text) {
    clear(v);
    v->type = Type::Tuple;
    v->aux = 4;
    size_t i = 0;
    for (int part = 0; part < 4; part++) {
        if (i >= text.size() || text[i] < '0' || text[i] > '9') break;
        unsigned n = 0;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; i++)
            n = n * 10 + unsigned(text[i] - '0');
        v->tuple[part] = uint8_t(n % 256);
        if (i >= text.size() || text[i] != '.') break;
        i++;
    }
    return v;
}

struct Ends {
    sockaddr_storage local{}, remote{};
};

Ends ends_of(int fd) {
    Ends e;
    socklen_t len = sizeof e.local;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&e.local), &len) != 0)
        e.local.ss_family = AF_UNSPEC;
    len = sizeof e.remote;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&e.remote), &len) != 0)
        e.remote.ss_family = AF_UNSPEC;
    return e;
}

void set_int_field(Context* port, const char* name, int64_t n) {
    Value v;
    set_field(port, name, *set_integer(&v, n));
}

void set_tuple_field(Context* port, const char* name, std::string_view text) {
    Value v;
    set_field(port, name, *set_address_tuple(&v, text));
}

// A connected or accepted socket's record and fields: addresses, ports,
// host (the peer's address) and its state.
void fill_connection(Value* port, PortRecord* r, int fd) {
    set_receive_timeout(fd);
    Ends e = ends_of(fd);
    r->socket = fd;
    r->connected = true;
    r->local_address = address_text(e.local);
    r->remote_address = address_text(e.remote);
    r->has_destination = true;
    Context* c = port->object;
    set_int_field(c, "port-id", address_port(e.remote));
    set_int_field(c, "remote-port", address_port(e.remote));
    set_int_field(c, "local-port", address_port(e.local));
    set_tuple_field(c, "local-ip", r->local_address);
    set_tuple_field(c, "remote-ip", r->remote_address);
    set_tuple_field(c, "host", r->remote_address);
    make_port_state(c, kFlagDirect | kFlagAlways | kFlagRead | kFlagWrite, 3, "\r\n");
}

// The time-out to wait for: the record's, or `fallback` when it is 0 or less.
int64_t wait_of(const PortRecord* r, int64_t fallback) {
    return r->timeout_ms <= 0 ? fallback : r->timeout_ms;
}

// A socket bound (and listening, for TCP) on a local port of any address;
// -1 when none of the addresses takes it.
int bind_local(int64_t port, int type, bool listening) {
    AddrList list;
    if (!resolve(nullptr, std::to_string(port), AF_INET, type, AI_PASSIVE, &list)) return -1;
    for (addrinfo* a = list.head; a; a = a->ai_next) {
        SocketGuard s{new_socket(a->ai_family, a->ai_socktype)};
        if (s.fd < 0) continue;
        int on = 1;
        setsockopt(s.fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (::bind(s.fd, a->ai_addr, a->ai_addrlen) != 0) continue;
        if (listening && ::listen(s.fd, kBacklog) != 0) continue;
        return s.keep();
    }
    return -1;
}

}  // namespace

// ---------------------------------------------------------------- TCP

void open_tcp(Value* out, const PortSpec& spec, const OpenOptions& o) {
    PortRecord* r = make_port(out, PortKind::Tcp);
    r->binary = o.binary;
    r->lines = o.lines;
    Context* c = out->object;
    Value v;
    if (spec.host.empty()) {  // a listener
        int fd = bind_local(spec.port > 0 && spec.port <= 65535 ? spec.port : 0, SOCK_STREAM, true);
        if (fd < 0) raise(ErrorId::CannotOpen, "");
        r->socket = fd;
        r->listening = true;
        // the port listened on: the one the system chose when 0 was asked
        sockaddr_storage local{};
        socklen_t len = sizeof local;
        getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len);
        set_int_field(c, "port-id", address_port(local));
        set_int_field(c, "local-port", address_port(local));
        set_tuple_field(c, "local-ip", "0.0.0.0");
        make_port_state(c, kFlagShared | kFlagDirect | kFlagAlways | kFlagRead | kFlagWrite, 6,
                        "\n");
        return;
    }
    set_tuple_field(c, "host", spec.host);
    if (spec.has_user) set_field(c, "user", *set_string(&v, spec.user));
    if (spec.has_pass) set_field(c, "pass", *set_string(&v, spec.pass));
    int64_t port = spec.port > 0 ? spec.port : kDefaultPort;
    AddrList list;
    if (!resolve(spec.host.c_str(), std::to_string(port), AF_UNSPEC, SOCK_STREAM, 0, &list))
        raise(ErrorId::CannotConnect, spec.host);
    int fd = -1;
    bool has_ipv4 = false;
    for (addrinfo* a = list.head; a && fd < 0; a = a->ai_next)
        if (a->ai_family == AF_INET) {
            has_ipv4 = true;
            fd = connect_to(a);
        }
    for (addrinfo* a = list.head; a && fd < 0 && !has_ipv4; a = a->ai_next)
        if (a->ai_family == AF_INET6) fd = connect_to(a);
    if (fd < 0) raise(ErrorId::CannotConnect, spec.host);
    fill_connection(out, r, fd);
}

void accept_connection(Value* out, PortRecord* listener) {
    set_none(out);
    refresh_timeout(listener);
    if (!wait_for(listener->socket, POLLIN, wait_of(listener, kAcceptWaitMs))) return;
    int fd;
    bool reclaimed = false;
    for (;;) {
        fd = accept4(listener->socket, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) break;
        if (errno == EINTR) continue;
        if (reclaimed || !reclaim_descriptors()) break;
        reclaimed = true;
    }
    if (fd < 0) return;
    PortRecord* r = make_port(out, PortKind::Tcp);
    r->binary = listener->binary;
    r->lines = listener->lines;
    fill_connection(out, r, fd);
}

// ---------------------------------------------------------------- UDP

void open_udp(Value* out, const PortSpec& spec, const OpenOptions& o) {
    PortRecord* r = make_port(out, PortKind::Udp);
    r->binary = o.binary;
    r->lines = o.lines;
    Context* c = out->object;
    if (!spec.host.empty()) {  // a sender
        int64_t port = spec.port > 0 ? spec.port : kDefaultPort;
        AddrList list;
        // a host that does not resolve fails as a connection to it would
        if (!resolve(spec.host.c_str(), std::to_string(port), AF_INET, SOCK_DGRAM, 0, &list))
            raise(ErrorId::CannotConnect, spec.host);
        int fd = bind_local(0, SOCK_DGRAM, false);
        if (fd < 0) raise(ErrorId::CannotOpen, spec.host);
        r->socket = fd;
        std::memcpy(&r->destination, list.head->ai_addr, list.head->ai_addrlen);
        r->destination_length = list.head->ai_addrlen;
        r->has_destination = true;
        r->remote_address = spec.host;
        set_int_field(c, "port-id", port);
        set_int_field(c, "remote-port", port);
        set_tuple_field(c, "remote-ip", spec.host);
        set_int_field(c, "local-port", 0);
        set_tuple_field(c, "local-ip", "0.0.0.0");
    } else {  // a receiver
        int fd = bind_local(spec.port > 0 && spec.port <= 65535 ? spec.port : 0, SOCK_DGRAM, false);
        if (fd < 0) raise(ErrorId::CannotOpen, "");
        r->socket = fd;
        sockaddr_storage local{};
        socklen_t len = sizeof local;
        getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len);
        r->local_address = address_text(local);
        set_int_field(c, "port-id", address_port(local));
        set_int_field(c, "local-port", address_port(local));
        set_tuple_field(c, "local-ip", r->local_address);
    }
    make_port_state(c, kFlagShared | kFlagDirect | kFlagAlways | kFlagRead | kFlagWrite, 4, "\n");
}

// ---------------------------------------------------------------- data

bool wait_readable(int fd, int64_t ms) {
    return wait_for(fd, POLLIN, ms);
}

int64_t receive(PortRecord* r, char* into, size_t max) {
    if (r->socket < 0) return -1;
    if (!wait_readable(r->socket, wait_of(r, kReadWaitMs))) return 0;
    ssize_t n;
    do {
        n = ::recv(r->socket, into, max, 0);
    } while (n < 0 && errno == EINTR);
    if (n > 0) return n;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
    release_record(r);  // the peer ended, or the receive failed
    return -1;
}

size_t send_bytes(PortRecord* r, std::string_view bytes) {
    if (r->socket < 0) return 0;
    if (r->kind == PortKind::Udp) {
        if (!r->has_destination) return 0;
        ssize_t n;
        do {
            n = ::sendto(r->socket, bytes.data(), bytes.size(), MSG_NOSIGNAL,
                         reinterpret_cast<const sockaddr*>(&r->destination), r->destination_length);
        } while (n < 0 && errno == EINTR);
        return n < 0 ? 0 : size_t(n);
    }
    size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t n = ::send(r->socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        bool busy = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINPROGRESS ||
                              errno == ETIMEDOUT);
        if (!busy || !wait_for(r->socket, POLLOUT, kSendWaitMs)) break;
    }
    return sent;
}

// ---------------------------------------------------------------- names

std::optional<std::string> lookup_name(std::string_view name) {
    if (name.empty()) {
        char host[512];
        if (gethostname(host, sizeof host - 1) != 0) return std::nullopt;
        host[sizeof host - 1] = 0;
        return std::string(host);
    }
    std::string text(name);
    if (text.find('\0') != std::string::npos) return std::nullopt;
    addrinfo hints{};
    addrinfo* list = nullptr;
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    if (getaddrinfo(text.c_str(), nullptr, &hints, &list) != 0 || !list) {
        list = nullptr;
        hints.ai_family = AF_UNSPEC;
        if (getaddrinfo(text.c_str(), nullptr, &hints, &list) != 0 || !list) return std::nullopt;
    }
    AddrList owned{list};
    char numeric[128];
    if (getnameinfo(list->ai_addr, list->ai_addrlen, numeric, sizeof numeric, nullptr, 0,
                    NI_NUMERICHOST) != 0)
        return std::nullopt;
    return std::string(numeric);
}

}  // namespace zorva::io
