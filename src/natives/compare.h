// Value equality and value order: the comparison routines shared by the
// comparison natives, switch, find, unique, sort, the set operations and parse.
#pragma once

#include <cstdint>

#include "runtime/value.h"

namespace zorva::natives {

using runtime::Value;

/// Equality as `equal?` sees it: an integer! equals a decimal! of the same
/// value, text compares with letter case counting, words without.
bool equal_values(const Value& a, const Value& b);
/// Equality as `strict-equal?` sees it: the datatypes must match, also inside blocks.
bool strict_equal_values(const Value& a, const Value& b);
/// Identity as `same?` sees it: series values must share storage and position.
bool same_values(const Value& a, const Value& b);
/// A hash on which values equal by equal_values agree (numbers hash as
/// doubles, words by folded spelling); shallow, so it never meets a cycle.
uint64_t equality_hash(const Value& v);
/// Order of two values: -1, 0 or +1; 0 also for pairs that have no order.
/// With case_sensitive false, string! bytes are compared with ASCII case folded
/// (the natives pass true: letter case counts).
int compare_values(const Value& a, const Value& b, bool case_sensitive);

}  // namespace zorva::natives
