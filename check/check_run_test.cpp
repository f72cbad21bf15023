#include "check/check_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "app/run.h"
#include "check/check_report.h"
#include "doslayer/dos_names.h"
#include "doslayer/forwarding_system.h"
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
  CheckRun Check() { return CheckOver(checked_); }
  // The check over one of the two hosts (over real_ after Run(real_): the
  // check a user makes right after a run).
  CheckRun CheckOver(FakeHost& host) {
    real_.commandTail = " msgs";
    CheckSetting setting;
    setting.system = &host.system();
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
  EXPECT_EQ(run.changes[0].fieldBefore, NameField("Joe"));
  EXPECT_EQ(run.changes[0].writes, 2U);
  // Both entries write; the second one's name stays.
  EXPECT_EQ(run.changeLines, std::vector<int>{2});
  EXPECT_EQ(run.changes[0].fieldAfter + "body",
            *real_.FileBytes("MSGS\\1.MSG"));
  EXPECT_EQ(*checked_.FileBytes("MSGS\\1.MSG"), NameField("Joe") + "body");
  EXPECT_EQ(checked_.output, "");
  EXPECT_EQ(checked_.OpenHandles(), 0);
}

// A run that stops at a base name after some rewrites: its entries are not
// judged, and each change still carries the line of the entry that made it.
TEST_F(FakeAreaTest, ChangeBeforeAStoppingNameCarriesItsEntrysLine) {
  Add("NAMEMEND.CFG", "Joe=JOE\r\nAnn=X\r\nJoseph=JOE\r\n");
  Add("MSGS\\1.MSG", NameField("JOE") + "body");
  Add("MSGS\\40000.MSG", NameField("JOE") + "body");
  const CheckRun run = Check();
  ASSERT_EQ(run.prediction.outcome, Outcome::Trouble);
  ASSERT_EQ(run.changes.size(), 1U);
  EXPECT_EQ(run.changeLines, std::vector<int>{3});
}

// The codes, with the lines they concern, of the warnings of a run.
std::vector<std::string> CodesOf(const CheckRun& run) {
  std::vector<std::string> codes;
  for (const CheckWarning& warning : run.warnings) {
    std::string code(CodeWord(warning.code));
    if (warning.facts.line > 0) {
      // Appended apart: GCC 12 at -O3 takes ":" + a temporary for an
      // overlapping copy (-Wrestrict).
      code += ':';
      code += std::to_string(warning.facts.line);
    }
    codes.push_back(std::move(code));
  }
  return codes;
}

const CheckWarning* Find(const CheckRun& run, WarningCode code) {
  for (const CheckWarning& warning : run.warnings) {
    if (warning.code == code) return &warning;
  }
  return nullptr;
}

TEST_F(FakeAreaTest, MessagesWhoseNamesPassThePathLimitAreToldAsSkipped) {
  // NAMEMEND.CFG and "MSGS\123.MSG" fit a limit of 12 bytes; a longer
  // name does not, and the run leaves its file without asking the system.
  checked_.pathLimit = real_.pathLimit = 12;
  Add("NAMEMEND.CFG", "X=Joe\r\n");
  for (const char* name :
       {"MSGS\\1.MSG", "MSGS\\123.MSG", "MSGS\\1234.MSG", "MSGS\\12345.MSG"}) {
    Add(name, NameField("Joe"));
  }
  const CheckRun run = Check();
  namemend::Run(real_);
  EXPECT_EQ(run.transcript, real_.output);
  EXPECT_EQ(run.prediction.tally, "2");
  std::vector<std::string> skipped;
  for (const CheckWarning& warning : run.warnings) {
    if (warning.code != WarningCode::Skipped) continue;
    skipped.push_back(warning.facts.name);
    EXPECT_EQ(warning.facts.count, 3U);
  }
  EXPECT_EQ(skipped, (std::vector<std::string>{"1234.MSG", "12345.MSG"}));
  EXPECT_EQ(ExitStatusOf(run), 1);
  // A save of the area's names would leave them out.
  ASSERT_NE(RefusedName(run), nullptr);
  EXPECT_EQ(*RefusedName(run), run.area.hostDirectory + "1234.MSG");
  checked_.pathLimit = 13;
  const CheckRun shorter = Check();
  ASSERT_NE(RefusedName(shorter), nullptr);
  EXPECT_EQ(*RefusedName(shorter), shorter.area.hostDirectory + "12345.MSG");
  checked_.pathLimit = 14;
  EXPECT_EQ(RefusedName(Check()), nullptr);
}

