// The process environment, and the host queries that answer with constants.
#include <cstdlib>

#include "natives/args.h"
#include "natives/topics.h"
#include "runtime/series.h"
#include "text/molder.h"

namespace zorva::natives {

namespace {

// The value of the variable named by the formed text of the argument, as a
// new string, or none when it is not set.
void n_get_env(Value* out, Value* args, int) {
    std::string name = text::form_text(args[0]);
    const char* value = std::getenv(name.c_str());
    if (value)
        set_string(out, value);
    else
        set_none(out);
}

// Sets the variable named by the formed text of the first argument to the
// formed text of the second (none gives "none"). A name the environment
// cannot hold (empty, or with "=") is left alone; nothing is reported.
void n_set_env(Value* out, Value* args, int) {
    std::string name = text::form_text(args[0]);
    std::string value = text::form_text(args[1]);
    setenv(name.c_str(), value.c_str(), 1);
    set_none(out);
}

// The environment is not listed: always an empty block.
void n_list_env(Value* out, Value*, int) {
    set_block(out);
}

void n_true(Value* out, Value*, int) {
    set_logic(out, true);
}
void n_false(Value* out, Value*, int) {
    set_logic(out, false);
}

}  // namespace

constexpr NativeRow kEnvRows[] = {
    {"get-env", n_get_env},
    {"set-env", n_set_env, kWholeProcess},
    {"list-env", n_list_env},
    {"script?", n_true, kTouchesFiles},
    {"input?", n_false, kConsoleInput},
    {"connected?", n_false, kNetwork},
};

const NativeTable kEnvNatives{"host environment", kEnvRows};

}  // namespace zorva::natives
