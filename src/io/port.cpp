// Port objects and their records: making a port from the standard port
// object, finding the record of a usable port, and the state object.
#include "io/port.h"

#include <unistd.h>

#include <cmath>
#include <vector>

#include "runtime/globals.h"
#include "runtime/memory.h"
#include "runtime/names.h"
#include "runtime/series.h"

namespace zorva::io {

using namespace runtime;

/// Every record made, numbered from 1 by its place; never freed.
struct PortTable {
    std::vector<PortRecord*> records;
    int64_t states_made = 0;      // state objects made so far (their misc numbers)
    std::string console_pending;  // standard input read and not yet taken, for every console port
};

namespace {

PortTable& table() {
    if (!g.ports) g.ports = new PortTable();
    return *g.ports;
}

const char* kind_name(PortKind kind) {
    switch (kind) {
        case PortKind::Tcp: return "tcp";
        case PortKind::Udp: return "udp";
        case PortKind::File: return "file";
        case PortKind::Console: return "console";
    }
    return "file";
}

Context* standard_object(const char* name) {
    Value* sys = find_slot(g.root, intern("system"));
    if (!sys || sys->type != Type::Object) return nullptr;
    Value* standard = find_slot(sys->object, intern("standard"));
    if (!standard || standard->type != Type::Object) return nullptr;
    Value* v = find_slot(standard->object, intern(name));
    return v && v->type == Type::Object ? v->object : nullptr;
}

// A new object with the fields of a standard object (all of them none
// there), or with the given names when the standard one is missing.
Context* copy_of_standard(const char* name, std::initializer_list<const char*> fallback) {
    Context* model = standard_object(name);
    Value none;
    set_none(&none);
    if (!model) {
        Context* c = context_new(g.root, uint32_t(fallback.size()) + 4);
        for (const char* field : fallback) append_slot(c, intern(field), none);
        return c;
    }
    Context* c = context_new(model->parent, model->count + 4);
    for (uint32_t i = 0; i < model->count; i++) append_slot(c, model->names[i], model->values[i]);
    return c;
}

// A port object nothing refers to any more: its socket and file are let go.
void forget_dropped_port(void*, void* record) {
    auto* r = static_cast<PortRecord*>(record);
    release_record(r);
    r->owner_bits = 0;
}

}  // namespace

void release_record(PortRecord* r) {
    if (r->socket >= 0) {
        ::close(r->socket);
        r->socket = -1;
    }
    r->listening = r->connected = false;
    if (r->file) {
        std::fclose(r->file);
        r->file = nullptr;
    }
    r->closed = true;
    r->pending.clear();
    r->pending.shrink_to_fit();
}

std::string& console_pending() {
    return table().console_pending;
}

Value* field_of(Context* object, const char* name) {
    return object ? find_slot(object, intern(name)) : nullptr;
}

void set_field(Context* object, const char* name, const Value& v) {
    if (Value* slot = field_of(object, name)) *slot = v;
}

Context* port_state(Context* port) {
    Value* state = field_of(port, "state");
    return state && state->type == Type::Object ? state->object : nullptr;
}

PortRecord* port_record(const Value& v) {
    if (v.type != Type::Object || !v.object) return nullptr;
    static const Sym port_sym = intern("__port"), kind_sym = intern("__kind"),
                     sys_sym = intern("__sys");
    Context* c = v.object;
    Value* flag = find_slot(c, port_sym);
    Value* kind = find_slot(c, kind_sym);
    Value* sys = find_slot(c, sys_sym);
    if (!flag || flag->type != Type::Logic || !flag->logic) return nullptr;
    if (!kind || kind->type != Type::Word || !sys || sys->type != Type::Integer) return nullptr;
    if (!g.ports || sys->integer < 1 || uint64_t(sys->integer) > g.ports->records.size())
        return nullptr;
    PortRecord* r = g.ports->records[size_t(sys->integer - 1)];
    // the number stands for this record only in the object it was made for
    if (r->owner() != c) return nullptr;
    static const Sym kind_syms[] = {intern("tcp"), intern("udp"), intern("file"),
                                    intern("console")};
    if (word_sym(*kind) != kind_syms[int(r->kind) - 1]) return nullptr;
    return r;
}

PortRecord* make_port(Value* out, PortKind kind) {
    static const std::initializer_list<const char*> kFields = {
        "scheme",      "host",      "port-id",       "user",           "pass",
        "target",      "path",      "proxy",         "access",         "allow",
        "buffer-size", "limit",     "handler",       "status",         "size",
        "date",        "url",       "sub-port",      "locals",         "state",
        "timeout",     "local-ip",  "local-service", "remote-service", "last-remote-service",
        "direction",   "key",       "strength",      "algorithm",      "block-chaining",
        "init-vector", "padding",   "async-modes",   "remote-ip",      "local-port",
        "remote-port", "backlog",   "device",        "speed",          "data-bits",
        "parity",      "stop-bits", "rts-cts",       "user-data",      "awake"};
    Context* c = copy_of_standard("port", kFields);
    PortTable& t = table();
    auto* r = new PortRecord();
    r->kind = kind;
    r->owner_bits = ~reinterpret_cast<uintptr_t>(c);
    t.records.push_back(r);
    GC_register_finalizer_no_order(c, forget_dropped_port, r, nullptr, nullptr);
    Value v;
    set_word(&v, Type::Word, intern(kind_name(kind)));
    set_field(c, "scheme", v);
    append_slot(c, intern("__port"), *set_logic(&v, true));
    set_word(&v, Type::Word, intern(kind_name(kind)));
    append_slot(c, intern("__kind"), v);
    append_slot(c, intern("__sys"), *set_integer(&v, int64_t(t.records.size())));
    set_field(c, "rts-cts", *set_logic(&v, true));
    set_object(out, c);
    return r;
}

Context* make_port_state(Context* port, int64_t flags, int64_t func, const char* with) {
    Context* s = copy_of_standard("port-state", {"flags", "misc", "tail", "num", "with", "custom",
                                                 "index", "func", "fpos", "inBuffer", "outBuffer"});
    Value v;
    set_field(s, "flags", *set_integer(&v, flags));
    Value misc;
    set_block(&misc, 4);
    series_append_cell(misc.series, *set_integer(&v, 172 + 4 * table().states_made++));
    set_block(&v, 1);
    series_append_cell(misc.series, v);
    series_append_cell(misc.series, *set_integer(&v, 0));
    set_field(s, "misc", misc);
    set_field(s, "tail", *set_integer(&v, 0));
    set_field(s, "num", *set_integer(&v, 0));
    set_field(s, "with", *set_string(&v, with));
    set_field(s, "index", *set_integer(&v, 0));
    set_field(s, "func", *set_integer(&v, func));
    set_field(s, "fpos", *set_integer(&v, 0));
    set_field(port, "state", *set_object(&v, s));
    return s;
}

void refresh_timeout(PortRecord* r) {
    static const Sym timeout_sym = intern("timeout");
    Context* port = r->owner();
    Value* t = port ? find_slot(port, timeout_sym) : nullptr;
    if (!t) return;
    constexpr double kMaxMs = 9.2e18;
    switch (t->type) {
        case Type::Integer:
            if (t->integer > INT64_MAX / 1000)
                r->timeout_ms = INT64_MAX;
            else if (t->integer < INT64_MIN / 1000)
                r->timeout_ms = INT64_MIN;
            else
                r->timeout_ms = t->integer * 1000;
            break;
        case Type::Decimal: {
            double ms = t->decimal * 1000.0;
            if (std::isnan(ms)) break;
            r->timeout_ms = ms >= kMaxMs ? INT64_MAX : ms <= -kMaxMs ? INT64_MIN : int64_t(ms);
            break;
        }
        case Type::Time:
            if (t->time.seconds > INT64_MAX / 1000 - 1)
                r->timeout_ms = INT64_MAX;
            else if (t->time.seconds < INT64_MIN / 1000 + 1)
                r->timeout_ms = INT64_MIN;
            else
                r->timeout_ms = t->time.seconds * 1000 + t->time.nanos / 1000000;
            break;
        default: break;
    }
}

}  // namespace zorva::io
