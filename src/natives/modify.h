// Shared pieces of the series-modification natives: the bytes a value
// contributes to a text or binary, and splicing that
// moves a series' tail once however many elements go in.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/series.h"

namespace zorva::natives {

/// Appends the formed text of v to a text series; a block! contributes the
/// formed texts of its elements from its position, with nothing between them.
void emit_joined_form(runtime::Series* out, const runtime::Value& v);

/// The bytes a value puts into a binary: a binary's bytes or a string-like
/// value's text from its position (issue! excepted), a char's code, or else
/// the formed text (written to `scratch`).
std::string_view binary_bytes_of(runtime::Series* scratch, const runtime::Value& v);

/// Replaces `cut` bytes at pos (both clamped to the series) with `dup` copies
/// of data, moving the tail once; returns the position after the new bytes.
uint32_t splice_bytes(runtime::Series* s, uint32_t pos, uint64_t cut, std::string_view data,
                      int64_t dup);

/// Replaces `cut` cells at pos with `dup` copies of the n cells at src, moving
/// the tail once; src may lie inside s. Returns the position after them.
uint32_t splice_cells(runtime::Series* s, uint32_t pos, uint64_t cut, const runtime::Value* src,
                      uint32_t n, int64_t dup);

}  // namespace zorva::natives
