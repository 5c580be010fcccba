// Where read, write, dir?, open, insert and close reach the FTP and mail
// clients.
#pragma once

#include <string>
#include <string_view>

#include "io/port_spec.h"
#include "runtime/value.h"

namespace zorva::io {

/// read of an ftp, pop, pops, imap or imaps url; false for other schemes.
bool read_inet_url(runtime::Value* out, std::string_view url, bool binary, bool lines);

/// The url of a block or object spec of one of these schemes, its user
/// and password percent-encoded so that any bytes in them survive.
std::string inet_url_of(const PortSpec& spec);

/// write of an ftp url; false for other schemes.
bool write_inet_url(runtime::Value* out, std::string_view url, const runtime::Value& value,
                    bool append);

/// dir? of an ftp url; false for other schemes.
bool dir_inet_url(runtime::Value* out, std::string_view url);

}  // namespace zorva::io
