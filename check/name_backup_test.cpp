#include "check/name_backup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "check/utf8_text.h"
#include "doslayer/portable_host.h"
#include "testing/fake_host.h"
#include "testing/name_field.h"

namespace namemend {
namespace {

const std::string kHeader = "namemend-check names 2\narea /home/sysop/MAIL\\\n";

SavedName Name(std::string name, std::uint64_t file, std::string field,
               std::string after, std::uint64_t size = 40) {
  return SavedName{std::move(name),
                   FileIdentity{7, file},
                   size,
                   std::max<std::uint64_t>(size, after.size()),
                   std::move(field),
                   std::move(after)};
}

TEST(SavedNamesFile, ReadsBackWhatItWritesWithPlainAndHexNames) {
  SavedNames saved;
  saved.area = "/home/sys op/\x01MAIL\\";
  saved.names = {Name("1.MSG", 11, NameField("Joe"), NameField("Joseph")),
                 Name("3\xE9.MSG", 12, "abc", NameField("abc"), 3),
                 Name("4.MSG", 13, "", "", 0)};
  const std::string text = FormatSavedNames(saved);
  EXPECT_EQ(text.find('\xE9'), std::string::npos);
  EXPECT_NE(text.find(" 7:11:0 "), std::string::npos);
  SavedNames back;
  std::string error;
  ASSERT_TRUE(ParseSavedNames(text, back, error)) << error;
  EXPECT_EQ(back.area, saved.area);
  ASSERT_EQ(back.names.size(), saved.names.size());
  for (std::size_t i = 0; i < saved.names.size(); ++i) {
    EXPECT_EQ(back.names[i].name, saved.names[i].name);
    EXPECT_EQ(back.names[i].identity, saved.names[i].identity);
    EXPECT_EQ(back.names[i].size, saved.names[i].size);
    EXPECT_EQ(back.names[i].sizeAfter, saved.names[i].sizeAfter);
    EXPECT_EQ(back.names[i].field, saved.names[i].field);
    EXPECT_EQ(back.names[i].fieldAfter, saved.names[i].fieldAfter);
  }
}

// The text of a save, byte for byte: a plain name, a name in hex, an
// empty field, and the end line's count and FNV-1a checksum.
TEST(SavedNamesFile, TextIsWrittenByteForByte) {
  SavedNames saved;
  saved.area = "MAIL\\";
  saved.names = {Name("1.MSG", 11, NameField("Joe"), NameField("Joseph")),
                 Name("3\xE9.MSG", 12, "", NameField("Ann"), 0)};
  const std::string zeros33(66, '0');
  EXPECT_EQ(FormatSavedNames(saved),
            "namemend-check names 3\n"
            "# The name fields of one message area, saved by namemend-check "
            "before a run.\n"
            "# Put them back with: namemend-check --restore-names FILE\n"
            "area MAIL\\\n"
            "# Each line: size, size after the run, identity, field, field "
            "after the run, the name in the area.\n"
            "40 40 7:11:0 4a6f65" +
                zeros33 + " 4a6f7365706800" + std::string(58, '0') +
                " 1.MSG\n"
                "0 36 7:12:0 - 416e6e" +
                zeros33 +
                " hex:33e92e4d5347\n"
                "end 2 e55c31916545afa5\n");
}

// A save of many files, or with a line longer than the room the lines are
// formed in, is formed in pieces that join to a text whose end checks.
TEST(SavedNamesFile, TextInPiecesJoinsToOneThatChecksOut) {
  SavedNames saved;
  saved.area = "MAIL\\";
  for (std::uint64_t file = 1; file <= 3000; ++file) {
    saved.names.push_back(Name(std::to_string(file) + ".MSG", file,
                               NameField("Joe"), NameField("Joseph")));
  }
  const std::string longName(70000, 'N');
  saved.names.push_back(Name(longName, 4000, "", "", 0));
  std::string joined;
  int pieces = 0;
  FormatSavedNames(saved, [&](std::string_view part) {
    joined.append(part);
    ++pieces;
  });
  EXPECT_GT(pieces, 3);
  EXPECT_EQ(joined, FormatSavedNames(saved));
  EXPECT_NE(joined.find(" " + longName + "\nend 3001 "), std::string::npos);
  // Without the long name, which no reader takes, it reads back whole.
  saved.names.pop_back();
  SavedNames back;
  std::string error;
  ASSERT_TRUE(ParseSavedNames(FormatSavedNames(saved), back, error)) << error;
  ASSERT_EQ(back.names.size(), 3000U);
  EXPECT_EQ(back.names.back().name, "3000.MSG");
}

TEST(SavedNamesFile, AreaOfARelativeNameIsMadeAbsolute) {
  EXPECT_EQ(SavedNamesOf({}, {}, "MAIL\\", "/home/sysop").area,
            "/home/sysop\\MAIL\\");
  EXPECT_EQ(SavedNamesOf({}, {}, "\\MAIL\\", "/home/sysop").area, "\\MAIL\\");
  EXPECT_EQ(SavedNamesOf({}, {}, "MAIL\\", "").area, "MAIL\\");
}

struct HostileFile {
  const char* name;
  std::string text;
  std::string error;  // what the refusal says, from its start
};

class HostileSavedNamesTest : public ::testing::TestWithParam<HostileFile> {};

// A file of saved names is read whole before anything is written, and a
// file that would make a restore write outside the area, write one file
// twice or write a field that does not fit is refused, naming its line.
TEST_P(HostileSavedNamesTest, IsRefusedWholeNamingTheLine) {
  SavedNames saved;
  std::string error;
  EXPECT_FALSE(ParseSavedNames(GetParam().text, saved, error));
  EXPECT_EQ(error.substr(0, GetParam().error.size()), GetParam().error)
      << error;
}

const std::string kJoe = "4a6f65" + std::string(66, '0');  // 36 bytes
const std::string kAnn = "416e6e" + std::string(66, '0');

INSTANTIATE_TEST_SUITE_P(
    Files, HostileSavedNamesTest,
    ::testing::Values(
        HostileFile{"Empty", "", "empty"},
        HostileFile{"OtherFile", "hello\n", "line 1: not a file"},
        HostileFile{"FirstFormat",
                    "namemend-check names 1\n40 0 " + kJoe + " /etc/passwd\n",
                    "line 1: a file of saved names of the first format"},
        HostileFile{"NoArea", "namemend-check names 2\n", "no area"},
        HostileFile{"FileBeforeArea",
                    "namemend-check names 2\n40 40 1:2:0 " + kJoe + " " + kAnn +
                        " 1.MSG\n",
                    "line 2: a file before the area"},
        HostileFile{
            "ParentComponent",
            kHeader + "40 40 1:2:0 " + kJoe + " " + kAnn + " ..\\passwd\n",
            "line 3: ..\\passwd is no file of the saved area"},
        HostileFile{"DotDot",
                    kHeader + "40 40 1:2:0 " + kJoe + " " + kAnn + " ..\n",
                    "line 3: .. is no file"},
        HostileFile{
            "SubDirectory",
            kHeader + "40 40 1:2:0 " + kJoe + " " + kAnn + " sub/1.MSG\n",
            "line 3: sub/1.MSG is no file"},
        HostileFile{"AbsolutePathInHex",
                    kHeader + "40 40 1:2:0 " + kJoe + " " + kAnn +
                        " hex:2f6574632f706173737764\n",
                    "line 3: /etc/passwd is no file"},
        HostileFile{"NamedTwice",
                    kHeader + "40 40 1:2:0 " + kJoe + " " + kAnn + " 1.MSG\n" +
                        "40 40 1:3:0 " + kJoe + " " + kAnn + " 1.MSG\n",
                    "line 4: 1.MSG is named twice (first on line 3)"},
        HostileFile{"OneFileTwoNamesThatDiffer",
                    kHeader + "40 40 1:2:0 " + kJoe + " " + kAnn + " 1.MSG\n" +
                        "40 40 1:2:0 " + kAnn + " " + kAnn + " 2.MSG\n",
                    "line 4: the file of line 3 again"},
        HostileFile{"CutBelowTheField",
                    kHeader + "9 136 1:2:0 " + kJoe.substr(0, 18) + " " + kAnn +
                        " 1.MSG\n",
                    "line 3: sizes no run leaves"},
        HostileFile{"ShrunkByTheRun",
                    kHeader + "40 36 1:2:0 " + kJoe + " " + kAnn + " 1.MSG\n",
                    "line 3: sizes no run leaves"},
        HostileFile{"GrownPastTheField",
                    kHeader + "3 40 1:2:0 4a6f65 " + kAnn + " 1.MSG\n",
                    "line 3: sizes no run leaves"},
        HostileFile{
            "NoMessageNumber",
            kHeader + "40 40 1:2:0 " + kJoe + " " + kAnn + " README.MSG\n",
            "line 3: README.MSG is no file a run opens"},
        HostileFile{"MessageNumberZero",
                    kHeader + "40 40 1:2:0 " + kJoe + " " + kAnn + " 0.MSG\n",
                    "line 3: 0.MSG is no file a run opens"},
        HostileFile{"NoMessageFile",
                    kHeader + "40 40 1:2:0 " + kJoe + " " + kAnn + " 1.TXT\n",
                    "line 3: 1.TXT is no file a run opens"},
        HostileFile{"LineLongerThanAnySave",
                    kHeader + std::string(20000, '1') + "\n",
                    "line 3: longer than any save writes"},
        HostileFile{"FieldLongerThanTheFile",
                    kHeader + "3 3 1:2:0 " + kJoe + " " + kAnn + " 1.MSG\n",
                    "line 3: a field that does not fit"},
        HostileFile{"FieldShorterThanTheFile",
                    kHeader + "40 40 1:2:0 4a6f65 " + kAnn + " 1.MSG\n",
                    "line 3: a field that does not fit"},
        HostileFile{"AfterFieldDoesNotFit",
                    kHeader + "40 40 1:2:0 " + kJoe + " 41 1.MSG\n",
                    "line 3: a field that does not fit"},
        HostileFile{"BadIdentity",
                    kHeader + "40 40 12 " + kJoe + " " + kAnn + " 1.MSG\n",
                    "line 3: cannot be read"},
        HostileFile{
            "WordMore",
            kHeader + "40 40 1:2:0 " + kJoe + " " + kAnn + " 1.MSG more\n",
            "line 3: cannot be read"},
        HostileFile{"SecondArea", kHeader + "area /tmp\\\n",
                    "line 3: a second area"}),
    [](const ::testing::TestParamInfo<HostileFile>& info) {
      return std::string(info.param.name);
    });

// A restore on the fake host: what each state of a saved file gets.
struct RestoreCase {
  const char* name;
  std::string now;        // the file's bytes at the restore ("" for none)
  bool replaced = false;  // another file has been put under its name
  bool locked = false;
  bool readOnly = false;
  bool force = false;
  RestoreResult::Outcome outcome;
  std::string after;  // the file's bytes after the restore
};

class RestoreTest : public ::testing::TestWithParam<RestoreCase> {};

const std::string kBody = "body";
const std::string kSaved = NameField("Joe") + kBody;
const std::string kRunLeft = NameField("Joseph") + kBody;
const std::string kOther = NameField("Somebody") + kBody;

TEST_P(RestoreTest, TakesOnlyTheSameFileHoldingTheSavedOrTheRunsField) {
  const RestoreCase& c = GetParam();
  FakeHost fake;
  fake.AddFile("MAIL\\1.MSG", kSaved);
  PortableHost host(fake.system(), {});
  const auto handle =
      static_cast<std::uint16_t>(host.Open("MAIL\\1.MSG", 0).value);
  SavedNames saved;
  saved.area = "MAIL\\";
  saved.names = {SavedName{"1.MSG", host.IdentityOf(handle), kSaved.size(),
                           kSaved.size(), NameField("Joe"),
                           NameField("Joseph")}};
  host.Close(handle);
  if (c.replaced) {
    fake.AddFile("MAIL\\1.MSG", c.now);  // a new file of its own
  } else if (c.now.empty()) {
    saved.names[0].name = "2.MSG";  // no file of that name in the area
  } else {
    fake.FindFile("MAIL\\1.MSG")->bytes = c.now;
  }
  fake.FindFile("MAIL\\1.MSG")->readOnly = c.readOnly;
  if (c.locked) fake.lockedElsewhere.insert("MAIL\\1.MSG");

  const std::vector<RestoreResult> results = RestoreNames(host, saved, c.force);
  ASSERT_EQ(results.size(), 1U);
  EXPECT_EQ(results[0].outcome, c.outcome) << results[0].note;
  if (c.outcome == RestoreResult::Outcome::Refused) {
    EXPECT_NE(results[0].note, "");
  }
  if (!c.after.empty()) {
    EXPECT_EQ(*fake.FileBytes("MAIL\\1.MSG"), c.after);
  }
  EXPECT_EQ(fake.OpenHandles(), 0);
}

using Outcome = RestoreResult::Outcome;

INSTANTIATE_TEST_SUITE_P(
    States, RestoreTest,
    ::testing::Values(
        RestoreCase{"RunsFieldGoesBack", kRunLeft, false, false, false, false,
                    Outcome::Restored, kSaved},
        RestoreCase{"SavedFieldIsLeftUntouched", kSaved, false, false, false,
                    false, Outcome::Unchanged, kSaved},
        RestoreCase{"ChangedBySomeoneElseIsLeftAlone", kOther, false, false,
                    false, false, Outcome::Refused, kOther},
        RestoreCase{"ChangedBySomeoneElseGoesBackWithForce", kOther, false,
                    false, false, true, Outcome::Restored, kSaved},
        RestoreCase{"AnotherFileUnderTheName", kRunLeft, true, false, false,
                    true, Outcome::Refused, kRunLeft},
        RestoreCase{"SizeChanged", kRunLeft + "more", false, false, false, true,
                    Outcome::Refused, kRunLeft + "more"},
        RestoreCase{"FieldLocked", kRunLeft, false, true, false, false,
                    Outcome::Refused, kRunLeft},
        RestoreCase{"NowReadOnly", kRunLeft, false, false, true, false,
                    Outcome::Refused, kRunLeft},
        RestoreCase{"Gone", "", false, false, false, false, Outcome::Refused,
                    ""}),
    [](const ::testing::TestParamInfo<RestoreCase>& info) {
      return std::string(info.param.name);
    });

// A file shorter than the name field grows to 36 bytes under the run. A
// restore writes back its bytes and then cuts it to its saved size; a
// restore stopped at any point between (killed before its cut) is finished
// by the next one, without --force.
TEST(Restore, FileTheRunGrewComesBackFromEveryPointOfARestore) {
  const std::string runLeft = NameField("Joseph");
  const std::string stoppedBeforeCut = "Joe" + runLeft.substr(3);
  for (const std::string& now :
       {runLeft, stoppedBeforeCut, std::string("Joe")}) {
    FakeHost fake;
    fake.AddFile("MAIL\\1.MSG", "Joe");
    PortableHost host(fake.system(), {});
    const auto handle =
        static_cast<std::uint16_t>(host.Open("MAIL\\1.MSG", 0).value);
    SavedNames saved;
    saved.area = "MAIL\\";
    saved.names = {
        SavedName{"1.MSG", host.IdentityOf(handle), 3, 36, "Joe", runLeft}};
    host.Close(handle);
    fake.FindFile("MAIL\\1.MSG")->bytes = now;
    const std::vector<RestoreResult> results = RestoreNames(host, saved, false);
    ASSERT_EQ(results.size(), 1U);
    EXPECT_NE(results[0].outcome, Outcome::Refused)
        << Hex(now) << ": " << results[0].note;
    EXPECT_EQ(*fake.FileBytes("MAIL\\1.MSG"), "Joe") << Hex(now);
  }
}

// A restore stopped after its write and before its cut (here by a cut the
// system refuses) leaves a state the next restore finishes, without
// --force, to every saved byte.
TEST(Restore, RestoreStoppedBeforeItsCutIsFinishedByTheNext) {
  FakeHost fake;
  fake.AddFile("MAIL\\1.MSG", "Joe");
  PortableHost host(fake.system(), {});
  const auto handle =
      static_cast<std::uint16_t>(host.Open("MAIL\\1.MSG", 0).value);
  SavedNames saved;
  saved.area = "MAIL\\";
  saved.names = {SavedName{"1.MSG", host.IdentityOf(handle), 3, 36, "Joe",
                           NameField("Joseph")}};
  host.Close(handle);
  fake.FindFile("MAIL\\1.MSG")->bytes = NameField("Joseph");
  fake.lengthError = dos_error::kAccessDenied;
  std::vector<RestoreResult> results = RestoreNames(host, saved, false);
  ASSERT_EQ(results.size(), 1U);
  EXPECT_EQ(results[0].outcome, Outcome::Refused);
  EXPECT_EQ(*fake.FileBytes("MAIL\\1.MSG"),
            "Joe" + NameField("Joseph").substr(3));
  fake.lengthError = 0;
  results = RestoreNames(host, saved, false);
  ASSERT_EQ(results.size(), 1U);
  EXPECT_EQ(results[0].outcome, Outcome::Restored) << results[0].note;
  EXPECT_EQ(*fake.FileBytes("MAIL\\1.MSG"), "Joe");
}

// A save that names a file after a base name that stops the run (no run
// writes it) is refused whole, naming its line; one before it is taken.
TEST(Restore, FileAfterAStoppingNameRefusesTheSave) {
  FakeHost fake;
  fake.AddFile("MAIL\\1.MSG", kSaved);
  fake.AddFile("MAIL\\3000000.MSG", kSaved);  // beyond 16 bits: the run stops
  fake.AddFile("MAIL\\5.MSG", kSaved);
  PortableHost host(fake.system(), {});
  SavedNames saved;
  std::string error;
  ASSERT_TRUE(ParseSavedNames("namemend-check names 2\narea MAIL\\\n" +
                                  std::string("40 40 1:2:0 ") + kJoe + " " +
                                  kJoe + " 1.MSG\n40 40 1:3:0 " + kJoe + " " +
                                  kJoe + " 5.MSG\n",
                              saved, error))
      << error;
  EXPECT_EQ(PastAStoppingName(host, saved),
            "line 4: 5.MSG comes after 3000000.MSG, a base name that stops the "
            "run: no run writes it");
  saved.names.pop_back();
  saved.lines.pop_back();
  EXPECT_EQ(PastAStoppingName(host, saved), "");
}

// One file under two names is saved under both; the restore writes it once
// and reports it under each name.
TEST(Restore, FileOfTwoNamesIsRestoredOnceAndReportedUnderEach) {
  FakeHost fake;
  fake.AddFile("MAIL\\1.MSG", kRunLeft);
  PortableHost host(fake.system(), {});
  const auto handle =
      static_cast<std::uint16_t>(host.Open("MAIL\\1.MSG", 0).value);
  const FileIdentity identity = host.IdentityOf(handle);
  host.Close(handle);
  // The run read its second name after it wrote its first: the bytes before
  // the run are the change's.
  FileChange change;
  change.identity = identity;
  change.sizeBefore = kSaved.size();
  change.sizeAfter = kRunLeft.size();
  change.fieldBefore = NameField("Joe");
  change.fieldAfter = NameField("Joseph");
  const std::vector<SavedName> seen = {
      SavedName{"1.MSG", identity, kSaved.size(), 0, NameField("Joe"), ""},
      SavedName{"9.MSG", identity, kRunLeft.size(), 0, NameField("Joseph"),
                ""}};
  SavedNames saved;
  std::string error;
  ASSERT_TRUE(ParseSavedNames(
      FormatSavedNames(SavedNamesOf(seen, {change}, "MAIL\\", "")), saved,
      error))
      << error;
  ASSERT_EQ(saved.names.size(), 2U);
  EXPECT_EQ(saved.names[1].field, NameField("Joe"));
  // The second name is the same file: a directory search finds it too.
  fake.FindFile("MAIL\\1.MSG")->bytes = kRunLeft;
  const std::vector<RestoreResult> results = RestoreNames(host, saved, false);
  ASSERT_EQ(results.size(), 2U);
  EXPECT_EQ(results[0].outcome, Outcome::Restored) << results[0].note;
  EXPECT_EQ(*fake.FileBytes("MAIL\\1.MSG"), kSaved);
}

// A file of format 3 ends in a line that counts its files and hashes what
// comes before: cut or edited, it is refused whole. A file of format 2 is
// still read, marked as one whose end cannot be checked.
TEST(SavedNamesFile, FormatThreeIsRefusedWholeWhenCutOrEdited) {
  SavedNames saved;
  saved.area = "MAIL\\";
  saved.names = {Name("1.MSG", 11, NameField("Joe"), NameField("Joseph")),
                 Name("2.MSG", 12, NameField("Ann"), NameField("Ann"))};
  const std::string whole = FormatSavedNames(saved);
  const std::size_t lastFile = whole.rfind(" 2.MSG\n") + 7;
  const std::size_t joe = whole.find("4a6f65");
  std::string edited = whole;
  edited[joe + 1] = '1';
  std::string recounted = whole;
  recounted.replace(recounted.find("end 2 "), 6, "end 1 ");
  struct Case {
    const char* name;
    std::string text;
    std::string error;  // empty: taken
  };
  const std::vector<Case> cases = {
      {"Whole", whole, ""},
      {"CutAtALineEnd", whole.substr(0, lastFile), "no end line"},
      {"CutAfterTheFirstFile", whole.substr(0, whole.find(" 1.MSG\n") + 7),
       "no end line"},
      {"CutInTheEndLine", whole.substr(0, whole.size() - 3),
       "line 8: the end line's checksum does not match"},
      {"EditedField", edited, "line 8: the end line's checksum does not match"},
      {"Recounted", recounted, "line 8: the end line counts 1 files"},
      {"LineAfterTheEnd", whole + "# more\n", "line 9: after the end line"},
      {"SecondFormat",
       "namemend-check names 2" +
           whole.substr(whole.find('\n'), lastFile - whole.find('\n')),
       ""},
  };
  for (const Case& c : cases) {
    SavedNames back;
    std::string error;
    const bool taken = ParseSavedNames(c.text, back, error);
    if (c.error.empty()) {
      EXPECT_TRUE(taken) << c.name << ": " << error;
      EXPECT_EQ(back.names.size(), 2U) << c.name;
      EXPECT_EQ(back.endChecked, std::string_view(c.name) == "Whole");
    } else {
      EXPECT_FALSE(taken) << c.name;
      EXPECT_TRUE(error.starts_with(c.error)) << c.name << ": " << error;
      EXPECT_TRUE(back.names.empty()) << c.name;
    }
  }
}

}  // namespace
}  // namespace namemend
