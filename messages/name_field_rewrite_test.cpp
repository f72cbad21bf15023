#include "messages/name_field_rewrite.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/system_host.h"
#include "testing/fake_host.h"
#include "testing/name_field.h"
#include "testing/racing_host.h"
#include "testing/scratch_directory.h"

namespace namemend {
namespace {

using std::string_literals::operator""s;

// An entry of a case's map: the replacement as written in NAMEMEND.CFG.
struct Rule {
  std::string replacement;
  std::string match;
};

Rule Entry(const std::string& replacement, const std::string& match) {
  return Rule{replacement, match};
}

// Follows the name field directly, so a write that starts at the wrong place or runs too long
// shows up as a changed body.
const std::string kBody = "\x01\x02 body of the message, never touched\r\n"s;

struct RewriteCase {
  const char* label;
  std::string before;  // the whole file
  std::vector<Rule> entries;
  std::string after;  // the whole file after the rewrite
  float adjusted;     // name-field writes counted
};

// GoogleTest calls this for the test parameter; the label is easier to read than a dump of the
// struct.
void PrintTo(const RewriteCase& c, std::ostream* os) { *os << c.label; }

// The compared name is trimmed first and cut at the NUL second. In "ABC  " followed by NULs the
// blanks are not at the end, so they stay and "ABC" does not match. An empty file leaves 36 blanks
// in the buffer, which trim to the empty name, and the write then makes the file 36 bytes long.
// Matches are looked up once per file: after A becomes B, the entry for B is not tried, while two
// entries for the same name both write and count 2.
std::vector<RewriteCase> RewriteCases() {
  return {
      {"NulPaddedNameMatches",
       NameField("ABC", '\0') + kBody,
       {Entry("Alice Brown", "ABC")},
       NameField("Alice Brown", '\0') + kBody,
       1},
      {"LeadingAndTrailingBlanksAreTrimmed",
       "  ABC" + std::string(31, ' '),
       {Entry("X", "ABC")},
       NameField("X", '\0'),
       1},
      {"BlanksBeforeTheNulStayInTheName",
       "ABC  " + std::string(31, '\0'),
       {Entry("X", "ABC")},
       "ABC  " + std::string(31, '\0'),
       0},
      {"BlanksBeforeTheNulMatchAMatchNameWithThem",
       "ABC  " + std::string(31, '\0'),
       {Entry("X", "ABC  ")},
       NameField("X", '\0'),
       1},
      {"FirstByteNulIsTheEmptyName",
       "\0XYZ"s + std::string(32, 'Q'),
       {Entry("N", "XYZ"), Entry("E", "")},
       NameField("E", '\0'),
       1},
      {"AllBlanksIsTheEmptyName",
       std::string(36, ' ') + kBody,
       {Entry("E", "")},
       NameField("E", '\0') + kBody,
       1},
      {"ThirtySixLettersWithoutNul",
       std::string(36, 'Z') + kBody,
       {Entry("Y", std::string(36, 'Z'))},
       NameField("Y", '\0') + kBody,
       1},
      {"LetterCaseCounts",
       NameField("abc", '\0'),
       {Entry("X", "ABC")},
       NameField("abc", '\0'),
       0},
      {"EmptyFileWithEmptyMatchGrowsTo36Bytes",
       "",
       {Entry("Sysop", "")},
       NameField("Sysop", '\0'),
       1},
      {"ShortFileIsReadAsFarAsItGoes",
       "ABC",
       {Entry("Longer Name", "ABC")},
       NameField("Longer Name", '\0'),
       1},
      {"SameMatchNameTwiceWritesTwiceLastWins",
       NameField("JS", '\0') + kBody,
       {Entry("First", "JS"), Entry("Second", "JS")},
       NameField("Second", '\0') + kBody,
       2},
      {"ChainIsNotFollowedWithinOneRun",
       NameField("A", '\0'),
       {Entry("B", "A"), Entry("C", "B")},
       NameField("B", '\0'),
       1},
      {"EqualRewriteIsStillCounted",
       NameField("Same", '\0'),
       {Entry("Same", "Same")},
       NameField("Same", '\0'),
       1},
      {"EmptyMapTouchesNothing",
       NameField("ABC", '\0') + kBody,
       {},
       NameField("ABC", '\0') + kBody,
       0},
      {"LongReplacementWritesOnlyTheNameField",
       NameField("ABC", '\0') + kBody,
       {Entry(std::string(40, 'R'), "ABC")},
       std::string(36, 'R') + kBody,
       1},
  };
}

// Empty because the suite needs only the parameter; each test builds its own host.
class RewriteOnFakeHost : public ::testing::TestWithParam<RewriteCase> {};

TEST_P(RewriteOnFakeHost, RewritesTheNameFieldOnly) {
  const RewriteCase& c = GetParam();
  FakeHost host;
  host.AddFile("MSGS\\1.MSG", c.before);
  RunContext context(host);
  NameMap nameMap;
  for (const Rule& e : c.entries) nameMap.Append(e.replacement, e.match);
  ProcessMessage(context, nameMap, "MSGS\\1.MSG");
  EXPECT_EQ(*host.FileBytes("MSGS\\1.MSG"), c.after);
  EXPECT_EQ(context.adjustedCount, c.adjusted);
  EXPECT_EQ(host.OpenHandles(), 0);
}

// A separate suite, since the fake's handle count and call log have no counterpart here; only
// bytes and count are compared.
class RewriteOnRealFiles : public ::testing::TestWithParam<RewriteCase> {};

TEST_P(RewriteOnRealFiles, RewritesTheNameFieldOnly) {
  const RewriteCase& c = GetParam();
  ScratchDirectory dir;
  dir.File("1.MSG", c.before);
  const auto host = MakeSystemHost({});
  RunContext context(*host);
  NameMap nameMap;
  for (const Rule& e : c.entries) nameMap.Append(e.replacement, e.match);
  ProcessMessage(context, nameMap, dir / "1.MSG");
  EXPECT_EQ(dir.Read("1.MSG"), c.after);
  EXPECT_EQ(context.adjustedCount, c.adjusted);
}

std::string CaseName(const ::testing::TestParamInfo<RewriteCase>& info) {
  return info.param.label;
}

// RewriteCases is called once for each suite, so a new row is tested on both hosts without further
// changes.
INSTANTIATE_TEST_SUITE_P(NameField, RewriteOnFakeHost,
                         ::testing::ValuesIn(RewriteCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(NameField, RewriteOnRealFiles,
                         ::testing::ValuesIn(RewriteCases()), CaseName);

TEST(ProcessMessage, ReadOnlyMessageFileIsNeitherReadNorWritten) {
  FakeHost host;
  host.AddFile("1.MSG", NameField("ABC", '\0'), /*readOnly=*/true);
  RunContext context(host);
  NameMap nameMap;
  nameMap.Append("X", "ABC");
  ProcessMessage(context, nameMap, "1.MSG");
  EXPECT_EQ(*host.FileBytes("1.MSG"), NameField("ABC", '\0'));
  EXPECT_EQ(context.adjustedCount, 0);
  for (const std::string& call : host.calls) {
    EXPECT_NE(call.rfind("Read", 0), 0U) << call;
    EXPECT_NE(call.rfind("Write", 0), 0U) << call;
  }
}

TEST(ProcessMessage, ReadOnlyRealFileIsLeftAloneEvenForRoot) {
  ScratchDirectory dir;
  dir.File("1.MSG", NameField("ABC", '\0') + kBody, 0444);
  const auto host = MakeSystemHost({});
  RunContext context(*host);
  NameMap nameMap;
  nameMap.Append("X", "ABC");
  ProcessMessage(context, nameMap, dir / "1.MSG");
  EXPECT_EQ(dir.Read("1.MSG"), NameField("ABC", '\0') + kBody);
  EXPECT_EQ(context.adjustedCount, 0);
}

TEST(ProcessMessage, MissingFileIsSkipped) {
  FakeHost host;
  RunContext context(host);
  NameMap nameMap;
  nameMap.Append("X", "");
  ProcessMessage(context, nameMap, "GONE.MSG");
  EXPECT_EQ(context.adjustedCount, 0);
  EXPECT_FALSE(host.FileBytes("GONE.MSG").has_value());
}

// A host fault during one rewrite: nothing that failed is counted, and no
// byte outside what the host actually took changes.
struct HostFaultCase {
  const char* label;
  // A plain function pointer is enough because the lambdas in the table capture nothing.
  void (*inject)(FakeHost&);
  std::string match;  // the entry's matchName ("" matches a blank buffer)
  std::string after;  // the whole file afterwards
};

TEST(ProcessMessage, HostFaultsAreNeverCountedAndNeverReachTheBody) {
  const std::string before = NameField("ABC", '\0') + kBody;
  const HostFaultCase cases[] = {
      {"refused write leaves the file",
       [](FakeHost& h) { h.writeError = dos_error::kAccessDenied; }, "ABC",
       before},
      {"write cut short changes only the bytes taken",
       [](FakeHost& h) { h.writeLimit = 2; }, "ABC",
       "X\0C"s + before.substr(3)},
      // After the read the position is at byte 36: a write there would
      // land in the body.
      {"failed move to the start writes nothing",
       [](FakeHost& h) { h.seekError = dos_error::kAccessDenied; }, "ABC",
       before},
      // The move before the read under the lock works; the one before
      // the write fails.
      {"failed move to the start for the write writes nothing",
       [](FakeHost& h) {
         h.seekError = dos_error::kAccessDenied;
         h.seeksBeforeError = 1;
       },
       "ABC", before},
      // The 36 blanks of an unread field would match the empty name.
      {"failed read writes nothing",
       [](FakeHost& h) { h.readError = dos_error::kAccessDenied; }, "", before},
  };
  for (const HostFaultCase& c : cases) {
    FakeHost host;
    host.AddFile("1.MSG", before);
    c.inject(host);
    RunContext context(host);
    NameMap nameMap;
    nameMap.Append("X", c.match);
    ProcessMessage(context, nameMap, "1.MSG");
    EXPECT_EQ(*host.FileBytes("1.MSG"), c.after) << c.label;
    EXPECT_EQ(context.adjustedCount, 0) << c.label;
    EXPECT_EQ(host.OpenHandles(), 0) << c.label;
  }
}

// The map is empty because the open comes before any matching. The logged 2 is the read and write
// access, with the sharing mode adding 0.
TEST(ProcessMessage, OpensForReadingAndWritingInCompatibilityMode) {
  FakeHost host;
  host.AddFile("1.MSG", NameField("ABC", '\0'));
  RunContext context(host);
  NameMap nameMap;
  ProcessMessage(context, nameMap, "1.MSG");
  EXPECT_NE(std::find(host.calls.begin(), host.calls.end(), "Open 1.MSG 2"),
            host.calls.end());
}

TEST(ProcessMessage, FieldThatIsLockedOrChangedIsNeitherWrittenNorCounted) {
  const std::string before = NameField("ABC") + kBody;
  struct Case {
    const char* label;
    void (*inject)(FakeHost&);
  } const cases[] = {
      {"another program holds a lock on it",
       [](FakeHost& h) { h.lockedElsewhere.insert("1.MSG"); }},
      {"the lock is refused for another reason",
       [](FakeHost& h) { h.lockError = dos_error::kAccessDenied; }},
  };
  for (const Case& c : cases) {
    FakeHost host;
    host.AddFile("1.MSG", before);
    c.inject(host);
    RunContext context(host);
    NameMap nameMap;
    nameMap.Append("X", "ABC");
    ProcessMessage(context, nameMap, "1.MSG");
    EXPECT_EQ(*host.FileBytes("1.MSG"), before) << c.label;
    EXPECT_EQ(context.adjustedCount, 0) << c.label;
    EXPECT_EQ(host.OpenHandles(), 0) << c.label;
  }

  // The file changed between the first read and the read under the lock:
  // what the other program left stays, is not counted, and the lock taken
  // for the second read is given back before the close.
  struct Race {
    const char* label;
    std::string first;    // the file at the first read
    std::string changed;  // the file from then on
  } const races[] = {
      {"a new name in the field", before, NameField("Someone Else") + kBody},
      // The second read gives the same 36 bytes (the blanks the buffer
      // starts with) but only 3 of them from the file.
      {"the file cut short", NameField("ABC", ' ') + kBody, "ABC"},
  };
  for (const Race& race : races) {
    RacingHost racing(race.changed);
    racing.AddFile("1.MSG", race.first);
    RunContext context(racing);
    NameMap nameMap;
    nameMap.Append("X", "ABC");
    ProcessMessage(context, nameMap, "1.MSG");
    EXPECT_EQ(*racing.FileBytes("1.MSG"), race.changed) << race.label;
    EXPECT_EQ(context.adjustedCount, 0) << race.label;
    EXPECT_EQ(racing.OpenHandles(), 0) << race.label;
    std::vector<std::string> afterLock;
    for (const std::string& call : racing.calls) {
      if (call.rfind("Lock ", 0) == 0 || !afterLock.empty()) {
        afterLock.push_back(call.substr(0, call.find(' ')));
      }
    }
    EXPECT_EQ(afterLock, (std::vector<std::string>{"Lock", "Seek", "Read",
                                                   "Unlock", "Close"}))
        << race.label;
  }
}

TEST(ProcessMessage, EveryWriteIsMadeUnderOneLockReleasedBeforeTheClose) {
  FakeHost host;
  host.AddFile("1.MSG", NameField("ABC") + kBody);
  RunContext context(host);
  NameMap nameMap;
  nameMap.Append("First", "ABC");
  nameMap.Append("Other", "XYZ");
  nameMap.Append("Second", "ABC");
  ProcessMessage(context, nameMap, "1.MSG");
  EXPECT_EQ(*host.FileBytes("1.MSG"), NameField("Second") + kBody);
  EXPECT_EQ(context.adjustedCount, 2);
  std::vector<std::string> fileCalls;
  for (const std::string& call : host.calls) {
    if (call.rfind("GetVersion", 0) != 0) fileCalls.push_back(call);
  }
  ASSERT_GE(fileCalls.size(), 2U);
  // The handle, as the read after the open names it.
  const std::string handle =
      fileCalls[1].substr(5, fileCalls[1].find(' ', 5) - 5);
  EXPECT_EQ(fileCalls, (std::vector<std::string>{
                           "Open 1.MSG 2",
                           "Read " + handle + " 36",
                           "Lock " + handle + " 0 36",
                           "Seek " + handle + " 0 0",
                           "Read " + handle + " 36",
                           "Seek " + handle + " 0 0",
                           "Write " + handle + " 36",
                           "Seek " + handle + " 0 0",
                           "Write " + handle + " 36",
                           "Unlock " + handle + " 0 36",
                           "Close " + handle,
                       }));
}

TEST(ProcessMessage, FieldWithoutAMatchIsNeverLocked) {
  FakeHost host;
  host.AddFile("1.MSG", NameField("ABC") + kBody);
  RunContext context(host);
  NameMap nameMap;
  nameMap.Append("X", "NOT IT");
  ProcessMessage(context, nameMap, "1.MSG");
  for (const std::string& call : host.calls) {
    EXPECT_NE(call.rfind("Lock", 0), 0U) << call;
  }
}

}  // namespace
}  // namespace namemend
