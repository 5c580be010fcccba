// Errors: one thrower, C++ exceptions as the unwinding mechanism.
//
// raise() records the error in the process globals and, when a catcher is
// active, throws ScriptError; with no catcher it prints the script error
// line and ends the process with exit code 1. `throw` of the language uses
// its own exception type, ThrowSignal.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "runtime/value.h"

namespace zorva::runtime {

/// How an error argument is presented by disarm.
enum class ArgKind : uint8_t { Absent = 0, LitWord = 1, String = 2, TypeList = 3, Word = 4 };

/// The payload of an error! value.
struct ErrorRecord {
    int64_t code;
    const char* type;  // "script", "math", "access", "user"...; null when empty
    const char* id;
    const char* args[3];
    ArgKind kinds[3];
    Series* near;  // the block given to try, or null
};

/// The most recently raised error (what try turns into an error! value).
struct RaisedError {
    int error_class = 0;
    std::string id;
    std::string arg1, arg2;
    bool has_arg1 = false, has_arg2 = false;
    std::string expected;  // datatype names for expect-arg, or empty
};

/// Thrown by raise() to the innermost error catcher.
struct ScriptError {};
/// Thrown by the throw native to the innermost catch.
struct ThrowSignal {};

/// Raises an error with an id and up to two argument texts. Never returns.
[[noreturn]] void raise(const char* id, const char* a1 = nullptr, const char* a2 = nullptr);
[[noreturn]] inline void raise(const char* id, const std::string& a1) { raise(id, a1.c_str()); }
/// Raises "expect-arg" with the expected datatype names recorded for try.
[[noreturn]] void raise_expect(const char* native, const char* arg, const char* expected);

/// Builds the error! value for the last raised error (try's mapping of
/// ids to code, type and arguments); `near` is the block given to try.
Value* make_error_value(Value* out, Series* near);
/// The object disarm makes from an error! value.
Value* disarm_error(Value* out, const Value& error);

/// Prints " value" for the values of a block from index-6 to index+5 (each
/// molded, "?" when that gives nothing), then a line feed.
void print_near(FILE* out, Series* s, uint32_t index);
/// Prints the "** Script error" line for the last raised error to stderr.
void print_script_error();

}  // namespace zorva::runtime
