// make: new values from a datatype, a prototype object or an example value.
#include <cstring>

#include "eval/eval.h"
#include "eval/function.h"
#include "natives/args.h"
#include "natives/bitset.h"
#include "natives/convert.h"
#include "natives/topics.h"
#include "runtime/context.h"
#include "runtime/series.h"
#include "text/molder.h"

namespace zorva::natives {

namespace {

// An empty bitset; a string spec sets the bit of every byte below 128, a
// block spec is read as charset reads it.
void make_bitset(Value* out, const Value& spec) {
    if (spec.type == Type::Block) {
        bitset_from_spec(out, spec);
        return;
    }
    Value text = spec;
    bitset_new(out);
    if (text.type == Type::String) bitset_add_text(*out, text);
}

// Handlers that other subsystems register for the datatypes they own
// (structs, routines); without one the datatype is not available.
void hand_over(Value* out, const char* key, Value* args, int count) {
    NativeFn handler = native_registry().hook(key);
    if (!handler) raise(ErrorId::NativeNotImplemented, key);
    handler(out, args, count);
}

// The cells a block made with this spec starts with: an integer spec is the
// size asked for (a block filled to that size then never grows and leaves
// no outgrown areas behind), up to a million cells; growth covers the rest.
int64_t initial_capacity(const Value& spec) {
    constexpr int64_t kDefault = 8, kMax = 1 << 20;
    if (spec.type != Type::Integer || spec.integer < kDefault) return kDefault;
    return std::min(spec.integer, kMax);
}

// The datatype rows of make; the datatypes without a row give themselves back.
void make_from_datatype(Value* out, Type t, Value* args, int count) {
    Value spec = arg(args, count, 1);
    switch (t) {
        case Type::Integer:
            if (spec.type == Type::Integer)
                *out = spec;
            else
                set_integer(out, 0);
            return;
        case Type::Decimal:
            if (spec.type == Type::Decimal)
                *out = spec;
            else
                set_decimal(out, 0.0);
            return;
        case Type::Tuple: to_tuple(out, spec); return;
        case Type::Pair: to_pair(out, spec); return;
        case Type::String:
            if (spec.type == Type::Integer)
                set_string(out, "");
            else
                formed_as(out, Type::String, spec);
            return;
        case Type::Binary:
            if (spec.type == Type::String) {
                std::string_view t = spec.series->view(spec.index);
                set_binary(out, t.data(), t.size());
            } else if (spec.type == Type::Binary) {
                *out = spec;
            } else {
                set_binary(out, "", 0);
            }
            return;
        case Type::Block:
            if (spec.type == Type::Integer) {
                set_block(out, initial_capacity(spec));
            } else if (spec.type == Type::Block) {
                *out = spec;
            } else {
                set_block(out, 1);
                series_append_cell(out->series, spec);
            }
            return;
        case Type::Word:
        case Type::SetWord:
        case Type::GetWord:
        case Type::LitWord:
        case Type::Refinement: word_from(out, t, spec); return;
        case Type::File:
            if (spec.type == Type::String)
                set_text(out, Type::File, spec.series->view(spec.index));
            else
                formed_as(out, Type::File, spec);
            return;
        case Type::Object: make_object(out, nullptr, spec); return;
        case Type::Function: {
            FunctionRecord* f = eval::make_function(spec, arg(args, count, 2));
            clear(out);
            out->type = Type::Function;
            out->func = f;
            return;
        }
        case Type::Time: make_time(out, spec); return;
        case Type::Date:
            if (spec.type == Type::Date) {
                *out = spec;
            } else if (is_any_block(spec.type)) {
                date_from_block(out, spec);
            } else {
                clear(out);
                out->type = Type::Date;
            }
            return;
        case Type::Image: hand_over(out, "make image!", args, count); return;
        case Type::Bitset: make_bitset(out, spec); return;
        case Type::Routine:
            if (arg(args, count, 2).type != Type::Library) raise(ErrorId::InvalidArg, "routine!");
            hand_over(out, "make routine!", args, count);
            return;
        case Type::Struct:
            if (count < 2 || spec.type == Type::Unset) raise(ErrorId::InvalidArg, "struct!");
            hand_over(out, "make struct!", args, count);
            return;
        default: set_datatype(out, t); return;
    }
}

// make with an example value: an empty string, binary, block or paren
// (an integer spec of at least 1 is the initial capacity); others unchanged.
void make_from_example(Value* out, const Value& example, const Value& spec) {
    int64_t capacity = initial_capacity(spec);
    switch (example.type) {
        case Type::String: set_text(out, Type::String, ""); return;
        case Type::Binary: set_binary(out, "", 0); return;
        case Type::Block:
        case Type::Paren: set_block(out, capacity, example.type); return;
        default: *out = example; return;
    }
}

void n_make(Value* out, Value* args, int count) {
    Value type = args[0];
    if (type.type == Type::Datatype)
        make_from_datatype(out, type.datatype, args, count);
    else if (type.type == Type::Object)
        make_object(out, &type, arg(args, count, 1));
    else
        make_from_example(out, type, arg(args, count, 1));
}

}  // namespace

// A bitset from a block spec as charset reads it; any other spec gives an
// empty bitset.
void bitset_from(Value* out, const Value& spec) {
    bitset_from_spec(out, spec);
}

constexpr NativeRow kMakeRows[] = {
    {"make", n_make},
};

const NativeTable kMakeNatives{"make", kMakeRows};

}  // namespace zorva::natives
