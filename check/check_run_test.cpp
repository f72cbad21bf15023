#include "check/check_run.h"

#include <gtest/gtest.h>

#include <string>

#include "app/run.h"
#include "testing/fake_host.h"
#include "testing/name_field.h"

namespace namemend {
namespace {

// Two identical fake hosts: one the check runs over, one the real run.
class FakeAreaTest : public ::testing::Test {
 protected:
  void Add(const std::string& path, const std::string& bytes,
           bool read_only = false) {
    checked_.AddFile(path, bytes, read_only);
    real_.AddFile(path, bytes, read_only);
  }
  CheckRun Check() {
    real_.command_tail = " msgs";
    CheckSetting setting;
    setting.system = &checked_.system();
    setting.words = {"msgs"};
    return RunCheck(setting);
  }
  FakeHost checked_;
  FakeHost real_;
};

TEST_F(FakeAreaTest, FileRewrittenTwiceIsPredictedAsTheRunLeavesIt) {
  Add("NAMEMEND.CFG", "First=Joe\r\nSecond=Joe\r\n");
  Add("MSGS\\1.MSG", NameField("Joe") + "body");
  Add("MSGS\\2.MSG", NameField("Ann") + "body");
  const CheckRun run = Check();
  namemend::Run(real_);
  EXPECT_EQ(run.prediction.outcome, Outcome::Adjusted);
  EXPECT_EQ(run.prediction.tally, "2");
  EXPECT_EQ(run.transcript, real_.output);
  ASSERT_EQ(run.changes.size(), 1U);
  EXPECT_EQ(run.changes[0].directory + run.changes[0].name, "MSGS\\1.MSG");
  EXPECT_EQ(run.changes[0].field_before, NameField("Joe"));
  EXPECT_EQ(run.changes[0].writes, 2U);
  EXPECT_EQ(run.changes[0].field_after + "body",
            *real_.FileBytes("MSGS\\1.MSG"));
  EXPECT_EQ(*checked_.FileBytes("MSGS\\1.MSG"), NameField("Joe") + "body");
  EXPECT_EQ(checked_.output, "");
  EXPECT_EQ(checked_.open_handles(), 0);
}

TEST_F(FakeAreaTest, ReversedMapIsWarned) {
  Add("NAMEMEND.CFG", "JBLOGGS=Joe Bloggs\r\n");
  Add("MSGS\\1.MSG", NameField("JBLOGGS"));
  const CheckRun run = Check();
  ASSERT_EQ(run.warnings.size(), 1U);
  EXPECT_EQ(run.warnings[0].code, "reversed-map");
  EXPECT_EQ(ExitStatusOf(run), 1);
}

TEST_F(FakeAreaTest, ReadOnlyFileIsPredictedSkippedAndWarned) {
  Add("NAMEMEND.CFG", "New=Old\r\n");
  Add("MSGS\\1.MSG", NameField("Old"), /*read_only=*/true);
  const CheckRun run = Check();
  EXPECT_TRUE(run.changes.empty());
  ASSERT_EQ(run.warnings.size(), 1U);
  EXPECT_EQ(run.warnings[0].code, "read-only");
  EXPECT_EQ(run.warnings[0].path, "MSGS\\1.MSG");
}

struct StatusCase {
  const char* name;
  std::string config;
  int status;
};

class ExitStatusTest : public FakeAreaTest,
                       public ::testing::WithParamInterface<StatusCase> {};

TEST_P(ExitStatusTest, StatusTellsWorkWarningsAndFailure) {
  Add("NAMEMEND.CFG", GetParam().config);
  Add("MSGS\\1.MSG", NameField("Old"));
  EXPECT_EQ(ExitStatusOf(Check()), GetParam().status);
}

INSTANTIATE_TEST_SUITE_P(
    Maps, ExitStatusTest,
    ::testing::Values(StatusCase{"Clean", "New=Old\r\n", 0},
                      StatusCase{"Warned", "New=Old\r\nA=Old\r\n", 1},
                      StatusCase{"Rejected", "New=Old\r\n\r\n", 2},
                      StatusCase{"Trouble", "New=Old\r\n  ", 2}),
    [](const ::testing::TestParamInfo<StatusCase>& info) {
      return std::string(info.param.name);
    });

TEST_F(FakeAreaTest, MissingConfigIsTroubleAndStatusTwo) {
  Add("MSGS\\1.MSG", NameField("Old"));
  const CheckRun run = Check();
  EXPECT_EQ(run.prediction.outcome, Outcome::Trouble);
  EXPECT_FALSE(run.config_read);
  EXPECT_EQ(ExitStatusOf(run), 2);
}

TEST_F(FakeAreaTest, MapIsNotReviewedAgainstTheAreaWhenItIsRejected) {
  Add("NAMEMEND.CFG", "JBLOGGS=Joe\r\n\r\n");
  Add("MSGS\\1.MSG", NameField("JBLOGGS"));
  const CheckRun run = Check();
  EXPECT_EQ(run.prediction.outcome, Outcome::ConfigRejected);
  ASSERT_EQ(run.warnings.size(), 1U);
  EXPECT_EQ(run.warnings[0].code, "empty-line");
}

}  // namespace
}  // namespace namemend
