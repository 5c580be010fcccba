// Errors: one thrower, C++ exceptions as the unwinding mechanism.
//
// raise() records the error in the process globals and throws. With a
// script catcher active (try, attempt, a guarded or module run: see
// Catcher) it throws ScriptError to the innermost one; with none it throws
// UncaughtError, which only the program entry catches: the entry prints the
// script error line, closes what must be closed and ends the process with
// exit code 1. quit and halt end the program the same way, with QuitSignal.
// Nothing below the entry ends the process itself. `throw` of the language
// uses its own exception type, ThrowSignal.
//
// C frames: no C++ exception ever unwinds through a frame of C code. A
// callback that a C library calls (a qsort comparator, libcurl, X11 or
// libffi callbacks) runs its body through catch_for_c (c_boundary.h), which
// keeps any error, throw or quit as the pending exception and hands the
// failure back through the library's own return path; once the C call has
// returned, rethrow_pending() raises it again.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>

#include "runtime/error_catalogue.h"
#include "runtime/value.h"

namespace zorva::runtime {

/// The payload of an error! value.
struct ErrorRecord {
    int64_t code;
    const char* type;  // "script", "math", "access", "user"...; null when empty
    const char* id;
    const char* args[3];
    ArgKind kinds[3];
    Series* near;        // the block given to try, or null
    const Value* given;  // arg1..arg3 as a script gave them (cause-error), or null
};

/// An error a script made itself (cause-error, throw-error): its type word,
/// its code, and its arguments as given (none where absent).
struct MadeError {
    const char* type;  // a class word of the catalogue, else "user"
    int64_t code;      // the id's catalogue code, else its class's code
    Value args[3];
};

/// The most recently raised error (what try turns into an error! value).
struct RaisedError {
    int error_class = 0;
    std::string id;                     // the id as raised
    const ErrorEntry* entry = nullptr;  // its catalogue row; null for ids made at run time
    std::string arg1, arg2;
    bool has_arg1 = false, has_arg2 = false;
    std::string expected;  // datatype names for expect-arg, or empty
    int os_error = 0;      // errno behind an access error, else 0 (never shown to scripts)
    const MadeError* made = nullptr;  // type, code and arguments of a script's own error
};

/// Thrown by raise() to the innermost error catcher.
struct ScriptError {};
/// Thrown by the throw native to the innermost catch.
struct ThrowSignal {};
/// Thrown by raise() when no error catcher is active; the program entry
/// prints the script error line and ends the process with exit code 1.
struct UncaughtError {};
/// Thrown by quit and halt; the program entry ends the process with `status`.
struct QuitSignal {
    int status;
};

/// Raises a catalogued error with up to two argument texts. Never returns.
[[noreturn]] void raise(ErrorId id, const char* a1 = nullptr, const char* a2 = nullptr);
[[noreturn]] inline void raise(ErrorId id, const std::string& a1) {
    raise(id, a1.c_str());
}
/// Raises an error whose id is a text made at run time: a catalogued id
/// raises as its row; any other text as a user error (code 800).
[[noreturn]] void raise(const char* id, const char* a1 = nullptr, const char* a2 = nullptr);
/// The type and code of an error a script makes with a type word and an id:
/// the type when it names a class of the catalogue, else user; the code of
/// the id's catalogue row when raising that id gives its own code (303 for
/// expect-arg), else of the type's class. Arguments start none.
MadeError* make_made_error(const char* type, const char* id);
/// Raises an error a script made: `id` and the texts a1 and a2 are what the
/// script error and trace lines print; try gives an error! value of the
/// made error's type, code and arguments.
[[noreturn]] void raise_made(const MadeError* made, const char* id, const char* a1, const char* a2);
/// Raises "expect-arg" with the expected datatype names recorded for try.
[[noreturn]] void raise_expect(const char* native, const char* arg, const char* expected);
/// Raises an access error about `path` (a file, host or URL) that a system
/// call failed on: the texts are those of raise(id, path); the errno value
/// is kept in the error record for diagnostics only.
[[noreturn]] void raise_errno(ErrorId id, const char* path, int os_error = errno);
/// Records an error as raise() would, without unwinding (for a catcher
/// that reports a failure of its own, such as a throw nothing caught).
void record_error(ErrorId id, const char* a1 = nullptr, const char* a2 = nullptr);

/// Builds the error! value for the last raised error (try's mapping of
/// ids to code, type and arguments); `near` is the block given to try.
Value* make_error_value(Value* out, Series* near);
/// The object disarm makes from an error! value.
Value* disarm_error(Value* out, const Value& error);

/// Prints " value" for each value around `index` of a block, then a line
/// feed: the near context of the trace line. Molding lives in a higher
/// layer, which installs its printer with set_near_printer at start-up.
using NearPrinter = void (*)(FILE* out, Series* s, uint32_t index);
void set_near_printer(NearPrinter printer);
/// Prints the "** Script error" line for the last raised error to stderr.
void print_script_error();

}  // namespace zorva::runtime
