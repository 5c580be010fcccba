// get-env: reading the process environment.
#include <cstdlib>

#include "natives/args.h"
#include "natives/registry.h"
#include "runtime/series.h"
#include "text/molder.h"

namespace zorva::natives {

namespace {

// The value of the variable named by the formed text of the argument, as a
// new string, or none when it is not set.
void n_get_env(Value* out, Value* args, int) {
    std::string name = text::form_text(args[0]);
    const char* value = std::getenv(name.c_str());
    if (value) set_string(out, value);
    else set_none(out);
}

}  // namespace

ZORVA_NATIVES({"get-env", n_get_env});

}  // namespace zorva::natives
