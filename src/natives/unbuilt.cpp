// The designed natives no topic provides yet. Each leaves this list in the
// change that adds its handler to a topic table (the unit check refuses a
// row that is both).
#include "natives/table.h"

namespace zorva::natives {

namespace {

// Designed rows that no topic provides yet. Their flags still count: a host
// that denies what they reach denies them before they are built.
const NativeRow kNotYetBuiltRows[] = {
    {"size-text", nullptr},
    {"draw", nullptr},
    {"local-request-file", nullptr, kWaits},
    {"request-file", nullptr, kWaits},
    {"view", nullptr, kWaits},
    {"unview", nullptr},
    {"do-events", nullptr, kWaits},
    {"get-face", nullptr},
    {"set-face", nullptr},
    {"alert", nullptr, kWaits},
    {"layout", nullptr},
    {"stylize", nullptr},
    {"init-view-system", nullptr},
    {"show", nullptr},
    {"textinfo", nullptr},
    {"caret-to-offset", nullptr},
    {"offset-to-caret", nullptr},
    {"rgb-to-hsv", nullptr},
    {"hsv-to-rgb", nullptr},
};

}  // namespace

const NativeTable kNotYetBuilt{"not yet built", kNotYetBuiltRows};

}  // namespace zorva::natives
