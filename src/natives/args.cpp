/*
 * Shared helpers for native handlers. They locate refinement cells in the running native's
 * argument frame, check argument types, and read numbers leniently. Every lookup goes through
 * g.current_native, so these functions give correct results only while a native is running. The
 * checking helpers raise expect-arg or cannot-use errors that name that native, taken from its
 * table row when there is one. The lenient readers fall back or clamp instead of raising, except
 * where a range or count has no numeric reading at all.
 */
#include "natives/args.h"

#include "natives/arith.h"
#include "natives/table.h"
#include "runtime/series.h"
#include "text/molder.h"

namespace zorva::natives {

// The frame holds arg_count positional cells, then for each refinement a flag cell followed by
// that refinement's own arguments. With 2 arguments, /a taking 1 argument and /b taking none, /a's
// flag is at 2 and /b's flag is at 2 + 1 + 1 = 4.
int refinement_index(Sym ref) {
    const FunctionRecord* f = g.current_native;
    if (!f) return -1;
    int cell = f->arg_count;
    for (int r = 0; r < f->ref_count; r++) {
        if (f->refs[r].sym == ref) return cell;
        cell += f->refs[r].arg_count + 1;
    }
    return -1;
}

// ---------------------------------------------------------------- checked arguments

const char* native_name() {
    const FunctionRecord* f = g.current_native;
    if (!f) return "?";
    // The table row's name comes first, so an operator reports the native it stands for; otherwise
    // the function's own name is used, or "?".
    if (const NativeEntry* row = native_row(f->native_index)) return row->name;
    return f->name != kNoSym ? spelling(f->name) : "?";
}

void raise_bad_arg(const char* arg_name, const char* expected) {
    raise_expect(native_name(), arg_name, expected);
}

const Value& block_arg(const Value& v, const char* arg_name) {
    if (!is_any_block(v.type)) raise_bad_arg(arg_name, "block!");
    return v;
}

const Value& word_arg(const Value& v, const char* arg_name) {
    // Relies on the word datatypes being contiguous in Type, from Word through LitWord.
    if (v.type < Type::Word || v.type > Type::LitWord) raise_bad_arg(arg_name, "word!");
    return v;
}

const Value& text_arg(const Value* v, const char* arg_name) {
    if (!v || !is_any_string(v->type)) raise_bad_arg(arg_name, "any-string!");
    return *v;
}

const Value& bytes_arg(const Value& v, const char* arg_name) {
    if (!is_any_string(v.type) && v.type != Type::Binary) raise_bad_arg(arg_name, "any-string!");
    return v;
}

int64_t count_arg(const Value& v, const char* arg_name) {
    if (!is_number(v.type)) raise_bad_arg(arg_name, "integer!");
    return number_truncated(v);
}

double number_arg(const Value& v) {
    if (!is_number(v.type)) raise(ErrorId::CannotUse, native_name(), type_name(v.type));
    return number_as_double(v);
}

// ---------------------------------------------------------------- lenient readings

int64_t integer_or(const Value& v, int64_t fallback) {
    return is_number(v.type) ? number_truncated(v) : fallback;
}

int64_t count_value(const Value& v) {
    if (!is_number(v.type)) raise(ErrorId::InvalidArg, text::mold_text(v));
    return number_truncated(v);
}

// With the target at index 3 and a range at index 7 of the same series, the count is 4; a range
// before the target gives 0.
int64_t part_count(const Value& target, const Value& range) {
    if (is_number(range.type)) {
        int64_t n = number_truncated(range);
        return n < 0 ? 0 : n;
    }
    if (has_series(range.type)) {
        if (has_series(target.type) && range.series == target.series) {
            int64_t d = int64_t(range.index) - int64_t(target.index);
            return d < 0 ? 0 : d;
        }
        return remaining(range);
    }
    raise(ErrorId::InvalidArg, text::mold_text(range));
}

// Unlike part_count, a negative number is returned as given.
int64_t text_part_count(const Value& range) {
    if (is_number(range.type)) return number_truncated(range);
    if (is_any_string(range.type)) return remaining(range);
    raise(ErrorId::InvalidArg, text::mold_text(range));
}

}  // namespace zorva::natives
