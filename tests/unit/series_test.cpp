/*
 * Checks that series capacity starts at one for a zero request and doubles when appends outgrow
 * it.
 */
#include "runtime/series.h"

#include <gtest/gtest.h>

using namespace zorva::runtime;

TEST(Series, CapacityStartsAtOneAndDoubles) {
    Series* s = series_new(SeriesKind::Cells, 0);
    EXPECT_EQ(s->capacity, 1u);
    Series* t = series_new(SeriesKind::Text, 5);
    for (int i = 0; i < 6; i++) series_append_byte(t, 'a');
    EXPECT_EQ(t->capacity, 10u);
    // Eleven bytes outgrow 10, so the capacity doubles again to 20.
    for (int i = 0; i < 5; i++) series_append_byte(t, 'b');
    EXPECT_EQ(t->capacity, 20u);
    EXPECT_EQ(t->bytes[t->length], 0);
}
