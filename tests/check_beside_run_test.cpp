// namemend-check run again and again beside real runs of namemend over the
// same area: the check takes no lock a run could meet, so every run tallies
// exactly what it tallies alone.
#include <gtest/gtest.h>

#include <atomic>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "testing/name_field.h"
#include "testing/scratch_directory.h"
#include "tests/program_test_support.h"

namespace namemend::testing {
namespace {

TEST(CheckBesideRuns, EveryRunTalliesWhatItTalliesAlone) {
  ScratchDirectory dir;
  constexpr int kFiles = 3000;
  for (int i = 1; i <= kFiles; ++i) {
    dir.File("area/" + std::to_string(i) + ".MSG", NameField("A") + "body");
  }
  // Two maps that undo each other, so that each run has every file to do.
  dir.File("forth/NAMEMEND.CFG", "B=A\r\n");
  dir.File("back/NAMEMEND.CFG", "A=B\r\n");
  const std::string area = dir / "area";
  const std::string tally = std::string(" ").append(std::to_string(kFiles)) +
                            " messages adjusted\r\n";

  std::atomic<bool> stop{false};
  std::atomic<int> checks{0};
  std::atomic<int> failedChecks{0};
  std::thread checker([&] {
    while (!stop.load()) {
      const ProgramResult check =
          RunBinary(NAMEMEND_CHECK_BINARY, dir / "forth", {"--json", area});
      if (check.exitCode < 0 || check.exitCode > 1) ++failedChecks;
      ++checks;
    }
  });
  // At least 40 runs, and more until the check has run a few times.
  std::vector<std::string> outputs;
  RepeatUntilEnough(
      40, [&] { return checks.load() > 2; },
      [&](int run) {
        outputs.push_back(
            RunProgram(dir / (run % 2 == 0 ? "forth" : "back"), {area}).output);
        return true;
      });
  stop = true;
  checker.join();
  std::cout << checks.load() << " checks during " << outputs.size()
            << " runs\n";
  EXPECT_GE(outputs.size(), 40U) << "the runs took too long";
  EXPECT_GT(checks.load(), 2) << "the check hardly ran beside the runs";
  EXPECT_EQ(failedChecks.load(), 0);
  for (std::size_t run = 0; run < outputs.size(); ++run) {
    EXPECT_TRUE(outputs[run].ends_with(tally))
        << "run " << run << ": " << outputs[run];
  }
}

}  // namespace
}  // namespace namemend::testing
