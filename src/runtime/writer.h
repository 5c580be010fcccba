// The interpreter's standard output. print, prin, probe, help, the console
// and the banner all write through here, to the destination held in g.out,
// so that a console port can share it or send it elsewhere. Writes are
// buffered; writers flush where their output must be seen at once.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string_view>

#include "runtime/globals.h"

namespace zorva::runtime {

/// The stream standard output goes to now.
inline std::FILE* out_stream() {
    return g.out.stream ? g.out.stream : stdout;
}

/// Writes bytes (NULs included) to standard output, and to the echo file
/// when there is one.
inline void write_out(const char* bytes, size_t size) {
    if (!size) return;
    std::fwrite(bytes, 1, size, out_stream());
    if (g.out.echo) std::fwrite(bytes, 1, size, g.out.echo);
}
inline void write_out(std::string_view text) {
    write_out(text.data(), text.size());
}

/// Passes what is buffered on to the destination.
inline void flush_out() {
    std::fflush(out_stream());
    if (g.out.echo) std::fflush(g.out.echo);
}

}  // namespace zorva::runtime
