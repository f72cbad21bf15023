/*
 * Holds the warning table to everything that must agree with it: the order of WarningCode, the
 * strings the run prints, the manual page and the JSON schema. Most table tests walk
 * WarningKinds(), so a new row is tested as soon as it is in the table. The quoting functions and
 * the PowerShell command are compared with exact strings, and no shell is started. The last two
 * tests open their files by bare name, so they must run in the directory that holds them.
 */
#include "check/check_warning.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/run.h"
#include "messages/message_scan.h"
#include "testing/case_name.h"

namespace namemend {
namespace {

TEST(WarningTable, RowsFollowTheCodesAndNoWordIsGivenTwice) {
  std::set<std::string_view> words;
  const std::span<const WarningKind> kinds = WarningKinds();
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    // The position of a row is its code's value: row 0 must be ByteOrderMark, row 1 LfMerge.
    EXPECT_EQ(static_cast<std::size_t>(kinds[i].code), i) << kinds[i].word;
    EXPECT_TRUE(words.insert(kinds[i].word).second) << kinds[i].word;
    EXPECT_FALSE(kinds[i].meaning.empty()) << kinds[i].word;
    // Addresses are compared, so KindOf must return the table's own row and not an equal copy.
    EXPECT_EQ(&KindOf(kinds[i].code), &kinds[i]);
  }
  // The loop sees only the rows that exist and would pass a table cut short, so the last row is
  // pinned to the last code. A code added after NoFiles has to be named here.
  EXPECT_EQ(kinds.back().code, WarningCode::NoFiles);
}

// Every text, made from facts that hold every hostile byte, shows none of
// them raw: a warning cannot steer a terminal whatever it quotes.
TEST(WarningTable, EveryTextShowsHostileFactsEscaped) {
  // An escape sequence that sets a terminal's title, then U+009B (a one-character control sequence
  // introducer) in UTF-8, then a byte that UTF-8 never uses. The literal is split before "2J"
  // because a \x escape takes every hex digit after it, so "\x9B2" would be read as one number.
  const std::string hostile =
      "\x1B]0;owned\x07\xC2\x9B"
      "2J\xFF";
  WarningFacts facts;
  facts.line = 3;
  facts.otherLine = 5;
  facts.path = "/area/" + hostile;
  facts.name = hostile;
  facts.other = hostile;
  facts.names = {hostile, "x" + hostile};
  facts.count = 2;
  for (const WarningKind& kind : WarningKinds()) {
    // A row's text may turn on the flag, so both of its wordings are made.
    for (const bool flag : {false, true}) {
      facts.flag = flag;
      for (const Marks marks : {Marks::Ascii, Marks::Utf8}) {
        const std::string text =
            WarningText(CheckWarning{kind.code, facts}, marks);
        EXPECT_FALSE(text.empty()) << kind.word;
        EXPECT_EQ(text.find_first_of(std::string("\x1B\x07\xFF", 3)),
                  std::string::npos)
            << kind.word << ": " << text;
        // The two bytes are sought as a pair: C2 alone also begins harmless characters, which a
        // text under Marks::Utf8 may hold.
        EXPECT_EQ(text.find("\xC2\x9B"), std::string::npos) << kind.word;
      }
    }
  }
}

// Every text's words agree in number with the count it gives.
TEST(WarningTable, WordsAgreeWithTheirCount) {
  // A phrase that no text may contain when its facts give this count.
  struct Wrong {
    std::uint64_t count;
    const char* phrase;
  };
  // The singular nouns end in a blank or a comma, since "0 file" alone would also be found in the
  // correct "0 files".
  const Wrong wrongs[] = {
      {0, "0 file "},          {0, "0 file,"},         {0, "0 message "},
      {1, "1 files"},          {1, "1 messages"},      {1, "1 entries"},
      {1, "replacements are"}, {1, "messages hold"},   {2, "2 file "},
      {2, "2 message "},       {2, "replacements is"}, {2, "messages holds"},
  };
  for (const WarningKind& kind : WarningKinds()) {
    for (const Wrong& wrong : wrongs) {
      WarningFacts facts = FactsAbout("NAME", "/area/1.MSG");
      facts.count = wrong.count;
      facts.other = "OTHER";
      // The added blank lets a phrase such as "2 file " be found at the very end of a text too.
      const std::string text =
          WarningText(CheckWarning{kind.code, facts}, Marks::Ascii) + " ";
      EXPECT_EQ(text.find(wrong.phrase), std::string::npos)
          << kind.word << ": " << text;
    }
  }
}

// What a warning quotes of the transcript is what the run prints, in its
// text and in the meaning the manual page gives.
TEST(WarningTable, QuotesTheTranscriptAsTheRunPrintsIt) {
  // The double quotes are part of what is sought, so a warning must quote the whole string and not
  // just contain its words.
  const std::string trouble = "\"" + std::string(kTroubleText) + "\"";
  const std::string noFiles = "\"" + std::string(kNoFilesText) + "\"";
  struct Quote {
    WarningCode code;
    std::vector<std::string> texts;
  };
  const Quote quotes[] = {
      {WarningCode::TrailingBlanks, {trouble}},
      {WarningCode::EntryTooLong, {trouble}},
      {WarningCode::ConfigUnreadable, {trouble}},
      {WarningCode::NoDirectory, {trouble}},
      {WarningCode::StoppingName, {trouble}},
      {WarningCode::Trouble, {trouble}},
      {WarningCode::NoFiles, {noFiles, std::string(kMessagePattern)}},
  };
  for (const Quote& quote : quotes) {
    const std::string text = WarningText(
        CheckWarning{quote.code, FactsAbout("1.MSG", "/area/1.MSG")},
        Marks::Ascii);
    for (const std::string& quoted : quote.texts) {
      EXPECT_NE(text.find(quoted), std::string::npos)
          << CodeWord(quote.code) << ": " << text;
    }
  }
  // The meaning is fixed text with no facts in it, so it is checked on its own against the same
  // constants.
  const std::string_view meaning = KindOf(WarningCode::NoFiles).meaning;
  EXPECT_NE(meaning.find(noFiles), std::string_view::npos) << meaning;
  EXPECT_NE(meaning.find(kMessagePattern), std::string_view::npos) << meaning;
}

// The warnings pile up in one vector, each graver than those before it, so the result climbs from
// Note to Warning to StopsRun.
TEST(WarningTable, GravestSeverityDecides) {
  std::vector<CheckWarning> warnings;
  EXPECT_EQ(GravestOf(warnings), Severity::Note);
  Raise(warnings, WarningCode::UnmatchedEntry);
  EXPECT_EQ(GravestOf(warnings), Severity::Note);
  Raise(warnings, WarningCode::Link);
  EXPECT_EQ(GravestOf(warnings), Severity::Warning);
  Raise(warnings, WarningCode::EmptyLine);
  EXPECT_EQ(GravestOf(warnings), Severity::StopsRun);
}

// A name and the exact word expected for it, used for both shells.
struct ShellCase {
  std::string text;
  std::string word;
};

class ShellWordTest : public ::testing::TestWithParam<ShellCase> {};

TEST_P(ShellWordTest, ReadsBackAsOneWordAndNoOption) {
  EXPECT_EQ(ShellWord(GetParam().text), GetParam().word);
}

// POSIX single quotes cannot hold a single quote, so it's.cfg closes them, adds \' and opens them
// again. The empty name needs '' because without quotes it would be no word at all.
INSTANTIATE_TEST_SUITE_P(
    Names, ShellWordTest,
    ::testing::Values(ShellCase{"NAMEMEND.CFG", "NAMEMEND.CFG"},
                      ShellCase{"maps/my-map_1.cfg", "maps/my-map_1.cfg"},
                      ShellCase{"my map.cfg", "'my map.cfg'"},
                      ShellCase{"it's.cfg", "'it'\\''s.cfg'"},
                      ShellCase{"-n.cfg", "./-n.cfg"},
                      ShellCase{"$HOME", "'$HOME'"}, ShellCase{"", "''"}),
    [](const ::testing::TestParamInfo<ShellCase>& info) {
      // gtest wants test names that are unique and free of punctuation, so a text such as "$HOME"
      // or "" cannot serve as it is.
      return CaseName(info.param.text, info.index);
    });

class PowerShellWordTest : public ::testing::TestWithParam<ShellCase> {};

TEST_P(PowerShellWordTest, ReadsBackAsOneWordWhateverItHolds) {
  EXPECT_EQ(PowerShellWord(GetParam().text), GetParam().word);
}

// Inside PowerShell's single quotes only a quote is special, and it is doubled; $, backticks and
// double quotes stay as they are. The lone bytes E2 80 begin a typographic quote but do not finish
// it, so they must come through unchanged.
INSTANTIATE_TEST_SUITE_P(
    Names, PowerShellWordTest,
    ::testing::Values(
        ShellCase{"NAMEMEND.CFG", "'NAMEMEND.CFG'"},
        ShellCase{"my map.cfg", "'my map.cfg'"},
        ShellCase{"it's.cfg", "'it''s.cfg'"},
        ShellCase{"$HOME `x` \"y\".cfg", "'$HOME `x` \"y\".cfg'"},
        ShellCase{"-n.cfg", "'-n.cfg'"},
        // The typographic single quotes are quotes to PowerShell too.
        ShellCase{"a\xE2\x80\x98"
                  "b\xE2\x80\x99"
                  "c\xE2\x80\x9A\xE2\x80\x9B",
                  "'a\xE2\x80\x98\xE2\x80\x98"
                  "b\xE2\x80\x99\xE2\x80\x99"
                  "c\xE2\x80\x9A\xE2\x80\x9A\xE2\x80\x9B\xE2\x80\x9B'"},
        ShellCase{"\xE2\x80", "'\xE2\x80'"}, ShellCase{"", "''"}),
    [](const ::testing::TestParamInfo<ShellCase>& info) {
      return CaseName(info.param.text, info.index);
    });

// The order of the two replacements matters: the second meets only CR LF ends. "a", LF, blank, LF,
// "b" first becomes "a", CR LF, blank, CR LF, "b", then "a", CR LF, "b".
TEST(PowerShellLineEndCommandTest, ChangesOnlyLineEndsAndLinesOfBlanks) {
  // Read as bytes (Latin-1 keeps each), an LF with any CRs before it
  // becomes CR LF, a line of blanks or tabs alone goes (the last one too,
  // ended or not), and the bytes are written back: a byte order mark stays.
  EXPECT_EQ(PowerShellLineEndCommand("it's.cfg"),
            "$f = Convert-Path -LiteralPath 'it''s.cfg'; "
            "$e = [Text.Encoding]::GetEncoding(28591); "
            "[IO.File]::WriteAllBytes($f, $e.GetBytes(($e.GetString("
            "[IO.File]::ReadAllBytes($f)) -replace '\\r*\\n', \"`r`n\" "
            "-replace '(?m)^[ \\t]*\\r?$\\n?', '')))");
}

// The manual page's list of warnings, as "word" -> {severity, meaning}:
// each item of the WARNINGS section is a .TP whose tag line is
// .BR word " (severity)" and whose lines after it, joined, are its
// meaning. troff's \- reads as -, and \& as nothing.
struct ManualItem {
  std::string severity;
  std::string meaning;
};

// Other backslashes are copied as they stand. compare stops at the end of the line, so a lone
// backslash there is kept too.
std::string WithoutTroffEscapes(std::string line) {
  std::string plain;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line.compare(i, 2, "\\-") == 0) {
      plain.push_back('-');
      ++i;
    } else if (line.compare(i, 2, "\\&") == 0) {
      ++i;
    } else {
      plain.push_back(line[i]);
    }
  }
  return plain;
}

