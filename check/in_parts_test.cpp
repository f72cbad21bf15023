/*
 * Checks how a range is cut and what happens when the work on it raises. PartsFor is tried alone
 * on a table of counts and limits, as it starts no work. InParts is run with parts that record
 * what they were given, and the records are compared only after it returns, when every part is
 * done. The part count is passed to it directly, so the cuts do not depend on the machine's cpus.
 */
#include "check/in_parts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace namemend {
namespace {

struct PartsCase {
  const char* name;
  std::size_t count;
  std::size_t least;
  unsigned cpus;
  std::size_t parts;
};

TEST(PartsFor, SmallRangesStayWholeAndNoneGoesPastTheCpus) {
  // The smaller limit wins: 300 items at 100 a part give 3 parts though 8 cpus are there, while
  // 1000000 items would give 10000 parts but stop at the cpus or at 16. A least of 0 is taken as
  // 1, so 5 items give 5 parts.
  const PartsCase cases[] = {
      {"empty", 0, 100, 8, 1},
      {"too small to share", 199, 100, 8, 1},
      {"as the cpus allow", 1000000, 100, 8, 8},
      {"one cpu", 1000000, 100, 1, 1},
      {"cpus unknown", 1000000, 100, 0, 1},
      {"capped at sixteen", 1000000, 100, 64, 16},
      {"as the items allow", 300, 100, 8, 3},
      {"no least", 5, 0, 8, 5},
  };
  for (const PartsCase& c : cases) {
    EXPECT_EQ(PartsFor(c.count, c.least, c.cpus), c.parts) << c.name;
  }
}

struct Cut {
  std::size_t parts;
  std::size_t count;
};

class InPartsTest : public ::testing::TestWithParam<Cut> {};

// Every item is done once, by the part whose run holds it, and the parts'
// runs follow one another in order.
TEST_P(InPartsTest, EveryItemOnceInRunsInOrder) {
  const Cut cut = GetParam();
  std::vector<int> done(cut.count, 0);
  std::vector<std::pair<std::size_t, std::size_t>> runs(cut.parts);
  std::mutex mutex;
  InParts(cut.parts, cut.count,
          [&](std::size_t part, std::size_t from, std::size_t to) {
            // Done outside the lock: runs that do not overlap touch different ints. An item left
            // out or done twice shows as a count other than 1.
            for (std::size_t i = from; i < to; ++i) ++done[i];
            const std::lock_guard lock(mutex);
            runs[part] = {from, to};
          });
  EXPECT_EQ(done, std::vector<int>(cut.count, 1));
  std::size_t next = 0;
  for (const auto& [from, to] : runs) {
    EXPECT_EQ(from, next);
    // Equal ends are allowed, since more parts than items leave some runs empty: 3 items in 5
    // parts are cut at 0, 0, 1, 1, 2 and 3.
    EXPECT_LE(from, to);
    next = to;
  }
  EXPECT_EQ(next, cut.count);
}

INSTANTIATE_TEST_SUITE_P(Cuts, InPartsTest,
                         ::testing::Values(Cut{1, 10}, Cut{4, 10000},
                                           Cut{3, 10}, Cut{5, 3}, Cut{4, 0}),
                         [](const ::testing::TestParamInfo<Cut>& info) {
                           return "Parts" + std::to_string(info.param.parts) +
                                  "Count" + std::to_string(info.param.count);
                         });

// Which parts raise, and whose exception comes back.
struct Raising {
  const char* name;
  std::vector<std::size_t> raising;
  std::size_t raised;
};

class InPartsRaisingTest : public ::testing::TestWithParam<Raising> {};

// A part that raises on a thread of its own neither ends the process nor
// stops the other parts: every part runs, and the first raising part's
// exception reaches the caller once all are done.
TEST_P(InPartsRaisingTest, EveryPartRunsAndTheFirstFailureIsRaised) {
  const Raising& raising = GetParam();
  constexpr std::size_t kParts = 4;
  // Ints rather than bools, because vector<bool> packs its elements together and threads could not
  // write neighbouring ones at once.
  std::vector<int> ran(kParts, 0);
  try {
    InParts(kParts, 100, [&](std::size_t part, std::size_t, std::size_t) {
      // Marked before the throw, so that a raising part counts as run too.
      ran[part] = 1;
      if (std::find(raising.raising.begin(), raising.raising.end(), part) !=
          raising.raising.end()) {
        throw std::runtime_error(std::to_string(part));
      }
    });
    ADD_FAILURE() << "nothing was raised";
  } catch (const std::runtime_error& failure) {
    EXPECT_EQ(std::string(failure.what()), std::to_string(raising.raised));
  }
  EXPECT_EQ(ran, std::vector<int>(kParts, 1));
}

// The lowest part number decides, not the order in the list: parts 3 and 1 both raise and 1 comes
// back.
INSTANTIATE_TEST_SUITE_P(Parts, InPartsRaisingTest,
                         ::testing::Values(Raising{"CallersOwn", {0}, 0},
                                           Raising{"AnotherThreads", {2}, 2},
                                           Raising{"SeveralOthers", {3, 1}, 1},
                                           Raising{"Every", {0, 1, 2, 3}, 0}),
                         [](const ::testing::TestParamInfo<Raising>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace namemend
