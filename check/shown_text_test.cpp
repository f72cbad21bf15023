/*
 * Compares what ShownText and ShownName make of sample bytes with spelled-out results. One table
 * drives the first test, each row giving the same bytes in three shown forms. The second test
 * needs no expected text, since it holds a name shown whole against its two parts shown apart. The
 * last checks the legend's wording for both kinds of marks.
 */
#include "check/shown_text.h"

#include <gtest/gtest.h>

#include <string>

namespace namemend {
namespace {

// One row of the table. The bytes are a std::string so that a row can hold a NUL, given with an
// explicit length.
struct ShownCase {
  const char* name;
  std::string bytes;
  std::string asText;   // ShownText
  std::string asAscii;  // ShownName with ASCII marks
  std::string asUtf8;   // ShownName with UTF-8 marks
};

class ShownTest : public ::testing::TestWithParam<ShownCase> {};

TEST_P(ShownTest, OutsideBytesCannotSteerTheTerminal) {
  const ShownCase& c = GetParam();
  EXPECT_EQ(ShownText(c.bytes), c.asText);
  EXPECT_EQ(ShownName(c.bytes, Marks::Ascii), c.asAscii);
  EXPECT_EQ(ShownName(c.bytes, Marks::Utf8), c.asUtf8);
}

// Some literals are split because a \x escape takes in every hex digit after it: \xB7 followed
// directly by b would be read as one escape.
INSTANTIATE_TEST_SUITE_P(
    Bytes, ShownTest,
    ::testing::Values(
        ShownCase{"PlainName", "Joe", "Joe", "Joe", "Joe"},
        ShownCase{"BlanksAndNuls", std::string("a b\0", 4), "a b\\x00",
                  "a_b\\0",
                  "a\xC2\xB7"
                  "b\xE2\x90\x80"},
        ShownCase{"TitleSequence", "\x1B]0;owned\x07", "\\x1b]0;owned\\x07",
                  "\\x1b]0;owned\\x07", "\\x1b]0;owned\\x07"},
        ShownCase{"ClearScreenByCsi", "\x1B[2J", "\\x1b[2J", "\\x1b[2J",
                  "\\x1b[2J"},
        ShownCase{"DeleteAndLineEnds", "\x7F\r\n", "\\x7f\\x0d\\x0a",
                  "\\x7f\\x0d\\x0a", "\\x7f\\x0d\\x0a"},
        ShownCase{"C1ControlInUtf8",
                  "\xC2\x9B"
                  "2J",
                  "\\xc2\\x9b2J", "\\xc2\\x9b2J", "\\xc2\\x9b2J"},
        ShownCase{"LoneC1Byte",
                  "\x9B"
                  "2J",
                  "\\x9b2J", "\\x9b2J", "\\x9b2J"},
        ShownCase{"StrayBytes", "\xFF\xC3", "\\xff\\xc3", "\\xff\\xc3",
                  "\\xff\\xc3"},
        ShownCase{"WellFormedCharactersStay", "\xC3\xA9\xE2\x82\xAC",
                  "\xC3\xA9\xE2\x82\xAC", "\xC3\xA9\xE2\x82\xAC",
                  "\xC3\xA9\xE2\x82\xAC"},
        ShownCase{"BackslashStaysInAPath", "C:\\MAIL\\", "C:\\MAIL\\",
                  "C:\\x5cMAIL\\x5c", "C:\\x5cMAIL\\x5c"},
        ShownCase{"LiteralMarksAreEscaped", "_\xC2\xB7\xE2\x90\x80",
                  "_\xC2\xB7\xE2\x90\x80", "\\x5f\xC2\xB7\xE2\x90\x80",
                  "_\\xc2\\xb7\\xe2\\x90\\x80"}),
    [](const ::testing::TestParamInfo<ShownCase>& info) {
      return std::string(info.param.name);
    });

// A name is shown the same whatever its length and whatever bytes follow
// it: showing a name of letters and blanks, and what follows it, apart and
// joining them gives the whole shown.
TEST(ShownName, PartsOfANameShowAsTheWhole) {
  // Each tail starts a character of its own after the head's ASCII bytes, so the split never cuts
  // a character in two.
  const std::string tails[] = {"",     std::string("\0", 1), "_",
                               "\\",   "\xC3\xA9",           "\x1B[2J",
                               "\xFF", std::string(70, ' ')};
  // The head grows four bytes at a time, so length 63 gives 64 bytes, the most AppendShown builds
  // on the stack; a one-byte tail makes 65 and takes the longer path.
  for (std::size_t length = 0; length <= 140; length += 7) {
    std::string head;
    while (head.size() < length) head += "Jo e";
    for (const std::string& tail : tails) {
      for (const Marks marks : {Marks::Ascii, Marks::Utf8}) {
        EXPECT_EQ(ShownName(head + tail, marks),
                  ShownName(head, marks) + ShownName(tail, marks))
            << head.size() << " " << tail.size();
      }
    }
  }
}

TEST(MarksLegend, NamesTheMarksOfEachOutput) {
  EXPECT_EQ(MarksLegend(Marks::Ascii), "blanks shown as _, NULs as \\0");
  EXPECT_EQ(MarksLegend(Marks::Utf8),
            "blanks shown as \xC2\xB7, NULs as \xE2\x90\x80");
}

}  // namespace
}  // namespace namemend
