// The handlers of the native table. Each topic file exports one table of its
// rows (name, handler, what the native reaches outside the interpreter);
// start-up opens every table into the registry, so a folder above this one
// (io, view, ffi) adds its natives by opening its own table the same way.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/function_record.h"

namespace zorva::natives {

/// What a native reaches beyond the values it is given. Hosts that must keep
/// a script inside the interpreter (the fuzz harnesses) take away the words
/// whose natives carry these flags.
enum NativeFlag : uint32_t {
    kTouchesFiles = 1u << 0,  // reads, writes or inspects files, directories or file ports
    kNetwork = 1u << 1,       // opens or queries network connections
    kWaits = 1u << 2,         // may block: waits for time, events, ports or a user
    kEndsProcess = 1u << 3,   // ends the process
    kConsoleInput = 1u << 4,  // reads or inspects the console's input
    kRunsPrograms = 1u << 5,  // starts external programs
    kWholeProcess = 1u << 6,  // changes settings of the whole process (environment,
                              // security, tracing, collection)
};

/// Every flag: what a sealed host denies.
constexpr uint32_t kAllNativeFlags = (1u << 7) - 1;

/// One row of a topic table. A null handler declares a designed native that
/// is not built yet (calling it raises native-not-implemented).
struct NativeRow {
    const char* name;
    runtime::NativeFn handler;
    uint32_t flags = 0;
};

/// A topic's rows, under the topic's name (used in problem reports).
struct NativeTable {
    const char* topic;
    std::span<const NativeRow> rows;
};

/// Handlers and flags by row of the native table, filled from the topic
/// tables that start-up opens, plus handlers by key for the datatypes that
/// higher layers provide (make routine!, to image!...).
class NativeRegistry {
public:
    /// Records the handler and flags of each row of `table`; opening a table
    /// a second time changes nothing. A name that is no row, or a row given
    /// by two tables, is kept as a problem and the first table wins.
    void open(const NativeTable& table);
    /// The handler of a row (designed or internal), or null.
    runtime::NativeFn handler(int row) const;
    /// The flags of a row, or 0.
    uint32_t flags(int row) const;
    /// The table that gave a row its handler or declared it unbuilt, or null.
    const NativeTable* table_of(int row) const;
    /// Names of the designed rows whose flags meet `mask`, once each.
    std::vector<const char*> names_with_flags(uint32_t mask) const;
    /// What opening the tables found wrong, one line each.
    const std::vector<std::string>& problems() const { return problems_; }

    /// Sets the handler a lower layer calls for `key` ("make routine!").
    void set_hook(const char* key, runtime::NativeFn handler);
    /// The handler set for `key`, or null.
    runtime::NativeFn hook(std::string_view key) const;

private:
    struct Slot {
        runtime::NativeFn handler = nullptr;
        uint32_t flags = 0;
        const NativeTable* table = nullptr;
    };
    std::vector<Slot> slots_;  // by row; duplicate names share their first row
    std::vector<const NativeTable*> opened_;
    std::vector<std::string> problems_;
    std::vector<std::pair<std::string, runtime::NativeFn>> hooks_;
};

/// The process's registry.
NativeRegistry& native_registry();

/// The handler of the first row named `name`, or null.
runtime::NativeFn registered_handler(std::string_view name);

}  // namespace zorva::natives
