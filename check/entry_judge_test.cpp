#include "check/entry_judge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "check/map_review.h"

namespace namemend {
namespace {

// A map large enough to be judged in parts, whose findings lie on either
// side of where the parts meet: the warnings are those of one look over
// the whole map, in its order, however many CPUs share it.
TEST(EntryJudge, LargeMapJudgedInPartsTellsWhatOneLookWould) {
  constexpr std::size_t kEntries = 40000;
  std::string config;
  for (std::size_t i = 0; i < kEntries; ++i) {
    const std::string n = std::to_string(i);
    switch (i) {
      case 10:
      case 30000:  // the same near miss again: told of at its first entry
        config += "Joe Bloggs=jbloggs\r\n";
        break;
      case 25000:
      case 39000:  // JOE again, in another part: its line is the last one
        config += "Joe=JOE\r\n";
        break;
      case 35000:
        config += "ANN=Ann Smith\r\n";  // ANN is the area's own name
        break;
      default:
        config.append("R").append(n).append("=M").append(n).append("\r\n");
    }
  }
  const MapReview map = ReviewMap(config);
  ASSERT_EQ(map.entries.size(), kEntries);
  for (const unsigned cpus : {1U, 2U, 4U}) {
    SCOPED_TRACE(std::to_string(cpus) + " cpus");
    AreaNames names;
    names["JBLOGGS"].files = 2;
    names["JOE"].files = 1;
    names["ANN"].files = 3;

    const std::vector<CheckWarning> judged = JudgeEntries(map, names, cpus);
    std::vector<std::string> told;
    told.reserve(judged.size());
    for (const CheckWarning& warning : judged) {
      told.push_back(std::string(CodeWord(warning.code)) + ":" +
                     std::to_string(warning.facts.line) + ":" +
                     std::to_string(warning.facts.count));
    }
    EXPECT_EQ(told,
              (std::vector<std::string>{
                  "unmatched-entry:1:10", "case-near-miss:11:2",
                  "unmatched-entry:12:24989", "unmatched-entry:25002:9999",
                  "reversed-entry:35001:3", "unmatched-entry:35002:3999",
                  "unmatched-entry:39002:999"}));
    EXPECT_EQ(names["JOE"].matchLine, 39001);
    EXPECT_EQ(names["JBLOGGS"].matchLine, 0);
  }
}

// A near miss is a name of the area that equals an entry's match name but
// for ASCII letter case and blanks at its end, wherever in the name the
// two differ; signs beside the letters and bytes above 7Fh fold to none.
struct NearCase {
  const char* name;
  std::string areaName;
  std::string match;
  const char* code;  // the one warning the entry gets
};

class NearMissTest : public ::testing::TestWithParam<NearCase> {};

TEST_P(NearMissTest, OnlyCaseAndBlanksAtTheEndMakeANearMiss) {
  const NearCase& c = GetParam();
  const MapReview map = ReviewMap("R=" + c.match + "\r\n");
  AreaNames names;
  names[c.areaName].files = 1;
  const std::vector<CheckWarning> judged = JudgeEntries(map, names, 1);
  ASSERT_EQ(judged.size(), 1U);
  EXPECT_EQ(CodeWord(judged[0].code), c.code);
}

INSTANTIATE_TEST_SUITE_P(
    Names, NearMissTest,
    ::testing::Values(
        NearCase{"CaseInTheFirstByte", "JOE", "jOE", "case-near-miss"},
        NearCase{"CaseInTheSecondWord", "JOHN SMITHSON", "JOHN SMITHSOn",
                 "case-near-miss"},
        NearCase{"CaseAcrossEveryByte", "ABCDEFGHIJKLMNOPQRSTUVWXYZ",
                 "abcdefghijklmnopqrstuvwxyz", "case-near-miss"},
        NearCase{"BlanksAtTheEnd", "JOE   ", "JOE", "blank-near-miss"},
        NearCase{"SignsBesideTheLetters", "X@[", "x`{", "unmatched-entry"},
        NearCase{"BytesAbove7F", "\xC1\xDA", "\xE1\xFA", "unmatched-entry"},
        NearCase{"OtherLetters", "JOE", "JOB", "unmatched-entry"}),
    [](const ::testing::TestParamInfo<NearCase>& info) {
      return std::string(info.param.name);
    });

}  // namespace
}  // namespace namemend
