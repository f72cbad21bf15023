/*
 * Checks the UTF-8 test against a table of well-formed and malformed sequences, and the hex
 * functions against each other and against fixed digits. The round trip alone would not show a
 * wrong digit order shared by both directions, so literal values are compared as well.
 */
#include "check/utf8_text.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/case_name.h"

namespace namemend {
namespace {

struct Utf8Case {
  std::string bytes;
  bool valid;
};

class Utf8ValidityTest : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8ValidityTest, TellsWellFormedTextFromOtherBytes) {
  // A failing row is printed as hex, since its bytes may not be printable text.
  EXPECT_EQ(IsValidUtf8(GetParam().bytes), GetParam().valid)
      << Hex(GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, Utf8ValidityTest,
    ::testing::Values(Utf8Case{"plain", true}, Utf8Case{"\xC3\xA9", true},
                      Utf8Case{"\xE2\x82\xAC", true},
                      Utf8Case{"\xF0\x9F\x98\x80", true},
                      Utf8Case{"\xC3", false},              // cut short
                      Utf8Case{"\xC0\xAF", false},          // overlong
                      Utf8Case{"\xE0\x80\xAF", false},      // overlong
                      Utf8Case{"\xED\xA0\x80", false},      // a surrogate
                      Utf8Case{"\xF4\x90\x80\x80", false},  // past U+10FFFF
                      Utf8Case{"\x80", false}, Utf8Case{"\xFF", false}),
    [](const ::testing::TestParamInfo<Utf8Case>& info) {
      return CaseName(info.param.bytes, info.index);
    });

TEST(Hex, RoundTripsEveryByte) {
  std::string all;
  // Covers NUL and the bytes from 0x80 up, which are negative where char is signed.
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  std::string back;
  ASSERT_TRUE(FromHex(Hex(all), back));
  EXPECT_EQ(back, all);
  EXPECT_EQ(Hex("\x01\xAB"), "01ab");
  EXPECT_TRUE(FromHex("01AB", back));
  EXPECT_EQ(back, "\x01\xAB");
}

TEST(Hex, RefusesOddCountsAndNonDigits) {
  // Starts with known content so that a refused call that still wrote to it would show.
  std::string back = "kept";
  EXPECT_FALSE(FromHex("abc", back));
  EXPECT_FALSE(FromHex("zz", back));
  EXPECT_EQ(back, "kept");
}

}  // namespace
}  // namespace namemend
