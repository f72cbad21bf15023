/*
 * Feeds whole config files, held as byte strings in a fake host, through LoadNameMap and checks
 * how the call ends, what it prints and which entries the map then holds. Most cases are rows of
 * one table run by a parameterized test, and each row gets its own host, reader and map, so no
 * state passes between rows. The single tests after it cover what a row cannot express: open
 * handles, a missing file, a read error and lookup by match name.
 */
#include "namemap/name_map_loader.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/run_context.h"
#include "core/run_failure.h"
#include "namemap/config_reader.h"
#include "testing/fake_host.h"

namespace namemend {
namespace {

using namespace std::string_literals;

// How the call ends: Loaded returns true and prints nothing, Rejected returns false after printing
// the rejection, and Trouble throws RunFailure and prints nothing.
enum class Outcome { Loaded, Rejected, Trouble };

// An expected entry: the replacement whole, as the map keeps it (it is
// written as its first 36 bytes, NUL-filled), and the match name.
using Pair = std::pair<std::string, std::string>;

struct LoadCase {
  // Becomes the last part of the test's name, so it must be unique in the table and hold only
  // letters, digits and underscores.
  const char* name;
  std::string input;  // the bytes of NAMEMEND.CFG
  Outcome outcome;
  // Also filled for Rejected and Trouble where entries came before the bad text, since a load that
  // stops early keeps what it has already appended.
  std::vector<Pair> entries;  // in the map afterwards, in order
};

// GoogleTest prints a failing parameter with this operator; without it the message would show the
// raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const LoadCase& c) {
  return out << c.name;
}

// The first CR LF is the empty line. BEL and the message follow on one line, with no line end
// between them.
constexpr char kRejectionOutput[] =
    "\r\n\aError in config file - aborting.\r\n";

// n lines "Rk=Mk" with CR LF ends, and the entries they give.
LoadCase ManyLines(const char* name, int n) {
  LoadCase c{name, "", Outcome::Loaded, {}};
  // Counts from 1, so n = 2 gives "R1=M1\r\nR2=M2\r\n" and the map's entry 0 is the pair "R1",
  // "M1".
  for (int k = 1; k <= n; ++k) {
    c.input += "R" + std::to_string(k) + "=M" + std::to_string(k) + "\r\n";
    c.entries.emplace_back("R" + std::to_string(k), "M" + std::to_string(k));
  }
  return c;
}

// Blanks have three different results here. Alone up to the end of the file, as in "a=b\r\n   ",
// they raise RunFailure. Before a line end they make an empty text, which is rejected for lack of
// "=". After a closing quote they are consumed together with the quoted text, so "\"a=b\"   "
// loads one entry.
std::vector<LoadCase> LoadCases() {
  // 100 bytes, the "=" and 199 bytes make a line of 300 bytes.
  const std::string line300 =
      std::string(100, 'R') + "=" + std::string(199, 'M');
  const std::string r40(40, 'W');
  // Kept apart and joined with + because a hex escape takes in every hex digit after it: written
  // in one literal, the "a" of "a=b" would become part of the last escape. The Ctrl-Z rows split
  // their literals for the same reason.
  const std::string mark = "\xEF\xBB\xBF";  // the UTF-8 byte order mark
  // A separator ends one text and reading starts anew after it. In "a=b,\r\n" the comma ends the
  // first text and the CR LF then ends an empty one, which is rejected; in "a=b," nothing is left
  // to read. LF is dropped without separating, and so is a CR right after it: "a=b\n\r\r\nc=d"
  // loses the LF and the first CR, and the remaining CR LF ends the line. A quote after a leading
  // tab does not protect a comma, so that row splits inside its quotes. Rows with NUL bytes need
  // the s suffix, as a plain literal would end at the first NUL.
  std::vector<LoadCase> cases = {
      // Separators.
      {"EmptyFile", "", Outcome::Loaded, {}},
      {"CrLfLines",
       "a=b\r\nc=d\r\n",
       Outcome::Loaded,
       {{"a", "b"}, {"c", "d"}}},
      {"LastLineWithoutLineEnd",
       "a=b\r\nc=d",
       Outcome::Loaded,
       {{"a", "b"}, {"c", "d"}}},
      {"CommasOnOneLine",
       "a=b,c=d\r\n",
       Outcome::Loaded,
       {{"a", "b"}, {"c", "d"}}},
      {"LoneCrSeparates",
       "a=b\rc=d",
       Outcome::Loaded,
       {{"a", "b"}, {"c", "d"}}},
      {"CommaAsVeryLastByte", "a=b,", Outcome::Loaded, {{"a", "b"}}},
      {"CommaBeforeLineEndGivesEmptyEntry",
       "a=b,\r\n",
       Outcome::Rejected,
       {{"a", "b"}}},
      {"TwoCommasGiveEmptyEntry",
       "a=b,,c=d\r\n",
       Outcome::Rejected,
       {{"a", "b"}}},
      {"EmptyLineBetweenLines",
       "a=b\r\n\r\nc=d\r\n",
       Outcome::Rejected,
       {{"a", "b"}}},
      {"BlankLineBetweenLines",
       "a=b\r\n   \r\nc=d\r\n",
       Outcome::Rejected,
       {{"a", "b"}}},
      {"CrCrLfGivesEmptyEntry", "a=b\r\r\n", Outcome::Rejected, {{"a", "b"}}},
      {"EntryWithoutEqualsFirst", "junk\r\na=b\r\n", Outcome::Rejected, {}},
      {"BlanksAfterLastLine", "a=b\r\n   ", Outcome::Trouble, {{"a", "b"}}},
      {"OnlyBlanks", "    ", Outcome::Trouble, {}},
      // Lone LF line ends do not separate.
      {"LoneLfJoinsLines", "a=b\nc=d\n", Outcome::Loaded, {{"a", "bc=d"}}},
      {"LfRunAndCrAfterItDropped",
       "a=b\n\n\r\nc=d",
       Outcome::Loaded,
       {{"a", "bc=d"}}},
      {"CrAfterLfThenCrLfEnds",
       "a=b\n\r\r\nc=d",
       Outcome::Loaded,
       {{"a", "b"}, {"c", "d"}}},
      // Ctrl-Z.
      {"CtrlZFirst",
       "\x1A"
       "a=b\r\n",
       Outcome::Loaded,
       {}},
      {"CtrlZAfterLastLine",
       "a=b\r\nc=d\r\n\x1A",
       Outcome::Loaded,
       {{"a", "b"}, {"c", "d"}}},
      {"BytesAfterCtrlZNeverRead",
       "a=b\r\n\x1Ajunk\r\n   ",
       Outcome::Loaded,
       {{"a", "b"}}},
      {"CtrlZEndsEntryText", "a=b\x1A,junk", Outcome::Loaded, {{"a", "b"}}},
      {"CtrlZEndsQuotedText", "\"a=b\x1A\"junk", Outcome::Loaded, {{"a", "b"}}},
      // The byte order mark: skipped only when it opens the file.
      {"ByteOrderMarkFirstSkipped",
       mark + "a=b\r\nc=d\r\n",
       Outcome::Loaded,
       {{"a", "b"}, {"c", "d"}}},
      {"ByteOrderMarkAloneIsAnEmptyFile", mark, Outcome::Loaded, {}},
      {"ByteOrderMarkThenQuotedEntry",
       mark + "\"Smith, John=JS\"",
       Outcome::Loaded,
       {{"Smith, John", "JS"}}},
      {"ByteOrderMarkThenEmptyLine", mark + "\r\na=b", Outcome::Rejected, {}},
      {"ByteOrderMarkThenOnlyBlanks", mark + "   ", Outcome::Trouble, {}},
      {"ByteOrderMarkThenCtrlZ", mark + "\x1A" + "a=b", Outcome::Loaded, {}},
      {"ByteOrderMarkInSecondEntryKept",
       "a=b\r\n" + mark + "c=d",
       Outcome::Loaded,
       {{"a", "b"}, {mark + "c", "d"}}},
      {"SecondByteOrderMarkKept",
       mark + mark + "a=b",
       Outcome::Loaded,
       {{mark + "a", "b"}}},
      {"ByteOrderMarkAfterBlankKept",
       " " + mark + "a=b",
       Outcome::Loaded,
       {{mark + "a", "b"}}},
      {"PartialMarkOfTwoBytesKept",
       mark.substr(0, 2) + "a=b",
       Outcome::Loaded,
       {{mark.substr(0, 2) + "a", "b"}}},
      {"PartialMarkOfOneByteKept",
       mark.substr(0, 1) + "a=b",
       Outcome::Loaded,
       {{mark.substr(0, 1) + "a", "b"}}},
      {"PartialMarkAloneIsAnEntryText",
       mark.substr(0, 2),
       Outcome::Rejected,
       {}},
      {"MarkBytesInAnotherOrderKept",
       std::string("\xBB\xBF\xEF") + "a=b",
       Outcome::Loaded,
       {{std::string("\xBB\xBF\xEF") + "a", "b"}}},
      // Blanks and tabs.
      {"BlanksTrimmedBothSides",
       "  Joe Bloggs  =  JBLOGGS  \r\n",
       Outcome::Loaded,
       {{"Joe Bloggs", "JBLOGGS"}}},
      {"LeadingTabDropped", "\ta=b", Outcome::Loaded, {{"a", "b"}}},
      {"InnerAndTrailingTabsKept",
       "a\t=\tb\t",
       Outcome::Loaded,
       {{"a\t", "\tb\t"}}},
      {"LineOfOneTab", "\t\r\n", Outcome::Rejected, {}},
      // The "=".
      {"FurtherEqualsBelongToMatch", "a=b=c", Outcome::Loaded, {{"a", "b=c"}}},
      {"EqualsFirst", "=x", Outcome::Loaded, {{"", "x"}}},
      {"EqualsLast", "x=", Outcome::Loaded, {{"x", ""}}},
      {"EqualsAlone", "=", Outcome::Loaded, {{"", ""}}},
      // Double quotes.
      {"QuotedHoldsComma",
       "\"Smith, John=JS\"\r\n",
       Outcome::Loaded,
       {{"Smith, John", "JS"}}},
      {"BlanksInsideQuotesTrimmed",
       "  \" Smith = JS \"\r\n",
       Outcome::Loaded,
       {{"Smith", "JS"}}},
      {"QuotedThenBlanksAndComma",
       "\"a=b\"  ,c=d",
       Outcome::Loaded,
       {{"a", "b"}, {"c", "d"}}},
      {"QuotedThenOtherByteBeginsNext",
       "\"a=b\"c=d",
       Outcome::Loaded,
       {{"a", "b"}, {"c", "d"}}},
      {"QuotedThenLoneCr",
       "\"a=b\"\rc=d",
       Outcome::Loaded,
       {{"a", "b"}, {"c", "d"}}},
      {"QuotedThenBlanksToEnd", "\"a=b\"   ", Outcome::Loaded, {{"a", "b"}}},
      {"UnclosedQuoteRunsToEnd",
       "\"a=b\r\nc=d\r\n",
       Outcome::Loaded,
       {{"a", "b\r\nc=d\r\n"}}},
      {"UnclosedQuoteKeepsTrailingLineEnd",
       "\"a=b, c \r\n",
       Outcome::Loaded,
       {{"a", "b, c \r\n"}}},
      {"QuoteInTheMiddleIsOrdinary",
       "a\"b=c",
       Outcome::Loaded,
       {{"a\"b", "c"}}},
      {"QuoteAfterLeadingTab",
       "\t\"a=1, b = c\" tail\r\nd=e",
       Outcome::Loaded,
       {{"a", "1"}, {"b", "c\" tail"}, {"d", "e"}}},
      {"QuoteAfterTabWithoutComma",
       "\t\" a = b \" tail\r\n",
       Outcome::Loaded,
       {{"a", "b"}}},
      {"EmptyQuotes", "\"\"", Outcome::Rejected, {}},
      // NUL bytes.
      {"NulDropped", "a\0b=c"s, Outcome::Loaded, {{"ab", "c"}}},
      {"NulDroppedInQuotes", "\"a\0b=c\0\""s, Outcome::Loaded, {{"ab", "c"}}},
      {"NulFirst", "\0a=b"s, Outcome::Loaded, {{"a", "b"}}},
      // Lengths, duplicates and case.
      {"Line300Bytes",
       line300 + "\r\n",
       Outcome::Loaded,
       {{std::string(100, 'R'), std::string(199, 'M')}}},
      {"Replacement40Bytes", r40 + "=X", Outcome::Loaded, {{r40, "X"}}},
      {"Replacement36BytesGetsNoNul",
       std::string(36, 'S') + "=X",
       Outcome::Loaded,
       {{std::string(36, 'S'), "X"}}},
      {"DuplicatesKeptInOrder",
       "x=A\r\ny=A\r\nx=A\r\n",
       Outcome::Loaded,
       {{"x", "A"}, {"y", "A"}, {"x", "A"}}},
      {"CaseKept", "sysop=SYSOP\r\n", Outcome::Loaded, {{"sysop", "SYSOP"}}},
  };
  // These inputs are built by a loop, so they are added after the literal rows. The last entry of
  // the larger one is the pair "R1000", "M1000" at index 999.
  cases.push_back(ManyLines("HundredEntries", 100));
  cases.push_back(ManyLines("ThousandEntries", 1000));
  return cases;
}

class LoadNameMapTest : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LoadNameMapTest, GivesTheEntriesOfTheFile) {
  const LoadCase& c = GetParam();
  // Declared before context and reader, which are made from it, so it is destroyed after both.
  FakeHost host;
  host.AddFile("NAMEMEND.CFG", c.input);
  RunContext context(host);
  NameMap nameMap;
  ConfigReader reader(host);

