// The width table's rows against the rows its sizes are known by, and the
// scaling of the sizes outside the table.
#include "view/text_metrics.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

using namespace zorva::view;

namespace {

// Joins the widths of the printable ASCII bytes 32 through 126 at one size into a single
// space-separated row, so a whole table row compares as one string.
std::string row_of(int64_t size) {
    std::ostringstream out;
    for (int c = 32; c <= 126; c++) out << (c > 32 ? " " : "") << char_width(uint8_t(c), size);
    return out.str();
}

TEST(TextMetrics, KnownRowsOfTheWidthTable) {
    EXPECT_EQ(row_of(8),
              "4 4 5 6 6 9 7 4 5 5 5 7 4 5 4 4 6 6 6 6 6 6 6 6 6 6 4 4 7 7 7 6 10 7 7 8 8 7 7 8 8 "
              "4 6 7 6 9 8 8 7 8 8 7 7 8 7 10 7 7 7 4 4 4 6 6 5 6 6 6 6 6 4 6 6 4 4 6 4 9 6 6 6 6 "
              "5 6 4 6 6 8 6 6 6 5 4 5 7");
    EXPECT_EQ(row_of(12),
              "5 5 6 9 9 13 10 4 6 6 7 9 5 6 5 5 9 9 9 9 9 9 9 9 9 9 5 5 9 9 9 9 14 10 10 11 11 10 "
              "9 11 11 5 8 10 9 12 11 11 10 11 11 10 9 11 10 13 10 10 9 5 5 5 8 9 6 9 9 8 9 9 5 9 "
              "9 5 5 8 5 12 9 9 9 9 6 8 5 9 8 11 8 8 8 6 5 6 9");
    EXPECT_EQ(row_of(48),
              "17 17 21 31 31 47 36 13 20 20 23 32 17 20 17 17 31 31 31 31 31 31 31 31 31 31 17 17 "
              "32 32 32 31 53 36 36 39 39 36 33 41 39 17 28 36 31 44 39 41 36 41 39 36 33 39 36 49 "
              "36 36 33 17 17 17 27 31 20 31 31 28 31 31 17 31 31 15 15 28 15 44 31 31 31 31 20 28 "
              "17 31 28 39 28 28 28 20 16 20 32");
}

// Each width from size 9 to 48 must be at least its width one size smaller, so no row shrinks as
// the size grows.
TEST(TextMetrics, RowsGrowWithTheSize) {
    for (int64_t size = 9; size <= 48; size++)
        for (int c = 32; c <= 126; c++)
            EXPECT_GE(char_width(uint8_t(c), size), char_width(uint8_t(c), size - 1))
                << "size " << size << " char " << c;
}

TEST(TextMetrics, SizesOutsideTheTable) {
    struct Case {
        uint8_t c;
        int64_t size, width;
    };
    // Sizes past the table and at or below zero, and bytes outside 32..126, still give widths:
    // sizes 0 and -7 give 1, and byte 200 and newline at size 12 both give 9.
    const Case cases[] = {
        {' ', 60, 21}, {'W', 4, 5},   {'W', 0, 1},   {'W', -7, 1},
        {200, 12, 9},  {'\n', 12, 9}, {'H', 96, 78}, {'i', INT64_MAX, 2882303761517117439},
    };
    // The INT64_MAX row expects a positive width, not one wrapped by overflow.
    for (const Case& k : cases)
        EXPECT_EQ(char_width(k.c, k.size), k.width) << int(k.c) << " " << k.size;
    // Heights of 1 and below give 1, 8 gives 9, and both 47 and 48 give 53.
    const int64_t heights[][2] = {{-5, 1},  {0, 1},   {1, 1},   {8, 9},   {9, 10},
                                  {12, 14}, {47, 53}, {48, 53}, {96, 106}};
    for (const auto& h : heights) EXPECT_EQ(line_height(h[0]), h[1]) << h[0];
}

}  // namespace
