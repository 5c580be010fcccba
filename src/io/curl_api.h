// libcurl, opened the first time a url is fetched rather than linked:
// the library and the thirty it pulls in would otherwise be loaded and
// relocated by every start of the interpreter.
#pragma once

#include <curl/curl.h>

namespace zorva::io {

/// The libcurl functions the HTTP client calls.
struct CurlApi {
    CURL* (*easy_init)();
    CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
    CURLcode (*easy_perform)(CURL*);
    CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
    void (*easy_cleanup)(CURL*);
    CURLU* (*url)();
    void (*url_cleanup)(CURLU*);
    CURLUcode (*url_set)(CURLU*, CURLUPart, const char*, unsigned int);
    CURLUcode (*url_get)(const CURLU*, CURLUPart, char**, unsigned int);
    void (*free)(void*);
};

/// libcurl opened and set up once; null when it is not on this machine
/// (every fetch then gives none).
const CurlApi* curl_api();

}  // namespace zorva::io
