#include "check/in_parts.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace namemend {
namespace {

TEST(PartsFor, SmallRangesStayWholeAndNoneGoesPastTheMachine) {
  EXPECT_EQ(PartsFor(0, 100), 1U);
  EXPECT_EQ(PartsFor(199, 100), 1U);
  const std::size_t machine =
      std::max(1U, std::min(std::thread::hardware_concurrency(), 16U));
  EXPECT_EQ(PartsFor(1000000, 100), machine);
  EXPECT_EQ(PartsFor(300, 100), std::min<std::size_t>(3, machine));
  EXPECT_EQ(PartsFor(5, 0), std::min<std::size_t>(5, machine));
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
            for (std::size_t i = from; i < to; ++i) ++done[i];
            const std::lock_guard lock(mutex);
            runs[part] = {from, to};
          });
  EXPECT_EQ(done, std::vector<int>(cut.count, 1));
  std::size_t next = 0;
  for (const auto& [from, to] : runs) {
    EXPECT_EQ(from, next);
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

}  // namespace
}  // namespace namemend