// Mail software fills a name field with blanks or NULs; namemend writes a
// replacement with NULs. A reversed map is told from one applied already
// by that: blank-filled names are the area's own.
std::string Blanked(const std::string& name) { return NameField(name, ' '); }

struct JudgeCase {
  const char* name;
  std::string config;
  std::vector<std::pair<std::string, std::string>> files;  // name, field
  std::vector<std::string> codes;                          // as CodesOf
  int status;
};

class EntryJudgeTest : public FakeAreaTest,
                       public ::testing::WithParamInterface<JudgeCase> {};

TEST_P(EntryJudgeTest, EntriesAgainstTheNamesOfTheArea) {
  const JudgeCase& c = GetParam();
  Add("NAMEMEND.CFG", c.config);
  for (const auto& [name, field] : c.files) Add("MSGS\\" + name, field + "b");
  const CheckRun run = Check();
  EXPECT_EQ(CodesOf(run), c.codes);
  EXPECT_EQ(ExitStatusOf(run), c.status);
}

INSTANTIATE_TEST_SUITE_P(
    Areas, EntryJudgeTest,
    ::testing::Values(
        JudgeCase{"EveryEntryMatches",
                  "Joe=JOE\r\nAnn=ANN\r\n",
                  {{"1.MSG", NameField("JOE")}, {"2.MSG", Blanked("ANN")}},
                  {},
                  0},
        JudgeCase{"UnmatchedEntryIsANote",
                  "Joe=JOE\r\nAnn=ANN\r\n",
                  {{"1.MSG", NameField("JOE")}},
                  {"unmatched-entry:2"},
                  0},
        JudgeCase{"WholeMapReversedOnAFreshArea",
                  "JBLOGGS=Joe Bloggs\r\nJS=John Smith\r\n",
                  {{"1.MSG", Blanked("JBLOGGS")}, {"2.MSG", Blanked("JS")}},
                  {"reversed-map"},
                  1},
        // Message editors write names with NULs, as namemend does: the
        // area cannot tell a reversed entry from one applied already.
        JudgeCase{"ReplacementHeldAsWrittenIsAppliedOrReversed",
                  "JBLOGGS=Joe Bloggs\r\n",
                  {{"1.MSG", NameField("JBLOGGS")}},
                  {"applied-or-reversed:1", "nothing-to-change"},
                  0},
        JudgeCase{
            "AppliedOrReversedBesideMatchingEntries",
            "JBLOGGS=Joe Bloggs\r\nJS=John Smith\r\n",
            {{"1.MSG", NameField("Joe Bloggs")}, {"2.MSG", NameField("JS")}},
            {"applied-or-reversed:2"},
            0},
        JudgeCase{"OneReversedEntryBesideMatchingOnes",
                  "Joe=JOE\r\nJBLOGGS=Joe Bloggs\r\nNew=Old\r\n",
                  {{"1.MSG", NameField("JOE")},
                   {"2.MSG", Blanked("JBLOGGS")},
                   {"3.MSG", Blanked("JBLOGGS")}},
                  {"reversed-entry:2", "unmatched-entry:3"},
                  1},
        JudgeCase{"BlanksBeforeTheNuls",
                  "Joe Bloggs=JBLOGGS\r\n",
                  {{"1.MSG", NameField("JBLOGGS  ")},
                   {"2.MSG", NameField("JBLOGGS  ")},
                   {"3.MSG", NameField("JBLOGGS")}},
                  {"blank-near-miss:1"},
                  1},
        JudgeCase{"LetterCase",
                  "Joe Bloggs=JBLOGGS\r\n",
                  {{"1.MSG", NameField("jbloggs")}},
                  {"case-near-miss:1"},
                  1},
        JudgeCase{"LetterCaseAndBlanks",
                  "Joe Bloggs=JBLOGGS\r\n",
                  {{"1.MSG", NameField("JBloggs ")}},
                  {"case-near-miss:1"},
                  1},
        // Near misses of one entry come in the order of the names.
        JudgeCase{
            "NearMissesInNameOrder",
            "Joe Bloggs=JBLOGGS\r\n",
            {{"1.MSG", NameField("jbloggs")}, {"2.MSG", NameField("JBLOGGS ")}},
            {"blank-near-miss:1", "case-near-miss:1"},
            1},
        // A match name fills the field exactly: it could match, and
        // matches nothing here.
        JudgeCase{"UnmatchedEntryOfTheFieldsWholeLength",
                  "Joe=" + std::string(36, 'Z') + "\r\n",
                  {{"1.MSG", NameField("ANN")}},
                  {"unmatched-entry:1"},
                  0},
        JudgeCase{
            "NoNearMissForANameAnotherEntryMatches",
            "Sysop=SYSOP\r\nsysop=sysop\r\n",
            {{"1.MSG", NameField("SYSOP")}, {"2.MSG", NameField("sysop")}},
            {"self-map:2"},
            1},
        JudgeCase{"LinesMergedByLfAreNotCalledReversed",
                  "Joe Bloggs=JBLOGGS\nAnn=ANN\n",
                  {{"1.MSG", Blanked("Joe Bloggs")}},
                  {"lf-merge:1"},
                  1}),
    [](const ::testing::TestParamInfo<JudgeCase>& info) {
      return std::string(info.param.name);
    });