  // Each branch makes the call itself, because EXPECT_THROW has to enclose the call that throws.
  // The map is compared after the switch, for all three outcomes.
  switch (c.outcome) {
    case Outcome::Loaded:
      EXPECT_TRUE(LoadNameMap(context, reader, nameMap));
      EXPECT_EQ(host.output, "");
      break;
    case Outcome::Rejected:
      EXPECT_FALSE(LoadNameMap(context, reader, nameMap));
      EXPECT_EQ(host.output, kRejectionOutput);
      break;
    case Outcome::Trouble:
      // LoadNameMap does not catch RunFailure and prints only when it rejects a text, so the
      // output must still be empty here.
      EXPECT_THROW(LoadNameMap(context, reader, nameMap), RunFailure);
      EXPECT_EQ(host.output, "");
      break;
  }

  // The count has to be an ASSERT: the loop below indexes the map by the expected entries and
  // would read past its end if the map held fewer. It also shows that loading stops at the bad
  // text: "a=b,,c=d" leaves one entry and never reaches "c=d".
  ASSERT_EQ(nameMap.entryCount(), c.entries.size());
  for (std::size_t i = 0; i < c.entries.size(); ++i) {
    EXPECT_EQ(nameMap.entry(i).replacementName, c.entries[i].first)
        << "entry " << i;
    EXPECT_EQ(nameMap.entry(i).matchName, c.entries[i].second) << "entry " << i;
  }
}

