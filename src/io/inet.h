// What the FTP and mail clients share: their url decoder, the blocking
// connection with its buffered line reader, and the numbered reply reader.
#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace zorva::io {

/// A decoded ftp, pop or imap url (user, password and path percent-decoded).
struct InetUrl {
    std::string scheme;  // lower-cased
    std::string user, pass, host, path;
    int64_t port = 0;  // 0 when absent
    bool has_user = false;
};

/// The parts of a url, or nothing when it is not one of the form
/// scheme://[user[:pass]@]host[:port][/path], when a part is longer than
/// these clients take, or when user, password or path hold a carriage
/// return, line feed or NUL (which could end a protocol command early).
std::optional<InetUrl> decode_inet_url(std::string_view text);

/// True when text holds a carriage return, line feed or NUL.
bool breaks_command(std::string_view text);

/// Bytes received in one piece: a malloc'd area grown in place (large
/// areas move by remapping, not copying).
struct ByteBuffer {
    char* data = nullptr;
    size_t size = 0, capacity = 0;
    ByteBuffer() = default;
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;
    ~ByteBuffer() { std::free(data); }
    std::string_view view() const { return std::string_view(data ? data : "", size); }
    /// Room for at least n more bytes; false when memory ran out.
    bool reserve_more(size_t n);
    void clear() { size = 0; }
};

/// One blocking connection (12-second send and receive time-outs) with a
/// read buffer, optionally over TLS.
class InetLink {
public:
    InetLink() = default;
    InetLink(const InetLink&) = delete;
    InetLink& operator=(const InetLink&) = delete;
    ~InetLink() { close(); }

    /// Connects to the first address of host that accepts; false when none does.
    bool connect(const std::string& host, int64_t port);
    /// Connects to another port of the peer `other` is connected to.
    bool connect_peer(const InetLink& other, int64_t port);
    /// Switches the connection to TLS, checking the certificate against
    /// host; false when the handshake or the checks fail.
    bool start_tls(const std::string& host);
    bool is_open() const { return fd_ >= 0; }
    int socket() const { return fd_; }
    void close();

    bool send_all(std::string_view bytes);
    /// The next line whole (line feed dropped, carriage returns dropped);
    /// false when the connection ended before a line feed or a line grew
    /// past the reader's bound.
    bool read_line(std::string* line);
    /// Exactly n bytes appended to into; false when the peer ended first.
    bool read_exact(std::string* into, size_t n);
    /// Everything until the peer ends the connection, appended to into;
    /// false on a receive error.
    bool read_to_end(ByteBuffer* into);

private:
    int64_t receive(char* buf, size_t n);
    bool fill();
    int fd_ = -1;
    void* tls_ = nullptr;
    sockaddr_storage peer_{};
    socklen_t peer_length_ = 0;
    std::string buffer_;
    size_t at_ = 0;  // first unread byte of buffer_
};

/// A numbered reply: its code (-1 when none could be read) and its lines,
/// each followed by a line feed.
struct InetReply {
    int code = -1;
    std::string text;
};

/// How a multi-line reply ends: at the line with the same code and a space
/// (FTP), or at the first line without "-" as its fourth character (SMTP).
enum class ReplyEnd { SameCode, NoDash };

/// Reads one reply; false when the connection ended first.
bool read_reply(InetLink& link, InetReply* reply, ReplyEnd end = ReplyEnd::SameCode);

/// Sends text and CR LF, then reads the reply; false when either failed.
bool inet_command(InetLink& link, std::string_view text, InetReply* reply,
                  ReplyEnd end = ReplyEnd::SameCode);

/// Prints a protocol line to standard error when Z2_PORT_DEBUG is set
/// (the argument of PASS, LOGIN and AUTH commands never shown).
void trace_command(std::string_view text);

}  // namespace zorva::io