TEST_F(FakeAreaTest, NearMissCountsTheFilesAndNamesOneOfThem) {
  Add("NAMEMEND.CFG", "Joe Bloggs=JBLOGGS\r\n");
  Add("MSGS\\1.MSG", NameField("JBLOGGS "));
  Add("MSGS\\2.MSG", NameField("JBLOGGS "));
  Add("MSGS\\3.MSG", NameField("JBLOGGS "));
  Add("MSGS\\4.MSG", Blanked("JBLOGGS "));  // JBLOGGS itself
  const CheckRun run = Check();
  const CheckWarning* near = Find(run, WarningCode::BlankNearMiss);
  ASSERT_NE(near, nullptr);
  EXPECT_EQ(near->facts.count, 3U);
  EXPECT_EQ(near->facts.path, "MSGS\\1.MSG");
  EXPECT_EQ(WarningText(*near, Marks::Ascii),
            "3 messages hold \"JBLOGGS_\" (one is MSGS\\1.MSG), which equals "
            "the match name \"JBLOGGS\" but for blanks before the NULs: names "
            "compare exactly, so namemend leaves them as they are");
}

// A replacement that differs from a match name only in letter case
// ("Sysop" for SYSOP) is no near miss once a run has written it: right
// after a run the check calls nothing wrong. A name in the area that is
// no replacement ("sysop") is one still.
TEST_F(FakeAreaTest, ReplacementsARunWroteAreNoNearMisses) {
  Add("NAMEMEND.CFG",
      "Sysop=SYSOP\r\nMary Jones=MJONES\r\nMary Jones=mary jones\r\n");
  Add("MSGS\\1.MSG", NameField("SYSOP") + "body");
  Add("MSGS\\2.MSG", NameField("MJONES") + "body");
  Add("MSGS\\3.MSG", NameField("mary jones") + "body");
  real_.commandTail = " msgs";
  namemend::Run(real_);
  ASSERT_EQ(real_.FileBytes("MSGS\\1.MSG"), NameField("Sysop") + "body");
  const CheckRun after = CheckOver(real_);
  EXPECT_EQ(ExitStatusOf(after), 0);
  for (const CheckWarning& warning : after.warnings) {
    EXPECT_NE(warning.code, WarningCode::CaseNearMiss)
        << WarningText(warning, Marks::Ascii);
  }
  real_.AddFile("MSGS\\4.MSG", NameField("sysop") + "body");
  const CheckRun mail = CheckOver(real_);
  const CheckWarning* near = Find(mail, WarningCode::CaseNearMiss);
  ASSERT_NE(near, nullptr);
  EXPECT_EQ(near->facts.name, "sysop");
  EXPECT_EQ(ExitStatusOf(mail), 1);
}

