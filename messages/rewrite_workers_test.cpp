#include "messages/rewrite_workers.h"

#include <gtest/gtest.h>

#include <vector>

namespace namemend {
namespace {

TEST(WorkersFor, AsAskedOrAsPayButNeverMoreThanChunksOfFiles) {
  struct Case {
    std::size_t files;
    unsigned hardware;
    unsigned most;
    unsigned workers;
  };
  const Case cases[] = {
      {32767, 16, 1, 1},                     // one asked for
      {10, 16, RunWorkers::kChosen, 1},      // too few files to pay
      {32767, 15, RunWorkers::kChosen, 15},  // the machine's
      {32767, 64, RunWorkers::kChosen, 16},  // capped where more stop paying
      {32767, 0, RunWorkers::kChosen, 1},    // the machine tells nothing
      {32767, 2, RunWorkers::kChosen, 2},
      {2000, 16, RunWorkers::kChosen, 16},
      {255, 16, RunWorkers::kChosen, 1},  // threads would not pay yet
      {256, 16, RunWorkers::kChosen, 4},  // 64 files each
      {256, 2, RunWorkers::kChosen, 2},
      {300, 16, RunWorkers::kChosen, 4},
      {32767, 16, 4, 4},  // as asked
      {32767, 2, 20, 20},
      {100, 16, 8, 4},  // no more than chunks of 32 files
      {0, 16, 8, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WorkersFor(c.files, c.hardware, c.most), c.workers)
        << c.files << " files, " << c.hardware << " threads, most " << c.most;
  }
}

// Added one after another, a tally stops at 16,777,216; the sum of the
// workers' tallies must stop there too, also where one of them did.
TEST(TallyOf, IsWhatOneWriteAfterAnotherGives) {
  EXPECT_EQ(TallyOf(std::vector<float>{}), 0.0F);
  EXPECT_EQ(TallyOf(std::vector<float>{3, 0, 4}), 7.0F);
  EXPECT_EQ(TallyOf(std::vector<float>{8388608, 8388607}), 16777215.0F);
  EXPECT_EQ(TallyOf(std::vector<float>{8388608, 8388608, 5}), 16777216.0F);
  EXPECT_EQ(TallyOf(std::vector<float>{16777216, 16777216}), 16777216.0F);
  float oneAfterAnother = 0;
  for (int i = 0; i < 16777220; ++i) oneAfterAnother += 1.0F;
  EXPECT_EQ(TallyOf(std::vector<float>{16777216, 4}), oneAfterAnother);
}

}  // namespace
}  // namespace namemend
