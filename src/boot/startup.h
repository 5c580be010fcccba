// Program entry: building the language world, the command line, the console.
#pragma once

#include "natives/registry.h"
#include "runtime/value.h"

namespace zorva::boot {

using runtime::Value;

/// Opens the native table of every topic (and of every layer that adds
/// natives) into a registry; start-up does it first, into the process's
/// registry. Opening again is harmless.
void open_native_tables(natives::NativeRegistry& registry);
/// Builds the root context, natives, operators, datatype words, constants
/// and `system`, then evaluates the boot text and the start-up scripts.
void start_up();
/// Starts up and runs what the command line asks for; returns the process
/// exit code. Errors no catcher takes, quit and halt end the run here: the
/// script error line is printed, the exit hooks run and output is flushed.
int run_program(int argc, char** argv);
/// Evaluates a block under its own error catcher; on error prints the
/// script error line, sets `out` to none! and returns false.
bool guarded_run(Value* out, const Value& block);
/// Evaluates a block as a named module; on error prints the module line.
/// Clears the exit status in both cases; returns success.
bool module_run(const char* name, const Value& block);
/// The interactive read-evaluate-print loop; returns at end of input.
void run_console();

}  // namespace zorva::boot