// A near miss tells what the names differ in: blanks, letter case, or
// both.
TEST_F(FakeAreaTest, NearMissTellsWhatTheNamesDifferIn) {
  Add("NAMEMEND.CFG", "Joe Bloggs=JBLOGGS\r\n");
  const struct {
    std::string field;
    std::string told;
  } cases[] = {
      {NameField("JBLOGGS "), "but for blanks before the NULs: "},
      {NameField("jbloggs"), "but for letter case: "},
      {NameField("JBloggs "),
       "but for letter case and blanks before the NULs: "},
  };
  for (const auto& c : cases) {
    Add("MSGS\\1.MSG", c.field);
    const CheckRun run = Check();
    ASSERT_EQ(run.warnings.size(), 1U) << c.told;
    const std::string text = WarningText(run.warnings[0], Marks::Ascii);
    EXPECT_NE(text.find(c.told), std::string::npos) << text;
  }
}

// Many workers share the files in no set order: every example a report
// names is the first file in name order, and both reports come out the
// same on every run, however many CPUs the process may use.
TEST_F(FakeAreaTest, ReportsAreTheSameBytesOnEveryRun) {
  Add("NAMEMEND.CFG", "Joe Bloggs=JBLOGGS\r\nJS=John Smith\r\nAnn=ANN\r\n");
  for (int i = 1; i <= 3000; ++i) {
    const std::string field = i % 3 == 0   ? NameField("jbloggs")
                              : i % 3 == 1 ? Blanked("JS")
                                           : NameField("ANN");
    Add("MSGS\\" + std::to_string(i) + ".MSG", field + "body");
  }
  CheckSetting setting;
  setting.system = &checked_.system();
  setting.words = {"msgs"};
  setting.workers = 8;
  const CheckRun first = RunCheck(setting);
  const CheckWarning* near = Find(first, WarningCode::CaseNearMiss);
  ASSERT_NE(near, nullptr);
  EXPECT_EQ(near->facts.path, "MSGS\\1002.MSG");
  const CheckWarning* reversed = Find(first, WarningCode::ReversedEntry);
  ASSERT_NE(reversed, nullptr);
  EXPECT_EQ(reversed->facts.path, "MSGS\\1.MSG");
  const std::string text = TextReport(first);
  const std::string json = JsonReport(first);
  for (const unsigned cpus : {1U, 2U, 16U, 0U, 1U}) {
    checked_.usableCpus = cpus;
    const CheckRun run = RunCheck(setting);
    // Compared whole, not shown: a report of 3,000 files is long.
    ASSERT_TRUE(TextReport(run) == text) << "text report, " << cpus << " cpus";
    ASSERT_TRUE(JsonReport(run) == json) << "JSON report, " << cpus << " cpus";
  }
}

TEST_F(FakeAreaTest, CheckRightAfterARunHasNothingLeftToChange) {
  Add("NAMEMEND.CFG", "Joe Bloggs=JBLOGGS\r\nJohn Smith=JS\r\n");
  Add("MSGS\\1.MSG", Blanked("JBLOGGS") + "body");
  Add("MSGS\\2.MSG", Blanked("JS") + "body");
  Add("MSGS\\3.MSG", Blanked("JS") + "body");
  Add("MSGS\\4.MSG", Blanked("Nobody") + "body");
  ASSERT_EQ(ExitStatusOf(Check()), 0);
  namemend::Run(real_);
  ASSERT_EQ(*real_.FileBytes("MSGS\\2.MSG"), NameField("John Smith") + "body");

  const CheckRun after = CheckOver(real_);
  EXPECT_TRUE(after.changes.empty());
  EXPECT_EQ(CodesOf(after), (std::vector<std::string>{"applied-or-reversed:1",
                                                      "applied-or-reversed:2",
                                                      "nothing-to-change"}));
  EXPECT_EQ(after.warnings[1].facts.count, 2U);
  EXPECT_EQ(after.warnings[1].facts.path, "MSGS\\2.MSG");
  EXPECT_EQ(after.warnings[2].facts.count, 3U);
  EXPECT_EQ(ExitStatusOf(after), 0);
}

