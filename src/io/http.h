// The HTTP client: one GET of an http or https url, through libcurl.
#pragma once

#include <string_view>

#include "runtime/series.h"

namespace zorva::io {

/// Whether read hands a url to the HTTP client: every url but those of the
/// dns, ftp, pop and imap schemes (compared without regard to case).
bool routes_to_http(std::string_view url);

/// The body of one GET of `url` as a new series of `kind` (text or bytes),
/// whatever the response's status; null when the request yields nothing:
/// an empty body, a url that is not http or https, no connection, a
/// refused certificate, a redirect loop or one from https to http, a body
/// cut short, or 15 seconds without a byte. Redirects are followed (20 at
/// most); user name and password written in the url are not sent. Raises
/// out-of-memory for a body larger than a series holds.
runtime::Series* http_fetch(std::string_view url, runtime::SeriesKind kind);

}  // namespace zorva::io
