#include "core/utf8_character.h"

#include <gtest/gtest.h>

#include <string>

namespace namemend {
namespace {

struct CharacterCase {
  const char* name;
  std::string bytes;
  std::size_t length;  // of the character at the start; 0 for none
  bool control;        // the character is a control
};

class Utf8CharacterTest : public ::testing::TestWithParam<CharacterCase> {};

TEST_P(Utf8CharacterTest, LengthAndControlClassOfTheFirstCharacter) {
  const CharacterCase& c = GetParam();
  const std::size_t length = Utf8SequenceLength(c.bytes);
  EXPECT_EQ(length, c.length);
  EXPECT_EQ(IsControlCharacter(std::string_view(c.bytes).substr(0, length)),
            c.control);
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, Utf8CharacterTest,
    ::testing::Values(CharacterCase{"Letter", "Ab", 1, false},
                      CharacterCase{"Nul", std::string(1, '\0'), 1, true},
                      CharacterCase{"Escape", "\x1B]0;title\x07", 1, true},
                      CharacterCase{"Unit", "\x1F", 1, true},
                      CharacterCase{"Blank", " ", 1, false},
                      CharacterCase{"Delete", "\x7F", 1, true},
                      CharacterCase{"FirstC1InUtf8", "\xC2\x80", 2, true},
                      CharacterCase{"CsiInUtf8",
                                    "\xC2\x9B"
                                    "2J",
                                    2, true},
                      CharacterCase{"LastC1InUtf8", "\xC2\x9F", 2, true},
                      CharacterCase{"NoBreakSpace", "\xC2\xA0", 2, false},
                      CharacterCase{"EAcute", "\xC3\xA9", 2, false},
                      CharacterCase{"Euro", "\xE2\x82\xAC", 3, false},
                      CharacterCase{"Emoji", "\xF0\x9F\x98\x80", 4, false},
                      CharacterCase{"LoneC1Byte", "\x9B", 0, false},
                      CharacterCase{"LoneContinuation", "\xBF", 0, false},
                      CharacterCase{"CutShort", "\xE2\x82", 0, false},
                      CharacterCase{"OverlongTwo", "\xC0\xAF", 0, false},
                      CharacterCase{"OverlongThree", "\xE0\x80\xAF", 0, false},
                      CharacterCase{"Surrogate", "\xED\xA0\x80", 0, false},
                      CharacterCase{"PastTheLastCode", "\xF4\x90\x80\x80", 0,
                                    false},
                      CharacterCase{"NoLeadAtAll", "\xFF", 0, false}),
    [](const ::testing::TestParamInfo<CharacterCase>& info) {
      return std::string(info.param.name);
    });

TEST(Utf8SequenceLength, ReadsAtAnOffsetAndStopsAtTheEnd) {
  const std::string text = "a\xC3\xA9\xE2\x82";
  EXPECT_EQ(Utf8SequenceLength(text, 1), 2U);
  EXPECT_EQ(Utf8SequenceLength(text, 3), 0U);  // cut short by the end
}

}  // namespace
}  // namespace namemend
