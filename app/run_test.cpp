/*
 * Runs the whole program against a FakeHost and checks what it leaves behind: output bytes,
 * message files, open handles and the break flag. Each test sets the command tail and files first,
 * since Run does everything in one call. The expected strings spell out every CR LF, so an added
 * or dropped empty line fails a test.
 */
#include "app/run.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/fake_host.h"
#include "testing/name_field.h"

namespace namemend {
namespace {

// ReportTally's empty line comes first; the blank before 0 is the sign place from SinglePrintForm.
const char kTally0[] = "\r\n 0 messages adjusted\r\n";

TEST(Run, NormalRunRewritesAndReportsTheTally) {
  FakeHost host;
  host.commandTail = " msgs";
  host.AddFile("NAMEMEND.CFG", "Joseph=Joe\r\n");
  host.AddFile("MSGS\\1.MSG", NameField("Joe") + "body");
  host.AddFile("MSGS\\2.MSG", NameField("Ann") + "body");
  // Qualified because testing::Test has a member named Run, which a bare call in a test body would
  // find first.
  EXPECT_EQ(namemend::Run(host), 0);
  EXPECT_EQ(host.output,
            "\r\nScanning MSGS\\ ...\r\n\r\n\r\n\r\n 1 messages adjusted\r\n");
  EXPECT_EQ(*host.FileBytes("MSGS\\1.MSG"), NameField("Joseph") + "body");
  EXPECT_EQ(host.OpenHandles(), 0);
}

// The valid first rule must not be applied either: Joe stays as it was. The tally still follows,
// because a rejected map makes LoadNameMap return false, not throw.
TEST(Run, RejectedConfigurationSkipsTheScanAndReportsZero) {
  FakeHost host;
  host.commandTail = " msgs";
  host.AddFile("NAMEMEND.CFG", "Joseph=Joe\r\nno equals sign\r\n");
  host.AddFile("MSGS\\1.MSG", NameField("Joe"));
  EXPECT_EQ(namemend::Run(host), 0);
  EXPECT_EQ(
      host.output,
      std::string("\r\n\aError in config file - aborting.\r\n") + kTally0);
  EXPECT_EQ(*host.FileBytes("MSGS\\1.MSG"), NameField("Joe"));
}

TEST(Run, MissingConfigurationTakesTheTroubleEnding) {
  FakeHost host;
  host.commandTail = " msgs";
  host.AddFile("MSGS\\1.MSG", NameField("Joe"));
  EXPECT_EQ(namemend::Run(host), 0);
  EXPECT_EQ(host.output, "\a\r\nTrouble with NAMEMEND.CFG\r\n");
}

TEST(Run, EmptyTailTakesTheTroubleEndingAfterOneEmptyLine) {
  FakeHost host;
  host.AddFile("NAMEMEND.CFG", "a=b\r\n");
  EXPECT_EQ(namemend::Run(host), 0);
  EXPECT_EQ(host.output, "\r\n\a\r\nTrouble with NAMEMEND.CFG\r\n");
}

TEST(Run, BreakFlagThatWasOnIsOnAgainAfterEveryEnding) {
  struct {
    const char* label;
    bool config;
    std::string tail;
  } const endings[] = {
      {"normal", true, " msgs"},
      {"trouble", false, " msgs"},
      {"empty tail", true, ""},
  };
  for (const auto& ending : endings) {
    FakeHost host;
    host.breakFlag = true;
    host.commandTail = ending.tail;
    if (ending.config) host.AddFile("NAMEMEND.CFG", "a=b\r\n");
    host.AddDirectory("MSGS");
    namemend::Run(host);
    EXPECT_TRUE(host.breakFlag) << ending.label;
    // Stops this test before back() could be called on an empty list.
    ASSERT_GE(host.calls.size(), 2U);
    // Being the last call shows that the flag is put back after all other host work.
    EXPECT_EQ(host.calls.back(), "SetBreakFlag 1") << ending.label;
  }
}

TEST(Run, ConfigurationIsClosedByTheNormalEnd) {
  FakeHost host;
  host.commandTail = " msgs";
  host.AddFile("NAMEMEND.CFG", "a=b\r\n");
  host.AddDirectory("MSGS");
  namemend::Run(host);
  EXPECT_EQ(host.OpenHandles(), 0);
}

}  // namespace
}  // namespace namemend
