#include "runtime/error.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/context.h"
#include "runtime/globals.h"
#include "runtime/memory.h"
#include "runtime/output.h"
#include "runtime/series.h"
#include "text/molder.h"

namespace zorva::runtime {

namespace {

const char* opt(const std::string& s, bool has) { return has ? s.c_str() : ""; }

}  // namespace

void print_near(FILE* out, Series* s, uint32_t index) {
    uint32_t from = index >= 6 ? index - 6 : 0;
    for (uint32_t i = from; i < s->length && i <= index + 5; i++) {
        std::string text = text::mold_text(s->cells[i]);
        std::fprintf(out, " %s", text.empty() ? "?" : text.c_str());
    }
    std::fputc('\n', out);
}

namespace {

char* gc_strdup(const std::string& s) {
    char* p = static_cast<char*>(alloc_bytes(s.size() + 1));
    std::memcpy(p, s.c_str(), s.size() + 1);
    return p;
}

struct IdMapping {
    const char* raised;
    int64_t code;
    const char* type;
    const char* final_id;
};

const IdMapping kMappings[] = {
    {"divide-by-zero", 400, "math", "zero-divide"}, {"not-defined", 300, "script", "no-value"},
    {"cannot-use", 312, "script", "cannot-use"},    {"past-end", 315, "script", "past-end"},
    {"invalid-arg", 305, "script", "invalid-arg"},  {"expect-arg", 303, "script", "expect-arg"},
    {"no-arg", 302, "script", "no-arg"},            {"out-of-range", 300, "script", "out-of-range"},
    {"no-field", 305, "script", "no-field"},        {"cannot-open", 500, "access", "cannot-open"},
};

}  // namespace

void print_script_error() {
    const RaisedError& e = g.error;
    flush_out();
    std::fprintf(stderr, "** Script error: %s %s %s\n", e.id.c_str(), opt(e.arg1, e.has_arg1),
                 opt(e.arg2, e.has_arg2));
    std::fflush(stderr);
}

void raise(const char* id, const char* a1, const char* a2) {
    RaisedError& e = g.error;
    e.error_class = 1;
    e.id = id ? id : "";
    e.has_arg1 = a1 != nullptr;
    e.arg1 = a1 ? a1 : "";
    e.has_arg2 = a2 != nullptr;
    e.arg2 = a2 ? a2 : "";
    if (g.trace_errors && g.near.series && g.near.series->length > 0 &&
        g.near.series->is_cells()) {
        flush_out();
        std::fprintf(stderr, "** error '%s %s %s' near:", e.id.c_str(), e.arg1.c_str(),
                     e.arg2.c_str());
        print_near(stderr, g.near.series, g.near.index);
    }
    if (g.error_catchers > 0) throw ScriptError{};
    print_script_error();
    flush_out();
    std::_Exit(1);
}

void raise_expect(const char* native, const char* arg, const char* expected) {
    g.error.expected = expected ? expected : "";
    raise("expect-arg", native, arg);
}

Value* make_error_value(Value* out, Series* near) {
    RaisedError& e = g.error;
    auto* rec = make_record<ErrorRecord>();
    std::string raised = e.id.empty() ? "error" : e.id;
    rec->code = 800;
    rec->type = "user";
    std::string final_id = raised;
    for (const auto& m : kMappings) {
        if (raised == m.raised) {
            rec->code = m.code;
            rec->type = m.type;
            final_id = m.final_id;
            break;
        }
    }
    rec->id = gc_strdup(final_id);
    auto set_arg = [&](int i, const std::string& text, bool present, ArgKind kind) {
        if (!present) return;
        rec->args[i] = gc_strdup(text);
        rec->kinds[i] = kind;
    };
    if (final_id == "cannot-use") {
        set_arg(0, e.arg1, e.has_arg1, ArgKind::Word);
        set_arg(1, e.arg2, e.has_arg2, ArgKind::Word);
    } else if (final_id == "expect-arg") {
        set_arg(0, e.arg1, e.has_arg1, ArgKind::Word);
        set_arg(1, e.arg2, e.has_arg2, ArgKind::Word);
        set_arg(2, e.expected, !e.expected.empty(), ArgKind::TypeList);
    } else if (final_id == "invalid-arg") {
        set_arg(0, e.arg1, e.has_arg1, ArgKind::Word);
    } else if (final_id == "cannot-open") {
        set_arg(0, e.arg1, e.has_arg1, ArgKind::String);
    } else if (final_id == "no-value") {
        set_arg(0, e.has_arg1 ? e.arg1 : raised, true, ArgKind::Word);
    } else if (final_id == "zero-divide" || final_id == "past-end") {
        // no arguments
    } else {
        set_arg(0, raised, true, ArgKind::String);
        set_arg(1, e.arg1, e.has_arg1, ArgKind::String);
        set_arg(2, e.arg2, e.has_arg2, ArgKind::String);
    }
    rec->near = near;
    e.expected.clear();
    clear(out);
    out->type = Type::Error;
    out->error = rec;
    return out;
}

namespace {

// A block of the datatypes named in a space-separated list.
void type_list_block(Value* out, const char* text) {
    set_block(out);
    const char* p = text;
    while (*p) {
        while (*p == ' ') p++;
        const char* start = p;
        while (*p && *p != ' ') p++;
        size_t n = static_cast<size_t>(p - start);
        if (n == 0 || n > 127) continue;
        std::string name(start, n);
        int t = -1;
        if (strcasecmp(name.c_str(), "any-string!") == 0)
            t = static_cast<int>(Type::String);
        else if (strcasecmp(name.c_str(), "series!") == 0)
            t = static_cast<int>(Type::Block);
        else
            for (int i = 0; i <= 37; i++)
                if (strcasecmp(name.c_str(), type_name(static_cast<Type>(i))) == 0) t = i;
        if (t < 0) continue;
        Value dt;
        set_datatype(&dt, static_cast<Type>(t));
        series_append_cell(out->series, dt);
    }
}

}  // namespace

Value* disarm_error(Value* out, const Value& error) {
    const ErrorRecord* rec = error.error;
    Context* ctx = context_new(g.root);
    Value v;
    set_integer(&v, rec ? rec->code : 0);
    append_slot(ctx, intern("code"), v);
    set_word(&v, Type::Word, intern(rec && rec->type ? rec->type : "user"));
    append_slot(ctx, intern("type"), v);
    set_word(&v, Type::Word, intern(rec && rec->id ? rec->id : "error"));
    append_slot(ctx, intern("id"), v);
    static const char* const kArgNames[3] = {"arg1", "arg2", "arg3"};
    for (int i = 0; i < 3; i++) {
        set_none(&v);
        if (rec && rec->args[i]) {
            switch (rec->kinds[i]) {
                case ArgKind::Absent: break;
                case ArgKind::LitWord: set_word(&v, Type::LitWord, intern(rec->args[i])); break;
                case ArgKind::Word: set_word(&v, Type::Word, intern(rec->args[i])); break;
                case ArgKind::TypeList:
                    if (i == 2) {
                        type_list_block(&v, rec->args[i]);
                        break;
                    }
                    [[fallthrough]];
                case ArgKind::String: set_string(&v, rec->args[i]); break;
            }
        }
        append_slot(ctx, intern(kArgNames[i]), v);
    }
    if (rec && rec->near)
        set_series(&v, Type::Block, rec->near, 0);
    else
        set_none(&v);
    append_slot(ctx, intern("near"), v);
    set_none(&v);
    append_slot(ctx, intern("where"), v);
    return set_object(out, ctx);
}

}  // namespace zorva::runtime
