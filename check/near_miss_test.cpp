/*
 * Pairs of names go through the comparison in both orders, and those expected to match must also
 * hash alike; the trimming that both build on is then tested by itself.
 */
#include "check/near_miss.h"

#include <gtest/gtest.h>

#include <string>

namespace namemend {
namespace {

struct PairCase {
  const char* name;
  std::string a;
  std::string b;
  bool nearlyEqual;
};

class NearMissPairTest : public ::testing::TestWithParam<PairCase> {};

// Names nearly equal hash alike, wherever in them letter case differs.
TEST_P(NearMissPairTest, NearlyEqualNamesHashAlike) {
  const PairCase& c = GetParam();
  EXPECT_EQ(NearlyEqual(c.a, c.b), c.nearlyEqual);
  EXPECT_EQ(NearlyEqual(c.b, c.a), c.nearlyEqual);
  // Unequal names may share a 32-bit hash, so nothing is asked of theirs.
  if (c.nearlyEqual) {
    EXPECT_EQ(NearMissHash(c.a), NearMissHash(c.b));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, NearMissPairTest,
    ::testing::Values(PairCase{"Same", "Joe", "Joe", true},
                      PairCase{"EveryLetter", "ABCDEFGHIJKLMNOPQRSTUVWXYZ",
                               "abcdefghijklmnopqrstuvwxyz", true},
                      PairCase{"CaseInTheLastOfNineBytes", "ABCDEFGHI",
                               "ABCDEFGHi", true},
                      PairCase{"BlanksAtTheEnd", "JOE   ", "joe", true},
                      PairCase{"BlanksAtTheStartCount", "  JOE", "JOE", false},
                      PairCase{"TabAtTheEndCounts", "JOE\t", "JOE", false},
                      PairCase{"SignsBesideTheLetters", "X@[^", "x`{~", false},
                      PairCase{"BytesAbove7F", "\xC1\xDA", "\xE1\xFA", false},
                      PairCase{"OtherLetters", "JOE", "JOB", false}),
    [](const ::testing::TestParamInfo<PairCase>& info) {
      return std::string(info.param.name);
    });

TEST(NearMiss, WithoutTrailingBlanksKeepsEverythingElse) {
  EXPECT_EQ(WithoutTrailingBlanks(" A B  "), " A B");
  EXPECT_EQ(WithoutTrailingBlanks("   "), "");
  // The length 3 carries the zero byte and the blank into the string; without it the text would
  // end at A.
  EXPECT_EQ(WithoutTrailingBlanks(std::string("A\0 ", 3)),
            std::string("A\0", 2));
}

}  // namespace
}  // namespace namemend
