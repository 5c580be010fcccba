// Series navigation and element access: head, tail, next, back, skip, at,
// index?, head?, tail?, empty?, length?, first to tenth, last, pick, poke.
// Navigation returns a new value over the same storage.
#include "natives/args.h"
#include "natives/arith.h"
#include "natives/port_hooks.h"
#include "natives/topics.h"
#include "runtime/context.h"
#include "runtime/date.h"
#include "runtime/image.h"
#include "runtime/series.h"

namespace zorva::natives {

namespace {

// ---------------------------------------------------------------- navigation

// Elements navigation counts: pixels of an image, elements of other series.
int64_t nav_length(const Value& v) {
    return v.type == Type::Image ? v.image->width * v.image->height : v.series->length;
}

// Moves a series value to pos clamped to 0 ... its length; others stay as they are.
void move_to(Value* out, const Value& v, int64_t pos) {
    *out = v;
    if (!is_series_type(v.type)) return;
    int64_t len = nav_length(v);
    out->index = uint32_t(pos < 0 ? 0 : pos > len ? len : pos);
}

void n_head(Value* out, Value* args, int) {
    move_to(out, args[0], 0);
}

void n_tail(Value* out, Value* args, int) {
    *out = args[0];
    if (is_series_type(out->type)) out->index = uint32_t(nav_length(*out));
}

void n_next(Value* out, Value* args, int) {
    *out = args[0];
    if (is_series_type(out->type) && out->index < nav_length(*out)) out->index++;
}

void n_back(Value* out, Value* args, int) {
    *out = args[0];
    if (is_series_type(out->type) && out->index > 0) out->index--;
}

// The offset is taken modulo 2^32 as a signed 32-bit number.
void n_skip(Value* out, Value* args, int) {
    auto offset = int32_t(uint32_t(uint64_t(integer_or(args[1], 0))));
    move_to(out, args[0], int64_t(args[0].index) + offset);
}

// The index counts from the head of the series, not from the position.
void n_at(Value* out, Value* args, int) {
    int64_t index = integer_or(args[1], int64_t(args[0].index) + 1);
    move_to(out, args[0], index <= 0 ? 0 : index - 1);
}

void n_index_q(Value* out, Value* args, int) {
    set_integer(out, is_series_type(args[0].type) ? int64_t(args[0].index) + 1 : 1);
}

void n_head_q(Value* out, Value* args, int) {
    set_logic(out, is_series_type(args[0].type) && args[0].index == 0);
}

void n_tail_q(Value* out, Value* args, int) {
    const Value& v = args[0];
    set_logic(out, !is_series_type(v.type) || v.index >= nav_length(v));
}

// True for none! and for a series whose whole storage is empty.
void n_empty_q(Value* out, Value* args, int) {
    const Value& v = args[0];
    set_logic(out, v.type == Type::None || (is_series_type(v.type) && nav_length(v) == 0));
}

void n_length_q(Value* out, Value* args, int) {
    const Value& v = args[0];
    if (v.type == Type::Object && g_port_hooks.length && g_port_hooks.length(out, v)) return;
    int64_t n = 1;
    if (v.type == Type::Tuple)
        n = v.aux;
    else if (v.type == Type::Image)
        n = nav_length(v);
    else if (is_series_type(v.type))
        n = remaining(v);
    else if (v.type == Type::Object)
        n = v.object->count;
    else if (v.type == Type::Function || v.type == Type::Native || v.type == Type::Op)
        n = 2;
    set_integer(out, n);
}

// ---------------------------------------------------------------- components

// A pixel as a four-byte tuple of its stored bytes.
void set_pixel(Value* out, const ImageRecord* img, int64_t n) {
    clear(out);
    out->type = Type::Tuple;
    out->aux = 4;
    for (int k = 0; k < 4; k++) out->tuple[k] = img->pixels[n * 4 + k];
}

// Element n after the position of a text, binary or block series; none! past the tail.
void series_element(Value* out, const Value& v, int64_t n) {
    if (n < 0 || n >= int64_t(v.series->length) - int64_t(v.index)) {
        set_none(out);
        return;
    }
    int64_t pos = int64_t(v.index) + n;
    if (v.series->is_cells())
        *out = v.series->cells[pos];
    else if (v.type == Type::Binary)
        set_integer(out, v.series->bytes[pos]);
    else
        set_char(out, v.series->bytes[pos]);
}

void time_component(Value* out, const Value& t, int64_t n) {
    int64_t s = t.time.seconds;
    if (n == 0)
        set_integer(out, s / 3600);
    else if (n == 1)
        set_integer(out, s % 3600 / 60);
    else if (n == 2)
        set_decimal(out, double(s % 60) + t.time.nanos / 1e9);
    else
        set_none(out);
}

void date_component(Value* out, const Value& d, int64_t n) {
    CivilDate c = civil_from_days(d.date.day);
    if (n == 0)
        set_integer(out, c.year);
    else if (n == 1)
        set_integer(out, c.month);
    else if (n == 2)
        set_integer(out, c.day);
    else
        set_none(out);
}

// Words, values (the object first) or set-word/value pairs of an object,
// leaving out its `self` slot except as the first word.
void object_component(Value* out, const Value& v, int64_t n) {
    if (n < 0 || n > 2) {
        set_none(out);
        return;
    }
    static const Sym kSelf = intern("self");
    Context* ctx = v.object;
    Value result, cell;
    set_block(&result, ctx->count * (n == 2 ? 2 : 1) + 1);
    if (n == 0) series_append_cell(result.series, *set_word(&cell, Type::Word, kSelf, ctx));
    if (n == 1) series_append_cell(result.series, v);
    for (uint32_t k = 0; k < ctx->count; k++) {
        Sym name = ctx->names[k];
        if (same_name(name, kSelf)) continue;
        if (n == 0 || n == 2)
            series_append_cell(result.series,
                               *set_word(&cell, n == 0 ? Type::Word : Type::SetWord, name, ctx));
        if (n >= 1) series_append_cell(result.series, ctx->values[k]);
    }
    *out = result;
}

// Field names, field values or the data bytes of a struct: the library
// interface that owns structs answers them.
void struct_component(Value* out, const Value& v, int64_t n) {
    NativeFn pick = native_registry().hook("pick struct!");
    if (!pick) raise(ErrorId::NativeNotImplemented, "pick struct!");
    Value cells[2] = {v, {}};
    set_integer(&cells[1], n);
    pick(out, cells, 2);
}

// Component n (0-based) of a value, the rule shared by first ... tenth and
// pick. `ordinal` is true for second ... tenth, which see no paren elements.
void component(Value* out, const Value& v, int64_t n, bool ordinal) {
    Type t = v.type;
    if (is_any_string(t) || t == Type::Binary || t == Type::Block) {
        series_element(out, v, n);
    } else if (t == Type::Paren) {
        if (ordinal)
            set_none(out);
        else
            series_element(out, v, n);
    } else if (t == Type::Tuple) {
        if (n >= 0 && n < v.aux)
            set_integer(out, v.tuple[n]);
        else
            set_none(out);
    } else if (t == Type::Pair) {
        if (n == 0 || n == 1)
            set_integer(out, n == 0 ? v.pair.x : v.pair.y);
        else
            set_none(out);
    } else if (t == Type::Time) {
        time_component(out, v, n);
    } else if (t == Type::Date) {
        date_component(out, v, n);
    } else if (t == Type::Object) {
        object_component(out, v, n);
    } else if (t == Type::Function || (is_any_function(t) && n >= 1) || (t == Type::Op && n >= 1)) {
        if (n == 0 || n == 2)
            *out = v.func->spec;
        else if (n == 1)
            *out = v.func->body;
        else
            set_none(out);
    } else if (t == Type::Image) {
        if (n >= 0 && n < nav_length(v) - int64_t(v.index))
            set_pixel(out, v.image, int64_t(v.index) + n);
        else
            set_none(out);
    } else if (t == Type::Struct) {
        struct_component(out, v, n);
    } else if (n == 0) {
        *out = v;
    } else {
        set_none(out);
    }
}

void n_first(Value* out, Value* args, int) {
    const Value& v = args[0];
    if (v.type == Type::Object && g_port_hooks.first && g_port_hooks.first(out, v)) return;
    if ((is_any_string(v.type) || v.type == Type::Binary || is_any_block(v.type)) &&
        v.index >= v.series->length)
        raise(ErrorId::PastEnd);
    component(out, v, 0, false);
}

template <int N>
void n_ordinal(Value* out, Value* args, int) {
    component(out, args[0], N, true);
}

// The last element of the whole series, unless the value stands at its tail.
void n_last(Value* out, Value* args, int) {
    const Value& v = args[0];
    set_none(out);
    if (v.type == Type::Tuple) {
        if (v.aux > 0) set_integer(out, v.tuple[v.aux - 1]);
    } else if (is_any_string(v.type) || v.type == Type::Binary || is_any_block(v.type)) {
        Series* s = v.series;
        if (v.index < s->length) series_element(out, v, int64_t(s->length) - 1 - v.index);
    }
}

// ---------------------------------------------------------------- pick and poke

// A 1-based index from an integer! or a logic! (true 1, false 2); 0 otherwise.
int64_t pick_index(const Value& v) {
    if (v.type == Type::Integer) return v.integer > 0 ? v.integer : 0;
    if (v.type == Type::Logic) return v.logic ? 1 : 2;
    return 0;
}

void n_pick(Value* out, Value* args, int) {
    const Value& v = args[0];
    set_none(out);
    if (v.type == Type::Object && g_port_hooks.pick && g_port_hooks.pick(out, v)) return;
    if (v.type == Type::Object) {  // only a word! names a field here
        if (args[1].type != Type::Word) return;
        if (Value* slot = find_slot(v.object, word_sym(args[1]))) *out = *slot;
        return;
    }
    int64_t i = pick_index(args[1]);
    if (i < 1) return;
    Type t = v.type;
    if (is_any_string(t) || t == Type::Binary || is_any_block(t) || t == Type::Tuple ||
        t == Type::Pair) {
        component(out, v, i - 1, false);
    } else if (t == Type::Time || t == Type::Date) {
        if (i <= 3) component(out, v, i - 1, false);
    } else if (t == Type::Image) {
        if (i <= nav_length(v)) set_pixel(out, v.image, i - 1);
    }
}

// The byte a char! or integer! stands for; false for other values.
bool byte_of(const Value& v, uint8_t* b) {
    if (v.type == Type::Char)
        *b = v.character;
    else if (v.type == Type::Integer)
        *b = uint8_t(v.integer);
    else
        return false;
    return true;
}

// poke of the immediate datatypes: a changed copy, or none! when the index
// or the data does not fit.
void poke_immediate(Value* out, const Value& v, int64_t i, const Value& data) {
    set_none(out);
    bool integer = data.type == Type::Integer;
    if (v.type == Type::Tuple) {
        if (!integer || i > v.aux) return;
        *out = v;
        out->tuple[i - 1] = uint8_t(data.integer < 0 ? 0 : data.integer > 255 ? 255 : data.integer);
    } else if (v.type == Type::Pair) {
        if (!is_number(data.type) || i > 2) return;
        *out = v;
        (i == 1 ? out->pair.x : out->pair.y) = number_truncated(data);
    } else if (v.type == Type::Time) {
        if (!is_number(data.type) || i > 3) return;
        int64_t s = v.time.seconds, h = s / 3600, m = s % 3600 / 60, sec = s % 60;
        int64_t nanos = v.time.nanos;
        if (i == 1) h = number_truncated(data);
        if (i == 2) m = number_truncated(data);
        if (i == 3) {
            double d = number_as_double(data);
            sec = clamp_to_int(d);
            nanos = clamp_to_int((d - double(sec)) * 1e9);
        }
        set_time_carried(out, wrap_add(wrap_mul(h, 3600), wrap_add(wrap_mul(m, 60), sec)), nanos);
    } else if (v.type == Type::Date) {
        if (!integer || i > 3) return;
        CivilDate c = civil_from_days(v.date.day);
        int64_t y = c.year, mo = c.month, d = c.day;
        (i == 1 ? y : i == 2 ? mo : d) = data.integer;
        if (y < -1000000 || y > 1000000 || mo < -1000000 || mo > 1000000 || d < -1000000000 ||
            d > 1000000000)
            return;
        *out = v;
        out->date.day = days_from_civil(y, mo, d);
    }
}

void n_poke(Value* out, Value* args, int) {
    const Value& v = args[0];
    const Value& data = args[2];
    set_none(out);
    int64_t i = pick_index(args[1]);
    if (i < 1) return;
    Type t = v.type;
    if (is_any_block(t)) {
        if (i > int64_t(remaining(v))) return;
        v.series->cells[v.index + i - 1] = data;
        series_changed(v.series);
        *out = data;
    } else if (is_any_string(t) || t == Type::Binary) {
        uint8_t b;
        if (i > int64_t(remaining(v)) || !byte_of(data, &b)) return;
        v.series->bytes[v.index + i - 1] = b;
        *out = data;
    } else if (t == Type::Image) {
        if (i > nav_length(v)) return;
        uint8_t* px = v.image->pixels + (i - 1) * 4;
        if (data.type == Type::Tuple) {
            for (int k = 0; k < 3; k++) px[k] = data.tuple[k];
            px[3] = data.aux >= 4 ? data.tuple[3] : 0;
        } else if (data.type == Type::Integer) {
            px[0] = px[1] = px[2] = uint8_t(data.integer);
            px[3] = 0;
        } else {
            return;
        }
        *out = data;
    } else {
        poke_immediate(out, v, i, data);
    }
}

}  // namespace

constexpr NativeRow kSeriesAccessRows[] = {
    {"head", n_head},         {"tail", n_tail},        {"next", n_next},
    {"back", n_back},         {"skip", n_skip},        {"at", n_at},
    {"index?", n_index_q},    {"head?", n_head_q},     {"tail?", n_tail_q},
    {"empty?", n_empty_q},    {"length?", n_length_q}, {"first", n_first},
    {"second", n_ordinal<1>}, {"third", n_ordinal<2>}, {"fourth", n_ordinal<3>},
    {"fifth", n_ordinal<4>},  {"sixth", n_ordinal<5>}, {"seventh", n_ordinal<6>},
    {"eighth", n_ordinal<7>}, {"ninth", n_ordinal<8>}, {"tenth", n_ordinal<9>},
    {"last", n_last},         {"pick", n_pick},        {"poke", n_poke},
};

const NativeTable kSeriesAccessNatives{"series access", kSeriesAccessRows};

}  // namespace zorva::natives
