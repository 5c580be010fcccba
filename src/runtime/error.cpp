/*
 * Raising an error fills the single global RaisedError record (catalogue row, up to two argument
 * texts, an optional script-made error) and then throws, printing a trace line first when tracing
 * is on. make_error_value later turns that record into an error! payload whose texts are copied
 * into collected memory. disarm_error spreads such a payload into an object of code, type, id,
 * three arguments, near and where. Each raise variant calls record first and then sets any extra
 * field, since record resets os_error and made.
 */
#include "runtime/error.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "runtime/context.h"
#include "runtime/globals.h"
#include "runtime/memory.h"
#include "runtime/series.h"
#include "runtime/writer.h"

namespace zorva::runtime {

namespace {

const char* opt(const std::string& s, bool has) {
    return has ? s.c_str() : "";
}

// The record's strings change with the next raise, so error! payloads keep their own copies,
// terminator included.
char* gc_strdup(const std::string& s) {
    char* p = static_cast<char*>(alloc_bytes(s.size() + 1));
    std::memcpy(p, s.c_str(), s.size() + 1);
    return p;
}

// Fills the error record; `entry` is the id's catalogue row, if any.
void record(const char* id, const ErrorEntry* entry, const char* a1, const char* a2) {
    RaisedError& e = g.error;
    e.error_class = 1;
    e.id = id ? id : "";
    e.entry = entry;
    e.has_arg1 = a1 != nullptr;
    e.arg1 = a1 ? a1 : "";
    e.has_arg2 = a2 != nullptr;
    e.arg2 = a2 ? a2 : "";
    // Reset on every raise so a previous errno or made error is not carried over; expected is left
    // for make_error_value to clear.
    e.os_error = 0;
    e.made = nullptr;
}

// Prints the trace line when Z2_TRACE asks for it, then unwinds to the
// innermost error catcher, or to the program entry when there is none.
[[noreturn]] void unwind() {
    const RaisedError& e = g.error;
    // The trace line needs a non-empty near block of cells; stdout is flushed first so earlier
    // output comes before it.
    if (g.trace_errors && g.near.series && g.near.series->length > 0 && g.near.series->is_cells()) {
        flush_out();
        std::fprintf(stderr, "** error '%s %s %s' near:", e.id.c_str(), e.arg1.c_str(),
                     e.arg2.c_str());
        if (g.near_printer)
            g.near_printer(stderr, g.near.series, g.near.index);
        else
            std::fputc('\n', stderr);
    }
    // Catcher keeps error_catchers, so this picks ScriptError only while some catcher's try block
    // is live.
    if (g.error_catchers > 0) throw ScriptError{};
    throw UncaughtError{};
}

}  // namespace

void set_near_printer(NearPrinter printer) {
    g.near_printer = printer;
}

void print_script_error() {
    const RaisedError& e = g.error;
    flush_out();
    std::fprintf(stderr, "** Script error: %s %s %s\n", e.id.c_str(), opt(e.arg1, e.has_arg1),
                 opt(e.arg2, e.has_arg2));
    std::fflush(stderr);
}

void record_error(ErrorId id, const char* a1, const char* a2) {
    const ErrorEntry& entry = error_entry(id);
    record(entry.id, &entry, a1, a2);
}

void raise(ErrorId id, const char* a1, const char* a2) {
    record_error(id, a1, a2);
    unwind();
}

void raise(const char* id, const char* a1, const char* a2) {
    record(id, find_error(id ? id : ""), a1, a2);
    unwind();
}

void raise_errno(ErrorId id, const char* path, int os_error) {
    // os_error is set after record_error, which zeroes it.
    record_error(id, path);
    g.error.os_error = os_error;
    unwind();
}

MadeError* make_made_error(const char* type, const char* id) {
    auto* made = make_record<MadeError>();
    const ErrorClassInfo* cls = nullptr;
    // There is no break, so the last class whose word matches wins; no match leaves cls null and
    // the type user.
    for (const auto& c : kErrorClasses)
        if (std::strcmp(c.word, type) == 0) cls = &c;
    const ErrorEntry* entry = find_error(id);
    made->type = cls ? cls->word : error_class_info(ErrorClass::User).word;
    // ids that raise as ordinary user errors take the code of the class made
    if (entry && entry->type != ErrorClass::User)
        made->code = entry->code;
    else
        made->code = cls ? cls->code : error_class_info(ErrorClass::User).code;
    for (auto& a : made->args) set_none(&a);
    return made;
}

void raise_made(const MadeError* made, const char* id, const char* a1, const char* a2) {
    record(id, find_error(id ? id : ""), a1, a2);
    // Set after record, which clears made.
    g.error.made = made;
    unwind();
}

void raise_expect(const char* native, const char* arg, const char* expected) {
    // Set before raise because record leaves expected untouched; make_error_value reads and clears
    // it.
    g.error.expected = expected ? expected : "";
    raise(ErrorId::ExpectArg, native, arg);
}

// Code, type, id and arguments come from the raised id's catalogue row; an
// id made at run time that the catalogue does not know is a user error
// (code 800) that keeps its id and shows its texts as strings. An error a
// script made keeps the type, code, id and arguments it was made with.
Value* make_error_value(Value* out, Series* near) {
    RaisedError& e = g.error;
    auto* rec = make_record<ErrorRecord>();
    // An empty id shows as error.
    std::string raised = e.id.empty() ? "error" : e.id;
    if (e.made) {  // a script's own error: its type, code and arguments as made
        rec->code = e.made->code;
        rec->type = e.made->type;
        rec->id = gc_strdup(raised);
        // The payload points at the made error's own argument cells rather than copying them.
        rec->given = e.made->args;
    } else {
        const ErrorEntry* entry = e.entry;
        const ArgRule& rule = entry ? entry->args : kGenericArgs;
        rec->code = entry ? entry->code : error_class_info(ErrorClass::User).code;
        rec->type = error_class_info(entry ? entry->type : ErrorClass::User).word;
        rec->id = entry ? entry->final_id : gc_strdup(raised);
        for (int i = 0; i < 3; i++) {
            const std::string* text = nullptr;
            switch (rule.slots[i].source) {
                case ArgSource::None: break;
                case ArgSource::RaisedId: text = &raised; break;
                case ArgSource::First: text = e.has_arg1 ? &e.arg1 : nullptr; break;
                case ArgSource::Second: text = e.has_arg2 ? &e.arg2 : nullptr; break;
                case ArgSource::Expected: text = e.expected.empty() ? nullptr : &e.expected; break;
                // Example: a FirstOrRaisedId slot with no first text takes the raised id. A slot
                // whose source gives no text is skipped.
                case ArgSource::FirstOrRaisedId: text = e.has_arg1 ? &e.arg1 : &raised; break;
            }
            if (!text) continue;
            rec->args[i] = gc_strdup(*text);
            rec->kinds[i] = rule.slots[i].kind;
        }
    }
    rec->near = near;
    // Cleared here so the next error does not inherit these datatype names.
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
        // Empty runs occur only at the end after trailing spaces, where the loop then stops; names
        // over 127 bytes are skipped.
        if (n == 0 || n > 127) continue;
        std::string name(start, n);
        int t = -1;
        // any-string! and series! become string! and block!; other names match type names
        // case-insensitively up to Type::LitPath, with the last match winning.
        if (strcasecmp(name.c_str(), "any-string!") == 0)
            t = static_cast<int>(Type::String);
        else if (strcasecmp(name.c_str(), "series!") == 0)
            t = static_cast<int>(Type::Block);
        else
            for (int i = 0; i <= static_cast<int>(Type::LitPath); i++)
                if (strcasecmp(name.c_str(), type_name(static_cast<Type>(i))) == 0) t = i;
        // Unknown names add nothing.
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
        // Arguments a script gave win over the catalogue texts.
        if (rec && rec->given) {
            v = rec->given[i];
        } else if (rec && rec->args[i]) {
            switch (rec->kinds[i]) {
                case ArgKind::Absent: break;
                case ArgKind::LitWord: set_word(&v, Type::LitWord, intern(rec->args[i])); break;
                case ArgKind::Word: set_word(&v, Type::Word, intern(rec->args[i])); break;
                case ArgKind::TypeList:
                    // Only the third argument turns a type list into a block of datatypes;
                    // elsewhere it falls through to a string.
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
    // near is the whole block from its head, and where is always none.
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
