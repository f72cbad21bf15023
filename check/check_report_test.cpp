/*
 * Checks the text and JSON reports by building CheckRun values by hand, writing them whole to a
 * string and searching that string for the pieces that matter. Two sample runs serve several
 * tests: one that ends in trouble, and one whose names are full of terminal control bytes. The
 * other tests build small runs for one rule each, such as line width, plurals or the form of the
 * tally. The last test makes a map large enough to be formatted in parts and compares the reports
 * across CPU counts.
 */
#include "check/check_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "check/line_wrap.h"
#include "testing/case_name.h"

namespace namemend {
namespace {

// A transcript as the run prints it, with its CR and BEL bytes, and the lines that should be left
// of it.
struct EndingCase {
  std::string transcript;
  std::string ending;
};

class TranscriptEndingTest : public ::testing::TestWithParam<EndingCase> {};

TEST_P(TranscriptEndingTest, KeepsTheLinesAfterTheHeader) {
  EXPECT_EQ(TranscriptEnding(GetParam().transcript), GetParam().ending);
}

// The second row shows that BEL and leading blanks go. The third has no scan header at all. In the
// last the header is broken over three lines: its first word and its tail are dropped, but the
// directory between them stays, as nothing marks it as part of the header.
INSTANTIATE_TEST_SUITE_P(
    Endings, TranscriptEndingTest,
    ::testing::Values(
        EndingCase{
            "\r\nScanning M\\ ...\r\n\r\n\r\n\r\n 9 messages adjusted\r\n",
            "9 messages adjusted\n"},
        EndingCase{"\r\nScanning M\\ ...\r\n\r\n\r\n\a             ** No Files "
                   "**\r\n\r\n\r\n 0 messages adjusted\r\n",
                   "** No Files **\n0 messages adjusted\n"},
        EndingCase{"\r\n\aError in config file - aborting.\r\n\r\n 0 messages "
                   "adjusted\r\n",
                   "Error in config file - aborting.\n0 messages adjusted\n"},
        EndingCase{"\r\nScanning\r\nM\\\r\n ...\r\n\r\n\a\r\nTrouble with "
                   "NAMEMEND.CFG\r\n",
                   "M\\\nTrouble with NAMEMEND.CFG\n"}),
    [](const ::testing::TestParamInfo<EndingCase>& info) {
      return CaseName(info.param.ending, info.index);
    });

// A run that stops with trouble after one change. It leaves the map, the directory, the tally and
// the change lines unset, so that tests can look for the nulls; a test that needs more changes its
// own copy.
CheckRun TroubleRun() {
  CheckRun run;
  run.configRead = true;
  run.prediction.outcome = Outcome::Trouble;
  run.transcript = "\a\r\nTrouble with NAMEMEND.CFG\r\n";
  FileChange change;
  change.directory = "/area/";
  // The byte 0xFF never occurs in valid UTF-8, so this name forces the hex form in JSON and an
  // escape in plain text.
  change.name = "\xFF.MSG";
  change.fieldBefore = std::string(36, '\0');
  // Name fields are 36 bytes with NUL fill: 3 for the name and 33 for the rest.
  change.fieldAfter = "Joe" + std::string(33, '\0');
  change.writes = 3;
  // Equal sizes keep the "bytes become" part off the text line.
  change.sizeBefore = change.sizeAfter = 40;
  run.changes.push_back(change);
  WarningFacts facts;
  facts.name = "40000.MSG";
  facts.path = "/area/40000.MSG";
  facts.count = 1;
  Raise(run.warnings, WarningCode::StoppingName, std::move(facts));
  return run;
}

TEST(JsonReport, TroubleHasANullTallyAndHexForAPathOfNoUtf8) {
  const std::string json = JsonReport(TroubleRun());
  // Matching from the start of the object also fixes the order of its first keys, with the format
  // number in front.
  EXPECT_TRUE(json.starts_with(
      R"({"format":1,"outcome":"trouble","tally":null,"exit_status":2)"))
      << json;
  // In hex, 2f617265612f is "/area/", ff the odd byte and 2e4d5347 ".MSG".
  EXPECT_NE(json.find(R"("path_hex":"2f617265612fff2e4d5347")"),
            std::string::npos)
      << json;
  // This key holds the raw field, so the NUL fill follows the three bytes of "Joe" as 00.
  EXPECT_NE(json.find("\"after\":\"4a6f6500"), std::string::npos);
  EXPECT_NE(json.find(R"("code":"stopping-name","severity":"stops-run",)"
                      R"("message":"40000.MSG: its base name)"),
            std::string::npos)
      << json;
  EXPECT_NE(json.find(R"("transcript":"\u0007\r\nTrouble)"), std::string::npos);
}

TEST(JsonReport, AbsentValuesAreNullAndChangesCarryTheirNamesAndLine) {
  CheckRun run = TroubleRun();
  // Both fields are again 36 bytes long: 7 + 29 here, 3 + 33 in the next.
  run.changes[0].fieldBefore = "JBLOGGS" + std::string(29, '\0');
  run.changes[0].fieldAfter = "Jo\xE9" + std::string(33, '\0');
  // Goes by index with run.changes. A change without an element here, or with 0, gets a null line.
  run.changeLines = {7};
  WarningFacts firstLine;
  firstLine.line = 1;
  Raise(run.warnings, WarningCode::ByteOrderMark, firstLine);
  const std::string json = JsonReport(run);
  EXPECT_NE(json.find(R"("directory":{"dos_name":null,"path":null,)"
                      R"("message_files":0})"),
            std::string::npos)
      << json;
  // 0xE9 alone is an unfinished UTF-8 sequence, so the text shows the replacement character and
  // the hex beside it keeps the byte. The fill is cut from name_after before either is written,
  // which is why the hex ends at e9.
  EXPECT_NE(json.find(R"("line":7,"name_before":"JBLOGGS",)"
                      R"("name_after":"Jo�","name_after_hex":"4a6fe9",)"
                      R"("before":"4a424c4f474753)"),
            std::string::npos)
      << json;
  // The note comes after the warning that stops the run, as in the plain
  // report, and a warning of no line has a null one.
  const std::size_t stop = json.find(R"("code":"stopping-name")");
  const std::size_t note = json.find(R"("code":"byte-order-mark")");
  // stop needs no check of its own: if it were not found it would be npos, which is not less than
  // note.
  ASSERT_NE(note, std::string::npos);
  EXPECT_LT(stop, note);
  // The search starts at the stopping warning, so an earlier null line cannot satisfy it.
  EXPECT_NE(json.find(R"("line":null,"path":"/area/40000.MSG")", stop),
            std::string::npos)
      << json;
}

// Every line of the plain report fits 80 columns where its names allow,
// and no name or path is broken across lines.
TEST(TextReport, LinesFitEightyColumnsAndKeepTheirNamesWhole) {
  // Holds no changes on purpose of the width check: the report wraps the area line and the
  // warnings, but writes change lines at whatever length they have.
  CheckRun run;
  run.configRead = true;
  run.area.dosDirectory = "MY AREA\\";
  // The blanks are places where a wrap could break the path if it were not handed over as text to
  // keep whole.
  run.area.hostDirectory =
      "/home/someone/a directory with blanks in it/my area/";
  WarningFacts near = FactsAbout("jbloggs", run.area.hostDirectory + "1.MSG");
  near.line = 12;
  near.other = "JBLOGGS";
  near.count = 3;
  Raise(run.warnings, WarningCode::CaseNearMiss, near);
  WarningFacts lf;
  lf.line = 2;
  lf.otherLine = 4;
  lf.name = "A=BC=D";
  lf.other = "my map file.cfg";
  Raise(run.warnings, WarningCode::LfMerge, lf);
  const std::string text = TextReport(run);
  // A command is kept whole like a name: wider than the line (PowerShell's
  // is), it stands on a line of its own.
  const std::string command = LineEndCommand("my map file.cfg");
  std::size_t start = 0;
  for (std::size_t end = text.find('\n'); end != std::string::npos;
       start = end + 1, end = text.find('\n', start)) {
    const std::string line = text.substr(start, end - start);
    // The four blanks are the indent that WriteWarnings gives to continued lines, so this lets
    // through the command alone on its line and nothing else that is too wide.
    if (line == "    " + command) continue;
    EXPECT_LE(ColumnsOf(line), 80U) << line;
  }
  // A break inside the path would put a newline and an indent into it, and this search would fail.
  EXPECT_NE(text.find(run.area.hostDirectory + "1.MSG"), std::string::npos)
      << text;
  EXPECT_NE(text.find(LineEndCommand("my map file.cfg")), std::string::npos)
      << text;
}

TEST(TextReport, ShowsChangesWarningsAndEnding) {
  const std::string text = TextReport(TroubleRun());
  // The field of 36 NULs is shown as an empty name, and the writes are given because there is more
  // than one.
  EXPECT_NE(text.find("/area/\\xff.MSG  \"\" -> \"Joe\" (3 writes)\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Warnings:\n  40000.MSG: its base name is no number"),
            std::string::npos)
      << text;
  // Wrapped to 80 columns, the quoted ending whole.
  EXPECT_NE(text.find("there with \"Trouble with NAMEMEND.CFG\", after "
                      "rewriting 1 file\n    [stopping-name]\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Ending:\n  Trouble with NAMEMEND.CFG\n"),
            std::string::npos);
}

// The tally as namemend prints it: a whole number of digits is a JSON
// number; the print form past 9,999,999 ("1E+07") stays the program's text.
TEST(JsonReport, TallyIsANumberOnlyWhileItIsPrintedInDigits) {
  // The report writes a number when every character is a digit. 'E', '+' and '.' are not, so the
  // last two rows must come out as quoted strings.
  const struct {
    std::optional<std::string> tally;
    std::string json;
  } cases[] = {
      {std::nullopt, R"("tally":null,)"},
      {"0", R"("tally":0,)"},
      {"1", R"("tally":1,)"},
      {"9999999", R"("tally":9999999,)"},
      {"1E+07", R"("tally":"1E+07",)"},
      {"1.234568E+07", R"("tally":"1.234568E+07",)"},
  };
  for (const auto& c : cases) {
    CheckRun run;
    run.prediction.outcome = Outcome::Adjusted;
    run.prediction.tally = c.tally;
    const std::string json = JsonReport(run);
    // The comma at the end of each expected piece closes the value: without it "1" would also be
    // found at the start of a longer number.
    EXPECT_NE(json.find(c.json), std::string::npos)
        << c.tally.value_or("none") << ": " << json;
  }
}

// Builds a change to "Joe" in which a file shorter than the 36-byte field grows to hold it: 3
// bytes become 36, while 40 stay 40.
FileChange Change(std::string before, std::uint64_t sizeBefore,
                  std::uint64_t writes) {
  FileChange change;
  change.directory = "/a/";
  change.name = "1.MSG";
  change.fieldBefore = std::move(before);
  change.fieldAfter = "Joe" + std::string(33, '\0');
  change.sizeBefore = sizeBefore;
  // The type is spelled out because std::max needs both arguments to be of one type, and 36 is an
  // int.
  change.sizeAfter = std::max<std::uint64_t>(sizeBefore, 36);
  change.writes = writes;
  return change;
}

// A file's line among the changes: how the run comes to write it, its
// field before and after, the writes when more than one, and its size
// when that changes.
TEST(TextReport, ChangeLineTellsWritesAndSizeOnlyWhenTheyMatter) {
  FileChange created = Change("", 0, 1);
  created.created = true;
  FileChange emptied = Change("", 0, 2);
  emptied.emptied = true;
  // Set after Change() has worked out sizeAfter from 0, so the file goes from 80 bytes to 36.
  // Passing 80 to Change() would leave 80 on both sides and no size on the line.
  emptied.sizeBefore = 80;
  const struct {
    const char* label;
    FileChange change;
    std::string line;
  } cases[] = {
      {"one write", Change("A" + std::string(35, '\0'), 40, 1),
       R"(  /a/1.MSG  "A" -> "Joe")"},
      {"two writes", Change("A" + std::string(35, '\0'), 40, 2),
       R"(  /a/1.MSG  "A" -> "Joe" (2 writes))"},
      {"a short file grows", Change("ABC", 3, 1),
       R"(  /a/1.MSG  "ABC" -> "Joe", 3 bytes become 36)"},
      {"an empty file grows", Change("", 0, 1),
       R"(  /a/1.MSG  "" -> "Joe", 0 bytes become 36)"},
      {"created", created,
       R"(  /a/1.MSG  created, "" -> "Joe", 0 bytes become 36)"},
      {"emptied", emptied,
       R"(  /a/1.MSG  emptied, "" -> "Joe" (2 writes), 80 bytes become 36)"},
  };
  for (const auto& c : cases) {
    CheckRun run;
    run.changes.push_back(c.change);
    const std::string text = TextReport(run, Marks::Ascii);
    // The count line before it and the newline after it pin the whole line, so an unwanted "(1
    // writes)" or size would make the search fail.
    EXPECT_NE(text.find(": 1 file\n" + c.line + "\n"), std::string::npos)
        << c.label << ": " << text;
  }
}

// Adds an entry on line to map, its names kept as the review keeps them.
void AddEntry(MapReview& map, int line, std::string_view replacement,
              std::string_view match) {
  // The names go into the map's store first, as the entry takes them from there; the pair just
  // appended is the last, at entryCount() - 1.
  map.names.Append(replacement, match);
  ReviewedEntry entry;
  entry.line = line;
  entry.ViewNames(map.names.entry(map.names.entryCount() - 1));
  map.entries.push_back(entry);
}

// A run whose names and directory hold every kind of byte that could
// steer a terminal, with a note and a warning.
CheckRun HostileRun() {
  CheckRun run;
  run.configRead = true;
  run.prediction.outcome = Outcome::Adjusted;
  run.prediction.tally = "1";
  // Holds an escape sequence that sets a terminal's title and ends with BEL, then U+009B, a
  // control character in valid UTF-8, then a byte that is never valid. The literal is split before
  // "2J" because a hex escape takes in all hex digits that follow, and the 2 would join \x9B.
  const std::string hostile =
      "\x1B]0;owned\x07\xC2\x9B"
      "2J\xFF";
  AddEntry(run.map, 1, "Joe Bloggs", "J_B" + hostile);
  run.area.dosDirectory = "M" + hostile + "\\";
  run.area.hostDirectory = "/m" + hostile + "/";
  run.area.messageFiles = {"1.MSG"};
  FileChange change;
  change.directory = run.area.hostDirectory;
  change.name = "1.MSG";
  // Filled to 36 bytes: 3 + 33 here and 10 + 26 below.
  change.fieldBefore = "A B" + std::string(33, '\0');
  change.fieldAfter = "Joe Bloggs" + std::string(26, '\0');
  change.writes = 1;
  change.sizeBefore = change.sizeAfter = 36;
  run.changes.push_back(change);
  WarningFacts facts;
  facts.line = 1;
  facts.name.assign(run.map.entries.front().match());
  // Raised before the warning, so the reports must reorder the two to put notes last. ExitStatus
  // also relies on this order when it removes the last element.
  Raise(run.warnings, WarningCode::UnmatchedEntry, facts);
  // Clears the line number, or the read-only warning would be shown with "NAMEMEND.CFG:1: " before
  // it.
  facts = {};
  facts.name = "2.MSG";
  facts.path = run.area.hostDirectory + "2.MSG";
  Raise(run.warnings, WarningCode::ReadOnly, facts);
  // The header is broken over lines, so the directory has a line of its own, which
  // TranscriptEnding keeps; that brings the control bytes into the ending too.
  run.transcript = "\r\nScanning\r\nM" + hostile +
                   "\\\r\n ...\r\n\r\n\r\n\r\n 1 messages adjusted\r\n";
  return run;
}

TEST(TextReport, NoOutsideByteCanSteerTheTerminal) {
  for (const Marks marks : {Marks::Ascii, Marks::Utf8}) {
    const std::string text = TextReport(HostileRun(), marks);
    // These are real bytes, while the doubled backslashes in the searches below stand for escapes
    // written out as text.
    for (const char* raw : {"\x1B", "\x07", "\xC2\x9B", "\xFF"}) {
      EXPECT_EQ(text.find(raw), std::string::npos) << text;
    }
    // U+009B is escaped as its two bytes although it is valid UTF-8, since a terminal may obey it.
    EXPECT_NE(text.find("Area: M\\x1b]0;owned\\x07\\xc2\\x9b2J\\xff\\ is "),
              std::string::npos)
        << text;
    // The ending keeps the directory line, escaped.
    EXPECT_NE(text.find("Ending:\n  M\\x1b]0;owned"), std::string::npos)
        << text;
  }
}

TEST(TextReport, MarksAreAsciiUnlessTheOutputTakesUtf8) {
  const std::string ascii = TextReport(HostileRun(), Marks::Ascii);
  EXPECT_NE(ascii.find("(blanks shown as _, NULs as \\0)"), std::string::npos)
      << ascii;
  // With "_" standing for a blank, a real underscore has to look different and is shown as \x5f.
  // The UTF-8 form marks a blank with a middle dot, so there the underscore in J_B stays as it is.
  EXPECT_NE(ascii.find("line 1: \"Joe_Bloggs\" = \"J\\x5fB\\x1b"),
            std::string::npos)
      << ascii;
  EXPECT_NE(ascii.find("\"A_B\" -> \"Joe_Bloggs\""), std::string::npos);
  const std::string utf8 = TextReport(HostileRun(), Marks::Utf8);
  // Split after \xB7 because the B of "Bloggs" is a hex digit and would become part of the escape.
  EXPECT_NE(utf8.find("line 1: \"Joe\xC2\xB7"
                      "Bloggs\" = \"J_B\\x1b"),
            std::string::npos)
      << utf8;
}

TEST(TextReport, NotesStandApartFromWarnings) {
  const std::string text = TextReport(HostileRun(), Marks::Utf8);
  const std::size_t warnings = text.find("Warnings:\n  2.MSG is read-only");
  // The run names no config file, so the line is given with the default name, NAMEMEND.CFG.
  const std::size_t notes = text.find(
      "Notes:\n  NAMEMEND.CFG:1: no message that the run reads holds the match "
      "name");
  EXPECT_NE(warnings, std::string::npos) << text;
  EXPECT_NE(notes, std::string::npos) << text;
  EXPECT_LT(warnings, notes);
  EXPECT_NE(text.find("[unmatched-entry]\n"), std::string::npos);
}

// Every count the text report gives agrees with its noun, 0 as many.
TEST(TextReport, CountsAgreeWithTheirNouns) {
  const struct {
    std::size_t count;
    std::string entries, files, changes;
  } cases[] = {
      {0, "Name map: 0 entries (", "(0 message files)\n",
       "Changes, in the order of the names: 0 files\n"},
      {1, "Name map: 1 entry (", "(1 message file)\n",
       "Changes, in the order of the names: 1 file\n"},
      {2, "Name map: 2 entries (", "(2 message files)\n",
       "Changes, in the order of the names: 2 files\n"},
  };
  for (const auto& c : cases) {
    CheckRun run;
    run.configRead = true;
    run.area.dosDirectory = "M\\";
    // The area line is left out when this is empty, and the count of message files would go with
    // it.
    run.area.hostDirectory = "/m/";
    // Adds one entry, one message file and one change a round, so a single count drives all three
    // nouns.
    for (std::size_t i = 0; i < c.count; ++i) {
      const std::string name = std::to_string(i + 1) + ".MSG";
      AddEntry(run.map, static_cast<int>(i + 1), "R", "M");
      run.area.messageFiles.push_back(name);
      FileChange change = Change("M", 36, 1);
      change.name = name;
      run.changes.push_back(change);
    }
    const std::string text = TextReport(run, Marks::Ascii);
    for (const std::string* part : {&c.entries, &c.files, &c.changes}) {
      EXPECT_NE(text.find(*part), std::string::npos) << *part << text;
    }
  }
}

// The same run gives 1 with its warning and 0 with only its note. The status 2 is seen in the JSON
// test of the run in trouble.
TEST(ExitStatus, NotesAloneLeaveItAtZero) {
  CheckRun run = HostileRun();
  run.warnings.pop_back();  // the read-only warning
  EXPECT_EQ(ExitStatusOf(run), 0);
  EXPECT_EQ(ExitStatusOf(HostileRun()), 1);
}

// A map of many entries is listed in pieces made at once: both reports
// still list every entry once, in the map's order, the JSON array holds
// them as one list, and neither changes with the CPUs they are made on.
TEST(Reports, ManyEntriesAreListedOnceInOrder) {
  // More than twice the 8,192 entries WriteEntries sets as the least for a part, so there is work
  // for several parts, but below the 32,768 one part may hold, so one window takes them all.
  constexpr int kEntries = 20000;
  std::string config;
  for (int i = 0; i < kEntries; ++i) {
    // Entry i stands on line i + 1 of the map, which both loops below count on.
    config += "R" + std::to_string(i) + "=M" + std::to_string(i) + "\r\n";
  }
  CheckRun run;
  run.configRead = true;
  run.map = ReviewMap(config);
  ASSERT_EQ(run.map.entries.size(), static_cast<std::size_t>(kEntries));
  run.cpus = 4;

  const std::string text = TextReport(run, Marks::Ascii);
  std::size_t at = 0;
  // Looks at every 997th entry only. Each search starts where the last one hit, so a line that
  // comes too early in the report is not found. The JSON loop further down goes through all
  // entries.
  for (int i = 0; i < kEntries; i += 997) {
    const std::string n = std::to_string(i);
    std::string line = "  line ";
    line.append(std::to_string(i + 1)).append(": \"R").append(n);
    line.append("\" = \"M").append(n).append("\"\n");
    at = text.find(line, at);
    ASSERT_NE(at, std::string::npos) << line;
  }

  const std::string json = JsonReport(run);
  const std::size_t start = json.find("\"entries\":[");
  ASSERT_NE(start, std::string::npos);
  // The first ']' ends the array, as these names hold only letters and digits.
  const std::size_t end = json.find(']', start);
  const std::string entries = json.substr(start, end - start + 1);
  // Each piece is written as an array of its own and then loses its "[" or has it turned into a
  // comma. These three pairs are what a wrong join would leave behind.
  EXPECT_EQ(entries.find(",,"), std::string::npos);
  EXPECT_EQ(entries.find("[,"), std::string::npos);
  EXPECT_EQ(entries.find(",]"), std::string::npos);
  int next = 1;
  for (std::size_t key = entries.find("{\"line\":"); key != std::string::npos;
       key = entries.find("{\"line\":", key + 1)) {
    // The key {"line": is 8 characters long, so the number starts at key + 8, and stoi stops at
    // the comma after it.
    EXPECT_EQ(std::stoi(entries.substr(key + 8)), next) << key;
    ++next;
  }
  // One past the last line, so no entry is missing at the end and, with the check in the loop,
  // none comes twice.
  EXPECT_EQ(next, kEntries + 1);

  for (const unsigned cpus : {0U, 1U, 3U}) {
    // Only the CPU count changes between these reports; 0 is tried as well, and must give the same
    // text.
    run.cpus = cpus;
    // Compared inside EXPECT_TRUE so that a failure does not print two reports of 20,000 entries.
    EXPECT_TRUE(TextReport(run, Marks::Ascii) == text) << cpus << " cpus";
    EXPECT_TRUE(JsonReport(run) == json) << cpus << " cpus";
  }
}

}  // namespace
}  // namespace namemend
