// The end of the program. Only the program entry ends the process: an
// uncaught error (UncaughtError), quit and halt (QuitSignal) unwind to it,
// and it runs finish_program before exiting, so everything registered here
// is closed on every way out.
#pragma once

namespace zorva::runtime {

/// Registers what to close when the program ends (open ports, windows,
/// buffered output of libraries); hooks run newest first and must
/// not raise.
void add_exit_hook(void (*hook)());
/// Runs the exit hooks, then flushes standard output and error.
void finish_program();

}  // namespace zorva::runtime
