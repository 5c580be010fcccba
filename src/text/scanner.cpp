#include "text/scanner.h"

#include "runtime/error.h"

namespace zorva::text {

void scan_value(Value*, const char*&) { runtime::raise("native-not-implemented", "scanner"); }
Value* load_text(Value*, const char*, Value*) { runtime::raise("native-not-implemented", "scanner"); }
Value* load_file(Value*, const char*, Value*) { runtime::raise("native-not-implemented", "scanner"); }

}  // namespace zorva::text
