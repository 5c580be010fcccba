// Conversions shared by make, to, the to- natives and the object builders.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/value.h"

namespace zorva::natives {

using runtime::Type;
using runtime::Value;

/// `to` with a datatype target: spec converted to that datatype.
void convert_to(Value* out, Type target, const Value& spec);

/// spec as a tuple!: numbers by their low 32 bits, text "a.b.c", binaries and blocks.
void to_tuple(Value* out, const Value& spec);
/// spec as a pair!: a number n is n x n, text "XxY", blocks [x y].
void to_pair(Value* out, const Value& spec);
/// A word of kind `kind` spelled by a string's text from its position, by an
/// any-word's spelling, or else by spec's formed text.
void word_from(Value* out, Type kind, const Value& spec);
/// The formed text of a value as a new value of a text datatype.
void formed_as(Value* out, Type kind, const Value& spec);
/// spec as a path of kind `kind`: elements of a block, the segments of a
/// path, pieces of "a/b/1", a word.
void to_path(Value* out, Type kind, const Value& spec);
/// spec as a binary!: a character, tuple bytes, text bytes, image pixels, formed text.
void to_binary(Value* out, const Value& spec);
/// spec as a block!: a block itself, scanned text or bytes, else a block holding it.
void to_block(Value* out, const Value& spec);
/// The datatype! a value's formed text names (none! when it names none).
void to_datatype(Value* out, const Value& spec);

/// The date-from-block rule: [day month year] or [year month day], an
/// optional time of day and zone. Raises invalid-arg "date" when it does not apply.
void date_from_block(Value* out, const Value& spec);
/// make time!: a time! as it is, [h m s] from a block, else 0:00.
void make_time(Value* out, const Value& spec);
/// A time from a decimal count of seconds: the floor as seconds, the rest
/// rounded to nanoseconds and carried so that they share the seconds' sign.
void time_from_seconds(Value* out, double d);
/// spec as a time!: a time, scanned text, seconds, else 0:00.
void to_time(Value* out, const Value& spec);
/// spec as a date!: a date, scanned text, a day number, the date-from-block rule.
void to_date(Value* out, const Value& spec);

/// A new bitset from a block spec as charset reads it; other specs give an empty bitset.
void bitset_from(Value* out, const Value& spec);

/// A new object whose parent is the creation context: the slots of proto
/// (copied, when given), `self`, then the spec block evaluated inside it.
void make_object(Value* out, const Value* proto, const Value& spec);

/// An element of a tuple, pair, time or date block as an integer: integers
/// as they are, decimals rounded, characters by code, anything else 0.
int64_t element_number(const Value& v);

/// Reads the integer at the start of text: leading blanks, a sign, then
/// digits (clamped to 64 bits). False when no digit is there; `end`
/// receives the offset after the digits.
bool read_integer(std::string_view text, int64_t* result, size_t* end);

}  // namespace zorva::natives
