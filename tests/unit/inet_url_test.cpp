// The url decoder of the FTP and mail clients: the parts it takes apart,
// and the urls it refuses (among them every one that could carry a line
// break into a protocol command).
#include <gtest/gtest.h>

#include "io/inet.h"

namespace {

using zorva::io::decode_inet_url;

struct Decoded {
    const char* url;
    const char* scheme;
    const char* user;
    const char* pass;
    const char* host;
    int64_t port;
    const char* path;
    bool has_user;
};

TEST(InetUrl, TakesItsPartsApart) {
    const Decoded cases[] = {
        {"ftp://host", "ftp", "", "", "host", 0, "", false},
        {"FTP://Host:2121/a/b.txt", "ftp", "", "", "Host", 2121, "/a/b.txt", false},
        {"pop://u:p%20w@mail.x:1100", "pop", "u", "p w", "mail.x", 1100, "", true},
        {"imap://u@[::1]:143/INBOX", "imap", "u", "", "::1", 143, "/INBOX", true},
        {"ftp://a@b:c@host/x%41%zz", "ftp", "a@b", "c", "host", 0, "/xA%zz", true},
        {"ftp://u:@host:21garbage/p", "ftp", "u", "", "host", 21, "/p", true},
        {"imaps://a%3Ab:x@h", "imaps", "a:b", "x", "h", 0, "", true},
    };
    for (const Decoded& c : cases) {
        auto url = decode_inet_url(c.url);
        ASSERT_TRUE(url) << c.url;
        EXPECT_EQ(url->scheme, c.scheme) << c.url;
        EXPECT_EQ(url->user, c.user) << c.url;
        EXPECT_EQ(url->pass, c.pass) << c.url;
        EXPECT_EQ(url->host, c.host) << c.url;
        EXPECT_EQ(url->port, c.port) << c.url;
        EXPECT_EQ(url->path, c.path) << c.url;
        EXPECT_EQ(url->has_user, c.has_user) << c.url;
    }
}

TEST(InetUrl, RefusesWhatItCannotUseSafely) {
    const char* refused[] = {
        "host/path",                  // no scheme
        "://host",                    // empty scheme
        "abcdefghijklmnop://host",    // scheme of 16 characters
        "ftp://",                     // no host
        "ftp://u:p@/x",               // no host after the user
        "ftp://[::1/x",               // bracket not closed
        "ftp://host:99999/x",         // port out of range
        "ftp://u%0D%0AQUIT:p@host/",  // line breaks in the user
        "ftp://u:p%0A@host/",         // ... in the password
        "ftp://u:p%00x@host/",        // a NUL in the password
        "ftp://host/a%0DDELE%20b",    // ... in the path
    };
    for (const char* url : refused) EXPECT_FALSE(decode_inet_url(url)) << url;
    EXPECT_FALSE(decode_inet_url("ftp://" + std::string(256, 'u') + "@host/"));
    EXPECT_FALSE(decode_inet_url("ftp://host/" + std::string(2047, 'p')));
    EXPECT_TRUE(decode_inet_url("ftp://host/" + std::string(2046, 'p')));
}

}  // namespace