// Reads line by line: .TP announces a tag line, the tag line opens an item, and plain lines add to
// it until a line that starts with a dot. The item pointer stays good while the map grows, since
// std::map does not move its elements.
std::map<std::string, ManualItem> ManualWarnings(const std::string& page) {
  std::map<std::string, ManualItem> items;
  std::istringstream lines(page);
  std::string line;
  bool inSection = false;
  ManualItem* item = nullptr;
  bool tagNext = false;
  while (std::getline(lines, line)) {
    if (line.starts_with(".SH")) {
      inSection = line == ".SH WARNINGS";
      item = nullptr;
      continue;
    }
    if (!inSection) continue;
    if (line == ".TP") {
      tagNext = true;
      item = nullptr;
      continue;
    }
    if (tagNext) {
      tagNext = false;
      // A tag of another shape opens no item, so the text below it is dropped and its code is
      // later reported as not in the manual.
      const std::size_t open = line.find(" \" (");
      if (!line.starts_with(".BR ") || open == std::string::npos) continue;
      const std::string word = WithoutTroffEscapes(line.substr(4, open - 4));
      item = &items[word];
      // Skips the four characters before the severity and drops the two after it. In .BR word "
      // (note)" open is 8 and the size 18, which leaves 18 - 8 - 4 - 2 = 4 characters from 12 on:
      // note.
      item->severity = WithoutTroffEscapes(
          line.substr(open + 4, line.size() - open - 4 - 2));
      continue;
    }
    if (line.starts_with(".")) {
      item = nullptr;
      continue;
    }
    if (item != nullptr) {
      if (!item->meaning.empty()) item->meaning += ' ';
      item->meaning += WithoutTroffEscapes(line);
    }
  }
  return items;
}

