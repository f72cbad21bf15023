/*
 * Runs WrapLine over a table of lines and compares the whole wrapped text, line breaks and indents
 * included.
 */
#include "check/line_wrap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace namemend {
namespace {

struct WrapCase {
  const char* name;
  std::string line;
  std::vector<std::string> unbroken;
  std::size_t width;
  std::string wrapped;
};

class WrapLineTest : public ::testing::TestWithParam<WrapCase> {};

TEST_P(WrapLineTest, BreaksAtBlanksOutsideUnbrokenTexts) {
  const WrapCase& c = GetParam();
  // The four blanks of the indent count towards the width of each line after the first.
  EXPECT_EQ(WrapLine(c.line, c.unbroken, c.width, "    "), c.wrapped);
}

// At width 10, two blanks, aaa and bbb fill 9 columns and ccc would make 13, so it moves down;
// there the indent and ccc take 7, and ddd would make 11. The path of 13 columns exceeds its width
// of 12 and still stays whole. The line of marks has 13 bytes but 6 columns, so it fits a width of
// 6.
INSTANTIATE_TEST_SUITE_P(
    Lines, WrapLineTest,
    ::testing::Values(
        WrapCase{"FitsAsItIs", "  a b c", {}, 7, "  a b c"},
        WrapCase{"BreaksAtTheLastBlankThatFits",
                 "  aaa bbb ccc ddd",
                 {},
                 10,
                 "  aaa bbb\n    ccc\n    ddd"},
        WrapCase{"UnbrokenTextIsNeverBroken",
                 "  see /my dir/1.MSG now",
                 {"/my dir/1.MSG"},
                 12,
                 "  see\n    /my dir/1.MSG\n    now"},
        WrapCase{"UnbrokenTextWiderThanTheWidthStandsWhole",
                 "x aaaa bbbb y",
                 {"aaaa bbbb"},
                 5,
                 "x\n    aaaa bbbb\n    y"},
        // Marks of two and three bytes take one column each.
        WrapCase{"ColumnsAreCharactersNotBytes",
                 "\xC2\xB7\xC2\xB7\xC2\xB7 \xE2\x90\x80\xE2\x90\x80",
                 {},
                 6,
                 "\xC2\xB7\xC2\xB7\xC2\xB7 \xE2\x90\x80\xE2\x90\x80"},
        WrapCase{
            "OneLongWordStaysWhole", "  abcdefghij", {}, 5, "  abcdefghij"}),
    [](const ::testing::TestParamInfo<WrapCase>& info) {
      return std::string(info.param.name);
    });

}  // namespace
}  // namespace namemend
