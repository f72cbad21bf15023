#include "check/check_report.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "testing/case_name.h"

namespace namemend {
namespace {

struct EndingCase {
  std::string transcript;
  std::string ending;
};

class TranscriptEndingTest : public ::testing::TestWithParam<EndingCase> {};

TEST_P(TranscriptEndingTest, KeepsTheLinesAfterTheHeader) {
  EXPECT_EQ(TranscriptEnding(GetParam().transcript), GetParam().ending);
}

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

CheckRun TroubleRun() {
  CheckRun run;
  run.configRead = true;
  run.prediction.outcome = Outcome::Trouble;
  run.transcript = "\a\r\nTrouble with NAMEMEND.CFG\r\n";
  FileChange change;
  change.directory = "/area/";
  change.name = "\xFF.MSG";
  change.fieldBefore = std::string(36, '\0');
  change.fieldAfter = "Joe" + std::string(33, '\0');
  change.writes = 3;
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
  EXPECT_TRUE(json.starts_with(
      R"({"format":1,"outcome":"trouble","tally":null,"exit_status":2)"))
      << json;
  EXPECT_NE(json.find(R"("path_hex":"2f617265612fff2e4d5347")"),
            std::string::npos)
      << json;
  EXPECT_NE(json.find("\"after\":\"4a6f6500"), std::string::npos);
  EXPECT_NE(json.find(R"("code":"stopping-name","severity":"stops-run",)"
                      R"("message":"40000.MSG: its base name)"),
            std::string::npos)
      << json;
  EXPECT_NE(json.find(R"("transcript":"\u0007\r\nTrouble)"), std::string::npos);
}

TEST(TextReport, ShowsChangesWarningsAndEnding) {
  const std::string text = TextReport(TroubleRun());
  EXPECT_NE(text.find("/area/\\xff.MSG  \"\" -> \"Joe\" (3 writes)\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Warnings:\n  40000.MSG: its base name is no number"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("after rewriting 1 file [stopping-name]\n"),
            std::string::npos);
  EXPECT_NE(text.find("Ending:\n  Trouble with NAMEMEND.CFG\n"),
            std::string::npos);
}

// text kept among the bytes of map, as the review keeps its entries' names.
std::string_view KeptIn(MapReview& map, std::string_view text) {
  map.bytes.push_back(std::make_unique<char[]>(text.size()));
  std::memcpy(map.bytes.back().get(), text.data(), text.size());
  return {map.bytes.back().get(), text.size()};
}

// A run whose names and directory hold every kind of byte that could
// steer a terminal, with a note and a warning.
CheckRun HostileRun() {
  CheckRun run;
  run.configRead = true;
  run.prediction.outcome = Outcome::Adjusted;
  run.prediction.tally = "1";
  const std::string hostile =
      "\x1B]0;owned\x07\xC2\x9B"
      "2J\xFF";
  ReviewedEntry entry;
  entry.line = 1;
  entry.replacement = KeptIn(run.map, "Joe Bloggs");
  entry.match = KeptIn(run.map, "J_B" + hostile);
  run.map.entries.push_back(entry);
  run.area.dosDirectory = "M" + hostile + "\\";
  run.area.hostDirectory = "/m" + hostile + "/";
  run.area.messageFiles = {"1.MSG"};
  FileChange change;
  change.directory = run.area.hostDirectory;
  change.name = "1.MSG";
  change.fieldBefore = "A B" + std::string(33, '\0');
  change.fieldAfter = "Joe Bloggs" + std::string(26, '\0');
  change.writes = 1;
  change.sizeBefore = change.sizeAfter = 36;
  run.changes.push_back(change);
  WarningFacts facts;
  facts.line = 1;
  facts.name.assign(entry.match);
  Raise(run.warnings, WarningCode::UnmatchedEntry, facts);
  facts = {};
  facts.name = "2.MSG";
  facts.path = run.area.hostDirectory + "2.MSG";
  Raise(run.warnings, WarningCode::ReadOnly, facts);
  run.transcript = "\r\nScanning\r\nM" + hostile +
                   "\\\r\n ...\r\n\r\n\r\n\r\n 1 messages adjusted\r\n";
  return run;
}

TEST(TextReport, NoOutsideByteCanSteerTheTerminal) {
  for (const Marks marks : {Marks::Ascii, Marks::Utf8}) {
    const std::string text = TextReport(HostileRun(), marks);
    for (const char* raw : {"\x1B", "\x07", "\xC2\x9B", "\xFF"}) {
      EXPECT_EQ(text.find(raw), std::string::npos) << text;
    }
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
  EXPECT_NE(ascii.find("line 1: \"Joe_Bloggs\" = \"J\\x5fB\\x1b"),
            std::string::npos)
      << ascii;
  EXPECT_NE(ascii.find("\"A_B\" -> \"Joe_Bloggs\""), std::string::npos);
  const std::string utf8 = TextReport(HostileRun(), Marks::Utf8);
  EXPECT_NE(utf8.find("line 1: \"Joe\xC2\xB7"
                      "Bloggs\" = \"J_B\\x1b"),
            std::string::npos)
      << utf8;
}

TEST(TextReport, NotesStandApartFromWarnings) {
  const std::string text = TextReport(HostileRun(), Marks::Utf8);
  const std::size_t warnings = text.find("Warnings:\n  2.MSG is read-only");
  const std::size_t notes = text.find(
      "Notes:\n  line 1: no message that the run reads holds the match name");
  EXPECT_NE(warnings, std::string::npos) << text;
  EXPECT_NE(notes, std::string::npos) << text;
  EXPECT_LT(warnings, notes);
  EXPECT_NE(text.find("[unmatched-entry]\n"), std::string::npos);
}

TEST(ExitStatus, NotesAloneLeaveItAtZero) {
  CheckRun run = HostileRun();
  run.warnings.pop_back();  // the read-only warning
  EXPECT_EQ(ExitStatusOf(run), 0);
  EXPECT_EQ(ExitStatusOf(HostileRun()), 1);
}

// A map of many entries is listed in pieces made at once: both reports
// still list every entry once, in the map's order, and the JSON array
// holds them as one list.
TEST(Reports, ManyEntriesAreListedOnceInOrder) {
  constexpr int kEntries = 20000;
  std::string config;
  for (int i = 0; i < kEntries; ++i) {
    config += "R" + std::to_string(i) + "=M" + std::to_string(i) + "\r\n";
  }
  CheckRun run;
  run.configRead = true;
  run.map = ReviewMap(config);
  ASSERT_EQ(run.map.entries.size(), static_cast<std::size_t>(kEntries));

  const std::string text = TextReport(run, Marks::Ascii);
  std::size_t at = 0;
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
  const std::size_t end = json.find(']', start);
  const std::string entries = json.substr(start, end - start + 1);
  EXPECT_EQ(entries.find(",,"), std::string::npos);
  EXPECT_EQ(entries.find("[,"), std::string::npos);
  EXPECT_EQ(entries.find(",]"), std::string::npos);
  int next = 1;
  for (std::size_t key = entries.find("{\"line\":"); key != std::string::npos;
       key = entries.find("{\"line\":", key + 1)) {
    EXPECT_EQ(std::stoi(entries.substr(key + 8)), next) << key;
    ++next;
  }
  EXPECT_EQ(next, kEntries + 1);
}

}  // namespace
}  // namespace namemend
