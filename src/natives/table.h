// The built-in native table: one row per native, in the designed order, and
// the short table of internal natives that only the start-up scripts reach.
#pragma once

#include <span>
#include <string_view>

#include "natives/registry.h"

namespace zorva::natives {

struct NativeEntry {
    const char* name;
    const char* spec;  // argument list used until the boot text re-declares the native
};

/// The designed rows; `count` receives their number.
const NativeEntry* native_table(int* count);
/// Index of the first designed row with exactly this name, or -1.
int find_native_row(std::string_view name);

/// Natives the start-up scripts need beyond the designed rows. Their rows
/// follow the designed ones; a start-up script reaches one by declaring it
/// (`name: native [...]`) in a context of its own, so no word of the root
/// context holds it, and after start-up the names resolve to nothing.
std::span<const NativeEntry> internal_natives();
/// Row of the internal native with exactly this name, or -1.
int find_internal_row(std::string_view name);

/// The entry of a designed or internal row, or null past them.
const NativeEntry* native_row(int row);
/// Designed and internal rows together.
int native_row_count();

/// The designed rows that no topic provides yet, with their flags: calling
/// one raises native-not-implemented.
extern const NativeTable kNotYetBuilt;

}  // namespace zorva::natives
