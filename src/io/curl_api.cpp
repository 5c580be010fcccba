/*
 * Loads libcurl at run time with dlopen and resolves the functions the HTTP client calls into one
 * CurlApi table. curl_api opens the library on its first call and keeps the outcome in a
 * function-local static. Later calls, including those after a failure, get the same pointer or
 * null without trying again.
 */
#include "io/curl_api.h"

#include <dlfcn.h>

namespace zorva::io {

namespace {

template <typename F>
bool find(void* lib, const char* name, F* out) {
    *out = reinterpret_cast<F>(dlsym(lib, name));
    return *out != nullptr;
}

const CurlApi* open_curl() {
    void* lib = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return nullptr;
    // The table is static so that the returned pointer outlives this call.
    static CurlApi api;
    CURLcode (*global_init)(long) = nullptr;
    bool ok = find(lib, "curl_global_init", &global_init) &&
              find(lib, "curl_easy_init", &api.easy_init) &&
              find(lib, "curl_easy_setopt", &api.easy_setopt) &&
              find(lib, "curl_easy_perform", &api.easy_perform) &&
              find(lib, "curl_easy_getinfo", &api.easy_getinfo) &&
              find(lib, "curl_easy_cleanup", &api.easy_cleanup) &&
              find(lib, "curl_url", &api.url) && find(lib, "curl_url_cleanup", &api.url_cleanup) &&
              find(lib, "curl_url_set", &api.url_set) && find(lib, "curl_url_get", &api.url_get) &&
              find(lib, "curl_free", &api.free);
    // Global set-up runs only after every symbol has resolved.
    if (!ok || global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return nullptr;
    return &api;
}

}  // namespace

const CurlApi* curl_api() {
    static const CurlApi* api = open_curl();
    return api;
}

}  // namespace zorva::io
