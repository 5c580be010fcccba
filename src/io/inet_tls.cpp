// TLS sessions over the clients' blocking sockets.
#include "io/inet_tls.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cstdlib>

namespace zorva::io {

namespace {

SSL_CTX* client_context() {
    static SSL_CTX* ctx = [] {
        SSL_CTX* c = SSL_CTX_new(TLS_client_method());
        if (!c) return c;
        SSL_CTX_set_min_proto_version(c, TLS1_2_VERSION);
        SSL_CTX_set_verify(c, SSL_VERIFY_PEER, nullptr);
        // the default paths honour SSL_CERT_FILE and SSL_CERT_DIR
        SSL_CTX_set_default_verify_paths(c);
        return c;
    }();
    return ctx;
}

bool is_address(const std::string& host) {
    unsigned char buf[16];
    return inet_pton(AF_INET, host.c_str(), buf) == 1 ||
           inet_pton(AF_INET6, host.c_str(), buf) == 1;
}

}  // namespace

void* tls_connect(int fd, const std::string& host) {
    SSL_CTX* ctx = client_context();
    if (!ctx) return nullptr;
    SSL* ssl = SSL_new(ctx);
    if (!ssl) return nullptr;
    X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
    bool ok = true;
    if (is_address(host)) {
        ok = X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) == 1;
    } else {
        ok = X509_VERIFY_PARAM_set1_host(param, host.c_str(), 0) == 1 &&
             SSL_set_tlsext_host_name(ssl, host.c_str()) == 1;
    }
    if (!ok || SSL_set_fd(ssl, fd) != 1 || SSL_connect(ssl) != 1 ||
        SSL_get_verify_result(ssl) != X509_V_OK) {
        ERR_clear_error();
        SSL_free(ssl);
        return nullptr;
    }
    return ssl;
}

bool tls_send(void* session, std::string_view bytes) {
    SSL* ssl = static_cast<SSL*>(session);
    while (!bytes.empty()) {
        int n = SSL_write(ssl, bytes.data(), int(std::min<size_t>(bytes.size(), 1 << 30)));
        if (n <= 0) {
            ERR_clear_error();
            return false;
        }
        bytes.remove_prefix(size_t(n));
    }
    return true;
}

int64_t tls_receive(void* session, char* buf, size_t n) {
    SSL* ssl = static_cast<SSL*>(session);
    int got = SSL_read(ssl, buf, int(std::min<size_t>(n, 1 << 30)));
    if (got > 0) return got;
    int err = SSL_get_error(ssl, got);
    ERR_clear_error();
    return err == SSL_ERROR_ZERO_RETURN ? 0 : -1;
}

void tls_close(void* session) {
    SSL* ssl = static_cast<SSL*>(session);
    SSL_shutdown(ssl);
    ERR_clear_error();
    SSL_free(ssl);
}

}  // namespace zorva::io
