// Port specs: the parts a url!, block! or object! spec names (scheme,
// host, port number, user, password, path, target), as open and the
// read/write routing of block and object specs decode them.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/value.h"

namespace zorva::io {

struct PortSpec {
    std::string scheme;  // empty: none was given
    std::string host;
    int64_t port = 0;
    bool has_port = false;
    bool has_user = false, has_pass = false;
    std::string user, pass;
    std::string path, target;
    bool has_target = false;
};

/// The parts of a url! text.
PortSpec decode_url(std::string_view text);

/// The parts of a url!, block! (set-word/value pairs) or object! spec.
PortSpec decode_spec(const runtime::Value& spec);

/// The scheme a decoded spec stands for: its own, else tcp when a host or
/// port number is given, else file.
std::string scheme_of(const PortSpec& spec);

/// The file name a file spec names: path and target joined (the target
/// alone when it begins with "/"); `fallback` when that is empty.
std::string file_name_of(const PortSpec& spec, std::string_view fallback);

/// A url! text built from a spec of another scheme, as read and write
/// route block and object specs.
std::string url_of(const PortSpec& spec);

/// True when a text begins with a prefix, letters compared without regard
/// to case (the prefix written in lower case).
bool starts_with_nocase(std::string_view text, std::string_view prefix);

/// Prints the decoded spec to standard error when Z2_SPEC_DEBUG is set.
void trace_spec(const PortSpec& spec);

}  // namespace zorva::io