// Gives names such as ConfigFiles/LoadNameMapTest.GivesTheEntriesOfTheFile/CrLfLines, where
// GoogleTest would otherwise end the name with the row's index.
INSTANTIATE_TEST_SUITE_P(ConfigFiles, LoadNameMapTest,
                         ::testing::ValuesIn(LoadCases()),
                         [](const ::testing::TestParamInfo<LoadCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(LoadNameMapFileTest, OpensForReadingAndLeavesTheFileOpen) {
  FakeHost host;
  host.AddFile("NAMEMEND.CFG", "a=b\r\n");
  RunContext context(host);
  NameMap nameMap;
  {
    // The reader lives in an inner block so that the handle count can be checked once more after
    // its destructor has run.
    ConfigReader reader(host);
    ASSERT_TRUE(LoadNameMap(context, reader, nameMap));
    // Guards the front() below, which is undefined on an empty list.
    ASSERT_FALSE(host.calls.empty());
    // Opening the file has to be the first call that reaches the host.
    EXPECT_EQ(host.calls.front(), "Open NAMEMEND.CFG 0");
    EXPECT_EQ(host.OpenHandles(), 1);
    reader.Close();
    EXPECT_EQ(host.OpenHandles(), 0);
    reader.Close();  // a second close releases nothing more
  }
  // The reader was already closed when it was destroyed, so the count must still be 0.
  EXPECT_EQ(host.OpenHandles(), 0);
}

// "junk" has no "=", so LoadNameMap returns from inside its loop without closing the file.
TEST(LoadNameMapFileTest, RejectionLeavesTheFileOpen) {
  FakeHost host;
  host.AddFile("NAMEMEND.CFG", "junk");
  RunContext context(host);
  NameMap nameMap;
  ConfigReader reader(host);
  EXPECT_FALSE(LoadNameMap(context, reader, nameMap));
  EXPECT_EQ(host.OpenHandles(), 1);
}

// No file is added to the host, so Open throws before the loop starts and the map stays empty.
TEST(LoadNameMapFileTest, MissingFileIsAFailureAndPrintsNothing) {
  FakeHost host;
  RunContext context(host);
  NameMap nameMap;
  ConfigReader reader(host);
  EXPECT_THROW(LoadNameMap(context, reader, nameMap), RunFailure);
  EXPECT_EQ(host.output, "");
  EXPECT_EQ(nameMap.entryCount(), 0U);
}

TEST(LoadNameMapFileTest, ReadErrorIsAFailure) {
  FakeHost host;
  host.AddFile("NAMEMEND.CFG", "a=b\r\n");
  // The file itself exists, so the failure comes from reading and not from a missing file.
  host.readError = dos_error::kAccessDenied;
  RunContext context(host);
  NameMap nameMap;
  ConfigReader reader(host);
  EXPECT_THROW(LoadNameMap(context, reader, nameMap), RunFailure);
  EXPECT_EQ(host.output, "");
}

TEST(LoadNameMapFileTest, LoadedMapFindsItsEntries) {
  FakeHost host;
  host.AddFile("NAMEMEND.CFG", "x=SYSOP\r\ny=JOE\r\nz=SYSOP\r\n");
  RunContext context(host);
  NameMap nameMap;
  ConfigReader reader(host);
  ASSERT_TRUE(LoadNameMap(context, reader, nameMap));
  // Positions count from 0 in file order: SYSOP stands on the first and third lines, giving 0 and
  // 2, and JOE at position 1 is left out.
  const auto matches = nameMap.Matches("SYSOP");
  EXPECT_EQ(std::vector<std::uint32_t>(matches.begin(), matches.end()),
            (std::vector<std::uint32_t>{0, 2}));
}

}  // namespace
}  // namespace namemend