TEST_F(FakeAreaTest, RunThatStillChangesSomethingIsNotCalledDone) {
  // B=A and C=B: the first run turns A into B, a second turns B into C.
  Add("NAMEMEND.CFG", "B=A\r\nC=B\r\n");
  Add("MSGS\\1.MSG", Blanked("A"));
  namemend::Run(real_);
  const CheckRun after = CheckOver(real_);
  EXPECT_EQ(after.changes.size(), 1U);
  EXPECT_EQ(Find(after, WarningCode::NothingToChange), nullptr);
  EXPECT_EQ(Find(after, WarningCode::ReversedEntry), nullptr);
}

TEST_F(FakeAreaTest, ReadOnlyFileIsPredictedSkippedAndWarned) {
  Add("NAMEMEND.CFG", "New=Old\r\n");
  Add("MSGS\\1.MSG", NameField("Old"), /*read_only=*/true);
  const CheckRun run = Check();
  EXPECT_TRUE(run.changes.empty());
  // The run never reads the file, so the entry matches nothing it reads.
  EXPECT_EQ(CodesOf(run),
            (std::vector<std::string>{"unmatched-entry:1", "read-only"}));
  EXPECT_EQ(run.warnings[1].facts.path, "MSGS\\1.MSG");
  EXPECT_EQ(ExitStatusOf(run), 1);
}

// Counts the listings of the directories named MSGS.
class ListingCount : public ForwardingSystem {
 public:
  using ForwardingSystem::ForwardingSystem;
  SystemOpen OpenDirectory(const DosPath& path) override {
    SystemOpen opened = ForwardingSystem::OpenDirectory(path);
    if (opened.error == 0 && !path.components.empty() &&
        EqualsIgnoringAsciiCase(path.components.back(), "MSGS")) {
      area_.push_back(opened.handle);
    }
    return opened;
  }
  std::uint16_t ListDirectory(
      SystemHandle directory,
      const std::function<void(const ListedEntry&)>& visit) override {
    if (std::find(area_.begin(), area_.end(), directory) != area_.end()) {
      ++areaListings;
    }
    return ForwardingSystem::ListDirectory(directory, visit);
  }
  int areaListings = 0;

 private:
  std::vector<SystemHandle> area_;
};

