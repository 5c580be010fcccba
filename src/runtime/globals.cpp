// The one instance of the interpreter's globals.
#include "runtime/globals.h"

namespace zorva::runtime {

Interp g;

}  // namespace zorva::runtime
