// The FTP client: one whole session for each read, write or dir? of an ftp url.
#pragma once

#include <string>
#include <string_view>

#include "runtime/value.h"

namespace zorva::io {

/// read ftp://...: a file's contents (string!, binary! with binary, a
/// block of lines with lines) or a directory listing (a block of file!
/// names, directories with "/" appended); none on any failure.
void ftp_read(runtime::Value* out, std::string_view url, bool binary, bool lines);

/// write ftp://...: stores (or with append, appends) the bytes; the url
/// text as a string!, or none on any failure.
void ftp_write(runtime::Value* out, std::string_view url, std::string_view bytes, bool append);

/// dir? ftp://...: true when the path is a directory the server enters.
bool ftp_is_dir(std::string_view url);

}  // namespace zorva::io