// The area review reads the run's own listing: the area is listed once,
// and what only the listing shows is still told.
TEST_F(FakeAreaTest, AreaIsListedOnceAndReviewedFromTheRunsListing) {
  Add("NAMEMEND.CFG", "New=Old\r\n");
  Add("MSGS\\1.MSG", NameField("Old"));
  Add("MSGS\\LONGNAME1.MSG", NameField("Old"));
  checked_.AddDirectory("MSGS\\2.MSG");
  ListingCount counted(checked_.system());
  CheckSetting setting;
  setting.system = &counted;
  setting.words = {"msgs"};
  const CheckRun run = RunCheck(setting);
  EXPECT_EQ(counted.areaListings, 1);
  EXPECT_EQ(CodesOf(run),
            (std::vector<std::string>{"not-regular", "invisible-name"}));
  EXPECT_EQ(run.area.messageFiles, std::vector<std::string>{"1.MSG"});
  EXPECT_EQ(run.changes.size(), 1U);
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

// The four maps share a valid first entry, so the status turns on what follows it: nothing, a
// second entry for the same match name, an empty line, or two spaces without a line end.
INSTANTIATE_TEST_SUITE_P(
    Maps, ExitStatusTest,
    ::testing::Values(StatusCase{"Clean", "New=Old\r\n", 0},
                      StatusCase{"Warned", "New=Old\r\nA=Old\r\n", 1},
                      StatusCase{"Rejected", "New=Old\r\n\r\n", 2},
                      StatusCase{"Trouble", "New=Old\r\n  ", 2}),
    [](const ::testing::TestParamInfo<StatusCase>& info) {
      // GoogleTest makes this part of the test's name, so each name must be unique and made of
      // letters, digits or underscores.
      return std::string(info.param.name);
    });

TEST_F(FakeAreaTest, MissingConfigIsTroubleAndStatusTwo) {
  Add("MSGS\\1.MSG", NameField("Old"));
  const CheckRun run = Check();
  EXPECT_EQ(run.prediction.outcome, Outcome::Trouble);
  EXPECT_FALSE(run.configRead);
  EXPECT_EQ(ExitStatusOf(run), 2);
}

TEST_F(FakeAreaTest, MapIsNotReviewedAgainstTheAreaWhenItIsRejected) {
  Add("NAMEMEND.CFG", "JBLOGGS=Joe\r\n\r\n");
  Add("MSGS\\1.MSG", NameField("JBLOGGS"));
  const CheckRun run = Check();
  EXPECT_EQ(run.prediction.outcome, Outcome::ConfigRejected);
  ASSERT_EQ(run.warnings.size(), 1U);
  EXPECT_EQ(CodeWord(run.warnings[0].code), "empty-line");
}

struct MemoryFailureCase {
  const char* name;
  int failingRead;  // the field read (counted from 1) that runs out; 0: all
  bool ranOut;      // the check made again ran out too
};

class MemoryFailureTest
    : public FakeAreaTest,
      public ::testing::WithParamInterface<MemoryFailureCase> {};

// Memory that runs out as the run reads a field (which the run catches:
// the trouble ending) would change the prediction without a word: the
// check is made again and predicts what a run with room does, or, where
// memory runs out again, says so with status 2. Nothing is left open.
TEST_P(MemoryFailureTest, CheckIsMadeAgainOrSaysMemoryRanOut) {
  const MemoryFailureCase& c = GetParam();
  Add("NAMEMEND.CFG", "New=Old\r\n");
  for (int i = 1; i <= 4; ++i) {
    Add("MSGS\\" + std::to_string(i) + ".MSG", NameField("Old") + "body");
  }
  const CheckRun roomy = Check();
  ASSERT_EQ(roomy.prediction.tally, "4");
  int reads = 0;
  int restarts = 0;
  CheckSetting setting;
  setting.system = &checked_.system();
  setting.words = {"msgs"};
  setting.restarted = [&] { ++restarts; };
  setting.fieldRead = [&](const SeenField&) {
    ++reads;
    if (c.failingRead == 0 || reads == c.failingRead) {
      // What operator new does when the system gives no memory.
      const std::new_handler out_of_memory = std::get_new_handler();
      if (out_of_memory == nullptr) throw std::bad_alloc();
      out_of_memory();
    }
  };
  const CheckRun run = RunCheck(setting);
  EXPECT_EQ(restarts, 1);
  EXPECT_EQ(run.memoryRanOut, c.ranOut);
  if (c.ranOut) {
    EXPECT_EQ(ExitStatusOf(run), 2);
  } else {
    EXPECT_EQ(run.transcript, roomy.transcript);
    EXPECT_EQ(run.changes.size(), roomy.changes.size());
    EXPECT_EQ(ExitStatusOf(run), ExitStatusOf(roomy));
  }
  EXPECT_EQ(checked_.OpenHandles(), 0);
  EXPECT_EQ(*checked_.FileBytes("MSGS\\1.MSG"), NameField("Old") + "body");
}

INSTANTIATE_TEST_SUITE_P(
    Reads, MemoryFailureTest,
    ::testing::Values(MemoryFailureCase{"First", 1, false},
                      MemoryFailureCase{"Third", 3, false},
                      MemoryFailureCase{"Every", 0, true}),
    [](const ::testing::TestParamInfo<MemoryFailureCase>& info) {
      return std::string(info.param.name);
    });

}  // namespace
}  // namespace namemend
