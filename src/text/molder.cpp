#include "text/molder.h"

#include "runtime/error.h"
#include "runtime/series.h"

namespace zorva::text {

void emit(Series*, const Value&, Mode) { runtime::raise("native-not-implemented", "molder"); }
Value* to_text_value(Value* out, const Value& v, Mode mode) {
    emit(nullptr, v, mode);
    return out;
}
std::string mold_text(const Value&) { return "?"; }
std::string form_text(const Value&) { return "?"; }

}  // namespace zorva::text
