/*
 * Runs PackDosTime over a table of moments and compares both packed words, with years on both
 * sides of the 1980 and 2107 limits.
 */
#include "doslayer/dos_formats.h"

#include <gtest/gtest.h>

namespace namemend {
namespace {

// The first row by hand: 13 << 11 is 6800h, 45 << 5 is 5A0h and 58 / 2 is 1Dh, together 6DBDh.
TEST(PackDosTimeTest, PacksFieldsAndClampsTheYear) {
  const struct {
    LocalTime when;
    std::uint16_t time = 0;
    std::uint16_t date = 0;
  } cases[] = {
      {{1995, 3, 9, 13, 45, 58}, 0x6DBD, 0x1E69},
      {{1980, 1, 1, 0, 0, 0}, 0x0000, 0x0021},
      {{1980, 1, 1, 0, 0, 1}, 0x0000, 0x0021},       // odd seconds halve down
      {{1979, 12, 31, 23, 59, 59}, 0x0000, 0x0021},  // before 1980
      {{1900, 6, 6, 6, 6, 6}, 0x0000, 0x0021},
      {{2107, 12, 31, 23, 59, 58}, 0xBF7D, 0xFF9F},
      {{2108, 1, 1, 0, 0, 0}, 0xBF7D, 0xFF9F},  // after 2107: the last second
  };
  for (const auto& c : cases) {
    const DosTimeAndDate packed = PackDosTime(c.when);
    EXPECT_EQ(packed.time, c.time) << c.when.year << "-" << c.when.second;
    EXPECT_EQ(packed.date, c.date) << c.when.year << "-" << c.when.second;
  }
}

}  // namespace
}  // namespace namemend
