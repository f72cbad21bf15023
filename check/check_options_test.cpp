#include "check/check_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/case_name.h"

namespace namemend {
namespace {

using Words = std::vector<std::string>;

TEST(CheckOptions, OptionsThenTheWordsNamemendWouldGet) {
  const CheckOptions options =
      ParseCheckOptions({"--json", "--config", "my.cfg", "mail", "-x", "b"});
  EXPECT_EQ(options.error, "");
  EXPECT_EQ(options.mode, CheckOptions::Mode::Check);
  EXPECT_TRUE(options.json);
  EXPECT_EQ(options.configFile, "my.cfg");
  EXPECT_EQ(options.directoryWords, (Words{"mail", "-x", "b"}));
}

TEST(CheckOptions, DoubleDashEndsOptions) {
  const CheckOptions options =
      ParseCheckOptions({"--config=a.cfg", "--", "--json"});
  EXPECT_EQ(options.error, "");
  EXPECT_FALSE(options.json);
  EXPECT_EQ(options.configFile, "a.cfg");
  EXPECT_EQ(options.directoryWords, (Words{"--json"}));
}

TEST(CheckOptions, SaveAndRestoreTakeTheNamesFile) {
  const CheckOptions save =
      ParseCheckOptions({"--save-names", "n.txt", "mail"});
  EXPECT_EQ(save.mode, CheckOptions::Mode::Save);
  EXPECT_EQ(save.namesFile, "n.txt");
  const CheckOptions restore = ParseCheckOptions({"--restore-names=n.txt"});
  EXPECT_EQ(restore.mode, CheckOptions::Mode::Restore);
  EXPECT_EQ(restore.namesFile, "n.txt");
}

TEST(CheckOptions, HelpAndVersion) {
  EXPECT_EQ(ParseCheckOptions({"--help", "--bogus"}).mode,
            CheckOptions::Mode::Help);
  EXPECT_EQ(ParseCheckOptions({"--version"}).mode, CheckOptions::Mode::Version);
}

class WrongCommandLineTest : public ::testing::TestWithParam<Words> {};

TEST_P(WrongCommandLineTest, IsRefusedWithAReason) {
  EXPECT_NE(ParseCheckOptions(GetParam()).error, "");
}

INSTANTIATE_TEST_SUITE_P(
    Lines, WrongCommandLineTest,
    ::testing::Values(Words{"--bogus", "mail"}, Words{"-j", "mail"},
                      Words{"--config"}, Words{"--save-names", "n.txt"},
                      Words{"--restore-names", "n.txt", "mail"},
                      Words{"--save-names", "a", "--restore-names", "b", "m"},
                      Words{"--json", "--restore-names", "n.txt"}),
    [](const ::testing::TestParamInfo<Words>& info) {
      return CaseName(info.param, info.index);
    });

}  // namespace
}  // namespace namemend
