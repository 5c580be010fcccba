// The series actions that act differently on ports (copy, insert, first,
// length?). The port layer above fills these in at start-up; each answers
// false when its argument is not a usable port, and the action then does
// what it does for any object.
#pragma once

#include "runtime/value.h"

namespace zorva::natives {

struct PortHooks {
    /// copy/read of a port; `part` is the /part value or null.
    bool (*copy)(runtime::Value* out, const runtime::Value& port, const runtime::Value* part);
    /// insert of a value into a port.
    bool (*insert)(runtime::Value* out, const runtime::Value& port, const runtime::Value& value);
    /// first of a port: a listener accepts a connection.
    bool (*first)(runtime::Value* out, const runtime::Value& port);
    /// pick of a port: a listener accepts a connection (false for other ports).
    bool (*pick)(runtime::Value* out, const runtime::Value& port);
    /// length? of a port.
    bool (*length)(runtime::Value* out, const runtime::Value& port);
};

/// The hooks in force: all null until the port layer installs them.
extern PortHooks g_port_hooks;

}  // namespace zorva::natives