TEST(WarningTable, ManualPageListsEveryCodeWithItsSeverityAndMeaning) {
  // The build copies the page beside this test.
  std::ifstream in("namemend-check.1");
  ASSERT_TRUE(in.good()) << "the manual page is not beside the test";
  const std::string page((std::istreambuf_iterator<char>(in)),
                         std::istreambuf_iterator<char>());
  std::map<std::string, ManualItem> listed = ManualWarnings(page);
  for (const WarningKind& kind : WarningKinds()) {
    const auto item = listed.find(std::string(kind.word));
    ASSERT_NE(item, listed.end()) << kind.word << " is not in the manual";
    EXPECT_EQ(item->second.severity, SeverityWord(kind.severity)) << kind.word;
    EXPECT_EQ(item->second.meaning, kind.meaning) << kind.word;
    // Matched items are taken out, so what is left after the loop is in the manual alone.
    listed.erase(item);
  }
  for (const auto& [word, item] : listed) {
    ADD_FAILURE() << word << " is in the manual but not in the table";
  }
}

// The schema of the JSON report names every code of the table as a value
// of "code", and no other.
TEST(WarningTable, JsonSchemaListsEveryCode) {
  std::ifstream in("namemend-check.schema.json");
  ASSERT_TRUE(in.good()) << "the schema is not beside the test";
  const std::string schema((std::istreambuf_iterator<char>(in)),
                           std::istreambuf_iterator<char>());
  // The schema is searched as text, not parsed: the first "code": { in exactly this spacing must
  // be the one whose bracketed list holds the codes.
  const std::size_t code = schema.find("\"code\": {");
  ASSERT_NE(code, std::string::npos);
  const std::size_t from = schema.find('[', code);
  const std::size_t to = schema.find(']', from);
  ASSERT_NE(to, std::string::npos);
  std::set<std::string> listed;
  // Steps from one opening quote to the next by way of the closing one. In ["a", "b"] at is 1, the
  // closing quote 3, and the next opening quote 6. When no quote is left, npos is not below to and
  // the loop ends.
  for (std::size_t at = schema.find('"', from); at < to;
       at = schema.find('"', schema.find('"', at + 1) + 1)) {
    const std::size_t end = schema.find('"', at + 1);
    listed.insert(schema.substr(at + 1, end - at - 1));
  }
  std::set<std::string> words;
  for (const WarningKind& kind : WarningKinds()) {
    words.insert(std::string(kind.word));
  }
  EXPECT_EQ(listed, words);
}

}  // namespace
}  // namespace namemend
