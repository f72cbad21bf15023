/*
 * Checks the version gate and the break flag handling at start-up. Versions that are refused go
 * through Run, to show that the whole program stops before it opens a file; the accepted one calls
 * StartUp directly, because Run would put the flag back before returning.
 */
#include "app/startup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/run.h"
#include "testing/fake_host.h"

namespace namemend {
namespace {

// Matches by prefix because recorded calls carry their arguments, as in "SetBreakFlag 1".
bool Called(const FakeHost& host, const std::string& prefix) {
  return std::any_of(
      host.calls.begin(), host.calls.end(),
      [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
}

TEST(StartUp, BelowDosTwoEndsAtOnceAndPrintsNothing) {
  for (const DosVersion version : {DosVersion{1, 0}, DosVersion{1, 99}}) {
    FakeHost host;
    host.version = version;
    host.AddFile("NAMEMEND.CFG", "a=b\r\n");
    EXPECT_EQ(namemend::Run(host), 0);
    EXPECT_EQ(host.output, "");
    EXPECT_FALSE(Called(host, "GetBreakFlag"));
    EXPECT_FALSE(Called(host, "SetBreakFlag"));
    EXPECT_FALSE(Called(host, "Open"));
  }
}

TEST(StartUp, BelowTwoTenRefusesThroughDirectConsoleOutput) {
  // The minor version compares as a whole number, so 2.9 lies below 2.10.
  for (const DosVersion version : {DosVersion{2, 0}, DosVersion{2, 9}}) {
    FakeHost host;
    host.version = version;
    host.breakFlag = true;
    host.AddFile("NAMEMEND.CFG", "a=b\r\n");
    EXPECT_EQ(namemend::Run(host), 0);
    EXPECT_EQ(host.output, "\r\nRequires DOS 2.10 or later\r\n");
    const auto direct = std::count_if(
        host.calls.begin(), host.calls.end(), [](const std::string& c) {
          return c.rfind("DirectConsoleOutput", 0) == 0;
        });
    // One direct call for each of the 30 bytes, so none of the text came through Write.
    EXPECT_EQ(direct, static_cast<long>(host.output.size()));
    EXPECT_FALSE(Called(host, "GetBreakFlag"));
    EXPECT_FALSE(Called(host, "SetBreakFlag"));
    EXPECT_FALSE(Called(host, "Open"));
    EXPECT_TRUE(host.breakFlag);
  }
}

TEST(StartUp, TwoTenProceedsWithBreakCheckingSwitchedOff) {
  FakeHost host;
  host.version = DosVersion{2, 10};
  host.breakFlag = true;
  RunContext context(host);
  const StartUpResult result = StartUp(context);
  EXPECT_TRUE(result.proceed);
  EXPECT_TRUE(result.savedBreakFlag);
  EXPECT_FALSE(host.breakFlag);
}

}  // namespace
}  // namespace namemend
