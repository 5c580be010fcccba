// Where read, write, dir?, open, insert and close reach the FTP and mail
// clients.
#pragma once

#include <string_view>

#include "runtime/value.h"

namespace zorva::io {

/// read of an ftp, pop, pops, imap or imaps url; false for other schemes.
bool read_inet_url(runtime::Value* out, std::string_view url, bool binary, bool lines);

/// write of an ftp url; false for other schemes.
bool write_inet_url(runtime::Value* out, std::string_view url, const runtime::Value& value,
                    bool append);

/// dir? of an ftp url; false for other schemes.
bool dir_inet_url(runtime::Value* out, std::string_view url);

}  // namespace zorva::io
