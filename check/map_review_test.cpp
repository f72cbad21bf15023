#include "check/map_review.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "check/check_warning.h"
#include "core/run_context.h"
#include "host/system_host.h"
#include "namemap/config_reader.h"
#include "namemap/name_map_loader.h"
#include "testing/case_name.h"
#include "testing/fake_host.h"

namespace namemend {
namespace {

struct WarningCase {
  const char* name;
  std::string config;
  const char* code;
  int line;
};

class MapWarningTest : public ::testing::TestWithParam<WarningCase> {};

TEST_P(MapWarningTest, FixtureGivesItsWarningOnItsLine) {
  const WarningCase& c = GetParam();
  const MapReview review = ReviewMap(c.config);
  bool found = false;
  for (const CheckWarning& warning : review.warnings) {
    if (CodeWord(warning.code) == c.code) {
      found = true;
      EXPECT_EQ(warning.facts.line, c.line)
          << WarningText(warning, Marks::Utf8);
    }
  }
  EXPECT_TRUE(found) << "no " << c.code;
}

const std::string kLong = std::string(40, 'x');
// 35 ASCII bytes, then "é" (C3 A9): the cut at 36 falls inside it.
const std::string kSplit = std::string(35, 'y') + "\xC3\xA9";

INSTANTIATE_TEST_SUITE_P(
    Fixtures, MapWarningTest,
    ::testing::Values(
        WarningCase{"LfOnlyLinesMerge", "A=B\r\nC=D\nE=F\r\n", "lf-merge", 2},
        WarningCase{"LfAtTheEndOnly", "A=B\n", "lf-line-end", 1},
        WarningCase{"EmptyLine", "A=B\r\n\r\nC=D\r\n", "empty-line", 2},
        WarningCase{"BlankLine", "A=B\r\n   \r\nC=D\r\n", "empty-line", 2},
        WarningCase{"TwoCommas", "A=B,,C=D\r\n", "empty-entry", 1},
        WarningCase{"NoEquals", "A=B\r\nplain\r\n", "no-equals", 2},
        WarningCase{"BlanksAfterLastLineEnd", "A=B\r\nC=D\r\n  ",
                    "trailing-blanks", 3},
        WarningCase{"HashComment", "A=B\r\n# note=x\r\n", "comment-like", 2},
        WarningCase{"SemicolonComment", "; old\r\n", "comment-like", 1},
        WarningCase{"SlashComment", "A=B\r\n// x=y\r\n", "comment-like", 2},
        WarningCase{"DuplicateMatch", "A=X\r\nB=Y\r\nC=X\r\n",
                    "duplicate-match", 3},
        WarningCase{"LongReplacement", kLong + "=B\r\n", "long-replacement", 1},
        WarningCase{"CutSplitsCharacter", "A=B\r\n" + kSplit + "=C\r\n",
                    "replacement-cut-splits-character", 2},
        WarningCase{"LongMatch", "A=" + kLong + "\r\n", "long-match", 1},
        WarningCase{"EmptyMatch", "A=B\r\nC=  \r\n", "empty-match", 2},
        WarningCase{"SelfMap", "A=B\r\nSame=Same\r\n", "self-map", 2},
        WarningCase{"ByteOrderMark",
                    "\xEF\xBB\xBF"
                    "A=B\r\n",
                    "byte-order-mark", 1}),
    [](const ::testing::TestParamInfo<WarningCase>& info) {
      // These become part of the test names, so GoogleTest needs them unique and made of letters,
      // digits or underscores.
      return std::string(info.param.name);
    });

TEST(MapReview, CleanMapGivesNoWarning) {
  const MapReview review = ReviewMap(
      "  Joe Bloggs  =  JBLOGGS\r\n\"Smith, John=JSMITH\"\r\n"
      "Mary Jones=MJONES,Mary Jones=mary jones\r\n");
  EXPECT_TRUE(review.warnings.empty())
      << CodeWord(review.warnings.front().code);
  EXPECT_FALSE(review.rejected);
  EXPECT_FALSE(review.trouble);
  ASSERT_EQ(review.entries.size(), 4U);
  EXPECT_EQ(review.entries[2].line, 3);
  EXPECT_EQ(review.entries[3].line, 3);
}

// The codes and lines of a review's warnings, as "code:line".
std::vector<std::string> CodesOf(const MapReview& review) {
  std::vector<std::string> codes;
  for (const CheckWarning& warning : review.warnings) {
    codes.push_back(std::string(CodeWord(warning.code)) + ":" +
                    std::to_string(warning.facts.line));
  }
  return codes;
}

TEST(MapReview, EveryLineThatRejectsTheMapIsNamedInOnePass) {
  const MapReview review =
      ReviewMap("A=B\r\n\r\nC=D\r\nplain\r\nE=F,,G=H\r\n# note\r\n  \r\n");
  EXPECT_TRUE(review.rejected);
  EXPECT_EQ(CodesOf(review),
            (std::vector<std::string>{"empty-line:2", "no-equals:4",
                                      "empty-entry:5", "no-equals:6",
                                      "comment-like:6", "empty-line:7"}));
  // The entries are the ones loaded before the first that rejects the map.
  ASSERT_EQ(review.entries.size(), 1U);
  EXPECT_EQ(review.entries[0].match(), "B");
}

// A map with several mistakes has each of them told at once: mending the
// first does not bring the next to light.
TEST(MapReview, RejectedMapStillHasItsTrailingBlanksTold) {
  EXPECT_EQ(CodesOf(ReviewMap("A=B\r\nplain\r\n   ")),
            (std::vector<std::string>{"no-equals:2", "trailing-blanks:3"}));
}

TEST(MapReview, EntryCutAtACommaIsToldToQuoteTheName) {
  const MapReview cut = ReviewMap("A=B\r\nSmith, John=JSMITH\r\n");
  ASSERT_EQ(CodesOf(cut), std::vector<std::string>{"no-equals:2"});
  EXPECT_EQ(WarningText(cut.warnings[0], Marks::Ascii),
            "the entry \"Smith\" holds no \"=\": namemend rejects the whole "
            "map; a name that holds a comma must be in double quotes, as in "
            "\"Smith, John=JSMITH\"");
  // No "=" after the comma on the line, or no comma at all: no hint.
  for (const char* config :
       {"plain, other\r\nA=B\r\n", "plain\r\nA=B,C=D\r\n"}) {
    const MapReview plain = ReviewMap(config);
    ASSERT_FALSE(plain.warnings.empty()) << config;
    EXPECT_EQ(WarningText(plain.warnings[0], Marks::Ascii).find("quotes"),
              std::string::npos)
        << config;
  }
}

// Each fixture sits one step from a bound of a rule of the review: the
// warning comes or stays away exactly as the rule says.
struct BoundCase {
  const char* name;
  std::string config;
  std::vector<std::string> codes;  // as CodesOf
};

class MapBoundTest : public ::testing::TestWithParam<BoundCase> {};

TEST_P(MapBoundTest, WarningsAtTheBoundsOfTheRules) {
  EXPECT_EQ(CodesOf(ReviewMap(GetParam().config)), GetParam().codes);
}

// count entries N=Mn, each match name its own, one a line.
std::string DistinctEntries(int count) {
  std::string config;
  for (int i = 1; i <= count; ++i) {
    config += "N=M" + std::to_string(i) + "\r\n";
  }
  return config;
}

INSTANTIATE_TEST_SUITE_P(
    Bounds, MapBoundTest,
    ::testing::Values(
        // Each duplicate names the first entry of its match name.
        BoundCase{"DuplicateAfterTheSixteenthEntry",
                  DistinctEntries(20) + "X=M18\r\nY=M3\r\n",
                  {"duplicate-match:21", "duplicate-match:22"}},
        BoundCase{
            "ReplacementOfExactly36Bytes", std::string(36, 'r') + "=B\r\n", {}},
        BoundCase{"ReplacementOf37Bytes",
                  std::string(37, 'r') + "=B\r\n",
                  {"long-replacement:1"}},
        // Cut at 36 bytes, the replacement leaves SYSOP and 31 blanks,
        // which the run compares as SYSOP: in effect a name mapped to
        // itself.
        BoundCase{"ReplacementCutToTheMatchAndBlanks",
                  "SYSOP" + std::string(31, ' ') + "X=SYSOP\r\n",
                  {"long-replacement:1", "self-map:1"}},
        BoundCase{
            "ReplacementThatOnlyStartsLikeTheMatch", "SYSOPS=SYSOP\r\n", {}}),
    [](const ::testing::TestParamInfo<BoundCase>& info) {
      return std::string(info.param.name);
    });

struct PlaceCase {
  const char* name;
  std::string config;
  std::vector<int> lines;  // of each entry
};

class EntryLineTest : public ::testing::TestWithParam<PlaceCase> {};

// Each entry carries the line it starts on, whatever ends the entry
// before it (a lone CR, text after a closing quote, a Ctrl-Z).
TEST_P(EntryLineTest, EntriesStartOnTheirLines) {
  const MapReview review = ReviewMap(GetParam().config);
  std::vector<int> lines;
  for (const ReviewedEntry& entry : review.entries) lines.push_back(entry.line);
  EXPECT_EQ(lines, GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Maps, EntryLineTest,
    ::testing::Values(
        PlaceCase{"CrLfAndCommas", "A=B\r\nC=D,E=F\r\n\r\n", {1, 2, 2}},
        PlaceCase{"ByteOrderMark",
                  "\xEF\xBB\xBF"
                  "A=B\r\nC=D\r\n",
                  {1, 2}},
        PlaceCase{
            "QuotedCommaAndBlanks", "  \"S, J=JS\" ,X=Y\r\n  P=Q", {1, 1, 2}},
        PlaceCase{"LoneCr", "A=B\rC=D\r\nE=F", {1, 2, 3}},
        PlaceCase{"TextAfterAClosingQuote", "\"A=B\"x=y\r\nC=D", {1, 1, 2}},
        PlaceCase{"CtrlZEndsTheMap",
                  "A=B\r\nC=D\x1A"
                  "E=F\r\n",
                  {1, 2}},
        PlaceCase{"LongLine", std::string(2000, 'x') + "=y\r\nA=B", {1, 2}}),
    [](const ::testing::TestParamInfo<PlaceCase>& info) {
      return std::string(info.param.name);
    });

TEST(MapReview, LineEndWarningsGiveTheCommandThatMendsTheFile) {
  const MapReview merged = ReviewMap("A=B\nC=D\r\n", "my map.cfg");
  ASSERT_EQ(CodesOf(merged), std::vector<std::string>{"lf-merge:1"});
  // The command is the one for the shell of the system the check runs on.
  const bool posix = UserShell() == CommandShell::Posix;
  EXPECT_EQ(WarningText(merged.warnings[0], Marks::Ascii),
            "this line and the lines up to line 2 end in a bare LF, which "
            "ends no entry: they read as the one entry \"A=BC=D\"; line ends "
            "must be CR LF, convert the file with: " +
                (posix ? std::string("sed -i -e 's/\\r*$/\\r/' -e "
                                     "'/^[ \\t]*\\r$/d' 'my map.cfg'")
                       : PowerShellLineEndCommand("my map.cfg")));
  const MapReview dropped = ReviewMap("A=B\r\nC=D\n");
  ASSERT_EQ(CodesOf(dropped), std::vector<std::string>{"lf-line-end:2"});
  EXPECT_NE(WarningText(dropped.warnings[0], Marks::Utf8)
                .find(posix ? "' NAMEMEND.CFG"
                            : PowerShellLineEndCommand("NAMEMEND.CFG")),
            std::string::npos);
}

// count entries, one a line, each its own match name.
std::string ManyEntries(int count) {
  std::string map;
  for (int i = 0; i < count; ++i) {
    map += 'R';
    map += std::to_string(i);
    map += "=M";
    map += std::to_string(i);
    map += "\r\n";
  }
  return map;
}

// Far more entries than the review reads ahead of its review: what ends
// the reading is told on its own line, after every entry read before it.
TEST(MapReview, TroubleAfterManyEntriesIsToldOnItsLine) {
  const MapReview blanks = ReviewMap(ManyEntries(40) + "   ");
  EXPECT_TRUE(blanks.trouble);
  EXPECT_EQ(blanks.entries.size(), 40U);
  ASSERT_EQ(blanks.warnings.size(), 1U);
  EXPECT_EQ(blanks.warnings[0].code, WarningCode::TrailingBlanks);
  EXPECT_EQ(blanks.warnings[0].facts.line, 41);
  const MapReview tooLong =
      ReviewMap(ManyEntries(30) + std::string(70000, 'x') + "=Y\r\nP=Q\r\n");
  EXPECT_TRUE(tooLong.trouble);
  EXPECT_EQ(tooLong.entries.size(), 30U);
  ASSERT_FALSE(tooLong.warnings.empty());
  EXPECT_EQ(tooLong.warnings.back().code, WarningCode::EntryTooLong);
  EXPECT_EQ(tooLong.warnings.back().facts.line, 31);
}

TEST(MapReview, RejectionAndTroubleStopTheRun) {
  const MapReview rejected = ReviewMap("A=B\r\n\r\n");
  EXPECT_TRUE(rejected.rejected);
  ASSERT_FALSE(rejected.warnings.empty());
  EXPECT_EQ(SeverityOf(rejected.warnings.front()), Severity::StopsRun);
  const MapReview trouble = ReviewMap("A=B\r\n ");
  EXPECT_TRUE(trouble.trouble);
  EXPECT_EQ(trouble.entries.size(), 1U);
}

TEST(MapReview, MergedLinesNameTheirRange) {
  const MapReview review = ReviewMap("A=B\nC=D\nE=F\r\nG=H\r\n");
  ASSERT_EQ(review.entries.size(), 2U);
  EXPECT_EQ(review.entries[0].line, 1);
  EXPECT_EQ(review.entries[0].lastLine, 3);
  EXPECT_EQ(review.entries[0].match(), "BC=DE=F");
  EXPECT_EQ(review.entries[1].line, 4);
}

// The entries the review reports are the ones the run's loader loads.
class SameEntriesTest : public ::testing::TestWithParam<std::string> {};

TEST_P(SameEntriesTest, ReviewedEntriesEqualLoadedOnes) {
  FakeHost host;
  host.AddFile("NAMEMEND.CFG", GetParam());
  RunContext context(host);
  ConfigReader reader(host);
  NameMap loaded;
  bool accepted = false;
  try {
    accepted = LoadNameMap(context, reader, loaded);
  } catch (...) {
  }
  const MapReview review = ReviewMap(GetParam());
  ASSERT_EQ(review.entries.size(), loaded.entryCount());
  for (std::size_t i = 0; i < loaded.entryCount(); ++i) {
    EXPECT_EQ(review.entries[i].replacement(), loaded.entry(i).replacementName);
    EXPECT_EQ(review.entries[i].match(), loaded.entry(i).matchName);
  }
  if (accepted) {
    EXPECT_FALSE(review.rejected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Configs, SameEntriesTest,
    ::testing::Values(
        std::string("A=B\r\n"), std::string("  A  =  B  ,C=D\r\n"),
        std::string("\"Smith, John=JS\"  ,X=Y\r\n"),
        std::string("A=B\nC=D\n\nE=F\r\n"), std::string("A=B\r\n\r\nC=D"),
        std::string("\xEF\xBB\xBF"
                    "A=B\r\n"),
        std::string("A=B\x1A"
                    "C=D\r\n"),
        std::string("A\0=B\r\n", 6), std::string("\tA=B\r\n\t\"Q=R\"\r\n"),
        std::string("A=B\r\r\nC=D"),
        std::string(700, 'x') + "=" + std::string(600, 'y') + "\r\nP=Q",
        std::string("A=B\r\n   "), ManyEntries(40) + "   ",
        ManyEntries(20) + "X\r\n" + ManyEntries(20),
        ManyEntries(17) + "R3=M3\r\n" + ManyEntries(5)),
    [](const ::testing::TestParamInfo<std::string>& info) {
      return CaseName(info.param, info.index);
    });

}  // namespace
}  // namespace namemend
