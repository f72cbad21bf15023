/*
 * Checks the command line parser by giving it lists of words and looking at the options or the
 * error that come back. Accepted lines have tests of their own, while refused ones are rows of a
 * table that run through one parameterized test and are compared with the full error text. The
 * usage text is checked for its width as well.
 */
#include "check/check_options.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace namemend {
namespace {

using Words = std::vector<std::string>;

// The value "my.cfg" must not turn up among the directory words, and "-x" must, since it stands
// after "--". Words from both sides of "--" end up in one list, in their order.
TEST(CheckOptions, OptionsAnywhereBeforeTheDoubleDash) {
  const CheckOptions options = ParseCheckOptions(
      {"mail", "--json", "--config", "my.cfg", "--", "-x", "b"});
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

// The short and the long form are tried, before and after the option they go with. The flag is
// recorded before the combination is judged, so the refusal in the last line shows in error, not
// in quiet.
TEST(CheckOptions, QuietGoesWithASaveOrARestore) {
  EXPECT_TRUE(ParseCheckOptions({"--restore-names=n.txt", "--quiet"}).quiet);
  EXPECT_TRUE(ParseCheckOptions({"-q", "--save-names", "n.txt", "mail"}).quiet);
  EXPECT_NE(ParseCheckOptions({"--quiet", "mail"}).error, "");
}

// Covers both ways to give a value: as the next word for the save, after '=' for the restore.
TEST(CheckOptions, SaveAndRestoreTakeTheNamesFile) {
  const CheckOptions save =
      ParseCheckOptions({"--save-names", "n.txt", "mail"});
  EXPECT_EQ(save.mode, CheckOptions::Mode::Save);
  EXPECT_EQ(save.namesFile, "n.txt");
  const CheckOptions restore = ParseCheckOptions({"--restore-names=n.txt"});
  EXPECT_EQ(restore.mode, CheckOptions::Mode::Restore);
  EXPECT_EQ(restore.namesFile, "n.txt");
}

TEST(CheckOptions, UsageLinesFitEightyColumns) {
  const std::string usage = CheckUsage();
  std::size_t start = 0;
  // Each line is measured without its newline. Text after the last newline would not be measured,
  // so the usage has to go on ending with one.
  for (std::size_t end = usage.find('\n'); end != std::string::npos;
       start = end + 1, end = usage.find('\n', start)) {
    EXPECT_LE(end - start, 80U) << usage.substr(start, end - start);
  }
}

// The unknown option after "--help" would be an error if the parser read on.
TEST(CheckOptions, HelpAndVersion) {
  EXPECT_EQ(ParseCheckOptions({"--help", "--bogus"}).mode,
            CheckOptions::Mode::Help);
  EXPECT_EQ(ParseCheckOptions({"mail", "-h"}).mode, CheckOptions::Mode::Help);
  EXPECT_EQ(ParseCheckOptions({"--version"}).mode, CheckOptions::Mode::Version);
}

// A lone "-" is no option: it is a directory word for namemend, and the
// options around it still count.
TEST(CheckOptions, LoneDashIsADirectoryWord) {
  const CheckOptions options = ParseCheckOptions({"--json", "-", "mail"});
  EXPECT_EQ(options.error, "");
  EXPECT_TRUE(options.json);
  EXPECT_EQ(options.directoryWords, (Words{"-", "mail"}));
}

// One refused command line. The label names the test and stands for the row in messages; the
// reason is the whole expected error.
struct WrongLine {
  const char* label;
  Words words;
  std::string reason;
};

// GoogleTest finds this overload through the argument's namespace and prints the label instead of
// the bytes of the struct.
void PrintTo(const WrongLine& line, std::ostream* os) { *os << line.label; }

class WrongCommandLineTest : public ::testing::TestWithParam<WrongLine> {};

// Compares for equality, so a change of wording in the parser needs the same change in the table.
TEST_P(WrongCommandLineTest, IsRefusedWithItsReason) {
  EXPECT_EQ(ParseCheckOptions(GetParam().words).error, GetParam().reason);
}

// Some rows hold more words than their label tells, because the parser reports the first broken
// rule: the rows that save to an empty name need "mail", or they would be told that a directory is
// missing.
INSTANTIATE_TEST_SUITE_P(
    Lines, WrongCommandLineTest,
    ::testing::Values(
        WrongLine{"UnknownLongOption",
                  {"--bogus", "mail"},
                  "unknown option --bogus (a directory named like an option "
                  "goes after --)"},
        WrongLine{"UnknownShortOption",
                  {"-j", "mail"},
                  "unknown option -j (a directory named like an option goes "
                  "after --)"},
        WrongLine{"OptionAfterTheDirectory",
                  {"mail", "-x"},
                  "unknown option -x (a directory named like an option goes "
                  "after --)"},
        WrongLine{"UnknownAfterJson",
                  {"mail", "--json", "--bogus"},
                  "unknown option --bogus (a directory named like an option "
                  "goes after --)"},
        WrongLine{
            "ConfigWithoutFile", {"--config"}, "--config needs a file name"},
        WrongLine{"SaveWithoutDirectory",
                  {"--save-names", "n.txt"},
                  "--save-names needs a directory"},
        WrongLine{"RestoreWithDirectory",
                  {"--restore-names", "n.txt", "mail"},
                  "--restore-names takes no directory"},
        WrongLine{"SaveAndRestore",
                  {"--save-names", "a", "--restore-names", "b", "m"},
                  "--save-names and --restore-names do not go together"},
        WrongLine{"RestoreAsJson",
                  {"--json", "--restore-names", "n.txt"},
                  "--json goes with a check only"},
        // An empty names file is refused as such, not left to the save
        // or the restore to fail on.
        WrongLine{"SaveToAnEmptyName",
                  {"--save-names=", "mail"},
                  "the names file needs a name"},
        WrongLine{"SaveToAnEmptyWord",
                  {"--save-names", "", "mail"},
                  "the names file needs a name"},
        WrongLine{"RestoreFromAnEmptyName",
                  {"--restore-names="},
                  "the names file needs a name"},
        WrongLine{"RestoreFromAnEmptyWord",
                  {"--restore-names", ""},
                  "the names file needs a name"}),
    [](const ::testing::TestParamInfo<WrongLine>& info) {
      // GoogleTest takes this as part of the test's name, so labels must be unique and made of
      // letters and digits.
      return std::string(info.param.label);
    });

}  // namespace
}  // namespace namemend
