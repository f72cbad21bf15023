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

}  // namespace
}  // namespace namemend
