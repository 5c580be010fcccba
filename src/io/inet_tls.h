// TLS for the mail clients' connections (OpenSSL, kept inside the io layer).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zorva::io {

/// A TLS session on a connected socket with the certificate checked against
/// the system's authorities (or SSL_CERT_FILE) and host; null on failure.
void* tls_connect(int fd, const std::string& host);
bool tls_send(void* session, std::string_view bytes);
/// Bytes received (0 when the peer ended, -1 on error).
int64_t tls_receive(void* session, char* buf, size_t n);
void tls_close(void* session);

}  // namespace zorva::io
