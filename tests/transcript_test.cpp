// The whole program, run on real temporary directories with standard
// output redirected to a file: the exact transcript bytes and the exact
// bytes of every message file afterwards.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "testing/name_field.h"
#include "testing/scratch_directory.h"
#include "tests/program_test_support.h"

namespace namemend::testing {
namespace {

// The whole content of a message file: its name field, then the body. Tests build files with it
// and also compare against it, so a rewrite that touched any byte past the name field would fail
// the comparison.
std::string Named(const std::string& name, const std::string& body = "") {
  return NameField(name) + body;
}

// Starts with its own line end, so a tally after a scan reads Header, one more "\r\n", then this.
const std::string kTallyOne = "\r\n 1 messages adjusted\r\n";
const std::string kTallyZero = "\r\n 0 messages adjusted\r\n";
// The bell comes before the line end, so a run that fails during the scan gives Header directly
// followed by this, with no tally.
const std::string kTrouble = "\a\r\nTrouble with NAMEMEND.CFG\r\n";

// Changes ASCII a to z only and leaves every other byte alone; works on its own copy of the text.
std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// Takes the directory exactly as the program shows it, in upper case and with the closing
// backslash.
std::string Header(const std::string& directory) {
  return "\r\nScanning " + directory + " ...\r\n\r\n";
}

class ProgramTest : public ::testing::Test {
 protected:
  // Expects exit code 0 and silent standard error for every run, including those that end in
  // trouble: failures are told only by the transcript. The checks do not stop the test, so the
  // output is still compared afterwards.
  ProgramResult RunIn(const std::vector<std::string>& arguments) {
    ProgramResult result = RunProgram(dir_.root(), arguments);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.errors, "");
    return result;
  }
  // Made anew for each test, since GoogleTest builds a fresh fixture object every time.
  ScratchDirectory dir_;
};

TEST_F(ProgramTest, NormalRunRewritesMatchingNamesAndPrintsTheTally) {
  // Quotes around the second entry let its replacement hold a comma; they are not written to the
  // file.
  dir_.File("NAMEMEND.CFG", "Joe Bloggs=JBLOGGS\r\n\"Smith, John=JS\"\r\n");
  dir_.File("msgs/1.MSG", Named("JBLOGGS", "Hello there\r\n"));
  dir_.File("msgs/2.MSG", Named("Someone", "Hi\r\n"));
  dir_.File("msgs/3.MSG", Named("JS", "Body\r\n"));
  const ProgramResult result = RunIn({"msgs"});
  EXPECT_EQ(result.output,
            Header("MSGS\\") + "\r\n\r\n 2 messages adjusted\r\n");
  EXPECT_EQ(dir_.Read("msgs/1.MSG"), Named("Joe Bloggs", "Hello there\r\n"));
  EXPECT_EQ(dir_.Read("msgs/2.MSG"), Named("Someone", "Hi\r\n"));
  EXPECT_EQ(dir_.Read("msgs/3.MSG"), Named("Smith, John", "Body\r\n"));
}

TEST_F(ProgramTest, SearchFindingFilesButNoMatchStillPrintsOutcomeA) {
  dir_.File("NAMEMEND.CFG", "A=B\r\n");
  dir_.File("msgs/1.MSG", Named("Nobody"));
  const ProgramResult result = RunIn({"msgs"});
  EXPECT_EQ(result.output, Header("MSGS\\") + "\r\n" + kTallyZero);
}

// NOTES.TXT shows that only message files count: a directory holding other files still gives the
// notice.
TEST_F(ProgramTest, EmptyDirectoryGivesTheNoFilesNotice) {
  dir_.File("NAMEMEND.CFG", "A=B\r\n");
  dir_.Directory("msgs");
  dir_.File("msgs/NOTES.TXT", "not a message");
  const ProgramResult result = RunIn({"msgs"});
  EXPECT_EQ(result.output, Header("MSGS\\") +
                               "\r\n\a             ** No Files **\r\n\r\n" +
                               kTallyZero);
}

TEST_F(ProgramTest, MissingScanDirectoryGivesTheNoFilesNotice) {
  dir_.File("NAMEMEND.CFG", "A=B\r\n");
  const ProgramResult result = RunIn({"nowhere"});
  EXPECT_EQ(result.output, Header("NOWHERE\\") +
                               "\r\n\a             ** No Files **\r\n\r\n" +
                               kTallyZero);
}

// The first entry is valid and would match 1.MSG, yet one bad line rejects the whole map. No
// "Scanning" header appears, but the zero tally does.
TEST_F(ProgramTest, EntryWithoutEqualsSignRejectsTheFileAndTouchesNothing) {
  dir_.File("NAMEMEND.CFG", "X=JBLOGGS\r\nno equals sign here\r\n");
  dir_.File("msgs/1.MSG", Named("JBLOGGS"));
  const ProgramResult result = RunIn({"msgs"});
  EXPECT_EQ(result.output,
            "\r\n\aError in config file - aborting.\r\n" + kTallyZero);
  EXPECT_EQ(dir_.Read("msgs/1.MSG"), Named("JBLOGGS"));
}

TEST_F(ProgramTest, MissingConfigurationIsTrouble) {
  dir_.File("msgs/1.MSG", Named("JBLOGGS"));
  const ProgramResult result = RunIn({"msgs"});
  EXPECT_EQ(result.output, kTrouble);
}

// The blanks after the last line end give trouble, not the "Error in config file" message, and no
// tally.
TEST_F(ProgramTest, ConfigurationEndingInBlanksIsTroubleBeforeAnythingElse) {
  dir_.File("NAMEMEND.CFG", "X=JBLOGGS\r\n   ");
  dir_.File("msgs/1.MSG", Named("JBLOGGS"));
  const ProgramResult result = RunIn({"msgs"});
  EXPECT_EQ(result.output, kTrouble);
  EXPECT_EQ(dir_.Read("msgs/1.MSG"), Named("JBLOGGS"));
}

TEST_F(ProgramTest, ConfigurationFoundWhateverItsLetterCase) {
  dir_.File("namemend.cfg", "X=JBLOGGS\r\n");
  dir_.File("msgs/1.MSG", Named("JBLOGGS"));
  const ProgramResult result = RunIn({"msgs"});
  EXPECT_EQ(result.output, Header("MSGS\\") + "\r\n" + kTallyOne);
  EXPECT_EQ(dir_.Read("msgs/1.MSG"), Named("X"));
}

// Were the mark taken as part of the first entry, its three bytes would land in the name field
// before "Joe Bloggs".
TEST_F(ProgramTest, ByteOrderMarkOfTheConfigurationIsNeverWritten) {
  dir_.File("NAMEMEND.CFG", "\xEF\xBB\xBFJoe Bloggs=JBLOGGS\r\n");
  dir_.File("msgs/1.MSG", Named("JBLOGGS", "Body\r\n"));
  const ProgramResult result = RunIn({"msgs"});
  EXPECT_EQ(result.output, Header("MSGS\\") + "\r\n" + kTallyOne);
  EXPECT_EQ(dir_.Read("msgs/1.MSG"), Named("Joe Bloggs", "Body\r\n"));
}

// The configuration is valid, so the trouble comes from the missing argument alone; the empty line
// before it sets this apart from a missing configuration.
TEST_F(ProgramTest, NoArgumentsIsTroubleAfterOneEmptyLine) {
  dir_.File("NAMEMEND.CFG", "X=JBLOGGS\r\n");
  const ProgramResult result = RunIn({});
  EXPECT_EQ(result.output, "\r\n" + kTrouble);
}

TEST_F(ProgramTest, BlankArgumentIsTroubleAfterOneEmptyLine) {
  dir_.File("NAMEMEND.CFG", "X=JBLOGGS\r\n");
  const ProgramResult result = RunIn({"   "});
  EXPECT_EQ(result.output, "\r\n" + kTrouble);
}

// Files are taken in byte order of their names, not by number: 1.MSG, 40000.MSG, 5.MSG, as '4'
// sorts before '5'. The run stops at 40000, so 5.MSG keeps its old name while 1.MSG stays
// rewritten.
TEST_F(ProgramTest, UnreadableMessageNumberEndsTheRunKeepingEarlierRewrites) {
  dir_.File("NAMEMEND.CFG", "X=JBLOGGS\r\n");
  dir_.File("msgs/1.MSG", Named("JBLOGGS"));
  dir_.File("msgs/40000.MSG", Named("JBLOGGS"));
  dir_.File("msgs/5.MSG", Named("JBLOGGS"));
  const ProgramResult result = RunIn({"msgs"});
  EXPECT_EQ(result.output, Header("MSGS\\") + kTrouble);
  EXPECT_EQ(dir_.Read("msgs/1.MSG"), Named("X"));
  EXPECT_EQ(dir_.Read("msgs/40000.MSG"), Named("JBLOGGS"));
  EXPECT_EQ(dir_.Read("msgs/5.MSG"), Named("JBLOGGS"));
}

TEST_F(ProgramTest, NamesThatAreNoMessageNumberAreFoundButNeverRewritten) {
  // An empty file matches this entry too, so only the file name decides which of the three is
  // rewritten.
  dir_.File("NAMEMEND.CFG", "X=\r\n");  // the empty name: matches blanks
  dir_.File("msgs/README.MSG", "");
  dir_.File("msgs/0.MSG", "");
  dir_.File("msgs/007.MSG", "");
  const ProgramResult result = RunIn({"msgs"});
  EXPECT_EQ(result.output, Header("MSGS\\") + "\r\n" + kTallyOne);
  EXPECT_EQ(dir_.Read("msgs/README.MSG"), "");
  EXPECT_EQ(dir_.Read("msgs/0.MSG"), "");
  // Leading zeros still make a message number. The empty file grows to a full name field.
  EXPECT_EQ(dir_.Read("msgs/007.MSG"), Named("X"));
}

// Arguments are joined with one blank, either slash separates, doubled slashes are accepted and
// letter case is ignored. The header keeps the separators as typed and adds a backslash unless one
// already ends the name: "words\" gains none, "words/" becomes "WORDS/\".
TEST_F(ProgramTest, TailFormsNameTheSameHostDirectory) {
  dir_.File("NAMEMEND.CFG", "X=JBLOGGS\r\n");
  dir_.File("mail.old/Two Words/12.MSG", Named("JBLOGGS"));
  struct {
    std::vector<std::string> arguments;
    std::string shown;
  } const forms[] = {
      {{"mail.old/two", "words"}, "MAIL.OLD/TWO WORDS\\"},
      {{"MAIL.OLD\\TWO", "WORDS\\"}, "MAIL.OLD\\TWO WORDS\\"},
      {{"mail.old//two", "words/"}, "MAIL.OLD//TWO WORDS/\\"},
      {{"c:" + dir_.root() + "/mail.old/two", "words"},
       "C:" + Upper(dir_.root()) + "/MAIL.OLD/TWO WORDS\\"},
  };
  for (const auto& form : forms) {
    // Puts the old name back before each form; after the first run the file holds X, and the next
    // would tally 0.
    dir_.File("mail.old/Two Words/12.MSG", Named("JBLOGGS"));
    const ProgramResult result = RunIn(form.arguments);
    EXPECT_EQ(result.output, Header(form.shown) + "\r\n" + kTallyOne)
        << form.shown;
    EXPECT_EQ(dir_.Read("mail.old/Two Words/12.MSG"), Named("X")) << form.shown;
  }
}

// The file still counts as found, so there is no "No Files" notice, but the tally counts rewrites
// only and stays 0.
TEST_F(ProgramTest, ReadOnlyMessageFileIsSkippedButCounted) {
  dir_.File("NAMEMEND.CFG", "X=JBLOGGS\r\n");
  dir_.File("msgs/1.MSG", Named("JBLOGGS"));
  // Must succeed before the run, or the file would be an ordinary match and be rewritten.
  ASSERT_EQ(chmod((dir_ / "msgs/1.MSG").c_str(), 0444), 0);
  const ProgramResult result = RunIn({"msgs"});
  EXPECT_EQ(result.output, Header("MSGS\\") + "\r\n" + kTallyZero);
  EXPECT_EQ(dir_.Read("msgs/1.MSG"), Named("JBLOGGS"));
}

}  // namespace
}  // namespace namemend::testing
