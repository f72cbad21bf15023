#include "namemap/config_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/run_failure.h"
#include "testing/fake_host.h"

namespace namemend {
namespace {

// A reader over a NAMEMEND.CFG holding the given bytes.
class ConfigReaderTest : public ::testing::Test {
 protected:
  void OpenWith(const std::string& bytes) {
    host_.AddFile("NAMEMEND.CFG", bytes);
    reader_.Open();
  }

  // Every entry text up to the end.
  std::vector<std::string> ReadAll() {
    std::vector<std::string> texts;
    while (!reader_.EndOfConfig()) texts.emplace_back(reader_.ReadEntryText());
    return texts;
  }

  // The sizes asked for by every read of the file, in order.
  std::vector<std::string> Reads() const {
    std::vector<std::string> reads;
    for (const std::string& call : host_.calls) {
      if (call.rfind("Read ", 0) == 0) {
        reads.push_back(call.substr(call.rfind(' ') + 1));
      }
    }
    return reads;
  }

  FakeHost host_;
  ConfigReader reader_{host_};
};

using Texts = std::vector<std::string>;

TEST_F(ConfigReaderTest, OpensTheFixedNameForReading) {
  OpenWith("a=b");
  ASSERT_FALSE(host_.calls.empty());
  EXPECT_EQ(host_.calls.front(), "Open NAMEMEND.CFG 0");
  EXPECT_EQ(host_.OpenHandles(), 1);
}

TEST_F(ConfigReaderTest, FindsTheFileWhateverItsLetterCase) {
  host_.AddFile("namemend.cfg", "a=b");
  reader_.Open();
  EXPECT_EQ(ReadAll(), (Texts{"a=b"}));
}

TEST_F(ConfigReaderTest, MissingFileIsAFailure) {
  EXPECT_THROW(reader_.Open(), RunFailure);
  EXPECT_EQ(host_.OpenHandles(), 0);
}

TEST_F(ConfigReaderTest, RefusedOpenIsAFailure) {
  host_.AddFile("NAMEMEND.CFG", "a=b");
  host_.openErrors["NAMEMEND.CFG"] = dos_error::kTooManyOpenFiles;
  EXPECT_THROW(reader_.Open(), RunFailure);
}

TEST_F(ConfigReaderTest, ReadErrorIsAFailure) {
  OpenWith("a=b\r\n");
  host_.readError = dos_error::kAccessDenied;
  EXPECT_THROW(reader_.EndOfConfig(), RunFailure);
}

TEST_F(ConfigReaderTest, ReadErrorInTheSecondBlockIsAFailure) {
  OpenWith(std::string(600, 'x') + "=y");
  ASSERT_FALSE(reader_.EndOfConfig());
  host_.readError = dos_error::kAccessDenied;
  EXPECT_THROW(reader_.ReadEntryText(), RunFailure);
}

TEST_F(ConfigReaderTest, EndOfConfigConsumesNothing) {
  OpenWith("a=b,c=d");
  EXPECT_FALSE(reader_.EndOfConfig());
  EXPECT_FALSE(reader_.EndOfConfig());
  EXPECT_EQ(reader_.ReadEntryText(), "a=b");
  EXPECT_FALSE(reader_.EndOfConfig());
  EXPECT_EQ(reader_.ReadEntryText(), "c=d");
  EXPECT_TRUE(reader_.EndOfConfig());
  EXPECT_TRUE(reader_.EndOfConfig());
}

TEST_F(ConfigReaderTest, EndIsForGoodAfterCtrlZ) {
  OpenWith(
      "a=b\x1A"
      "c=d\r\n");
  EXPECT_EQ(reader_.ReadEntryText(), "a=b");
  EXPECT_TRUE(reader_.EndOfConfig());
  EXPECT_THROW(reader_.ReadEntryText(), RunFailure);
  EXPECT_TRUE(reader_.EndOfConfig());
}

TEST_F(ConfigReaderTest, EndWhileSkippingBlanksIsAFailure) {
  OpenWith(
      "a=b\r\n  \x1A"
      "c=d");
  EXPECT_EQ(reader_.ReadEntryText(), "a=b");
  EXPECT_FALSE(reader_.EndOfConfig());
  EXPECT_THROW(reader_.ReadEntryText(), RunFailure);
}

TEST_F(ConfigReaderTest, ReadsInBlocksOf512Bytes) {
  // 1,500 bytes: three blocks (512, 512, 476), then the read that finds the
  // end.
  std::string bytes;
  while (bytes.size() < 1500) bytes += "abcdefghi=jklmnopqr\r\n";
  bytes.resize(1500);
  OpenWith(bytes);
  ReadAll();
  EXPECT_EQ(Reads(), (Texts{"512", "512", "512", "512"}));
}

TEST_F(ConfigReaderTest, EntryTextAcrossBlockBoundary) {
  const std::string first = "R=" + std::string(600, 'M');
  OpenWith(first + "\r\nc=d\r\n");
  EXPECT_EQ(ReadAll(), (Texts{first, "c=d"}));
  EXPECT_EQ(Reads(), (Texts{"512", "512", "512"}));
}

TEST_F(ConfigReaderTest, QuotedTextAcrossBlockBoundary) {
  const std::string inner = "R, S=" + std::string(700, 'M');
  OpenWith("\"" + inner + "\"\r\nc=d");
  EXPECT_EQ(ReadAll(), (Texts{inner, "c=d"}));
}

TEST_F(ConfigReaderTest, CrLfAcrossBlockBoundary) {
  // CR is byte 511 and LF byte 512, the first of the second block, and the
  // file ends there: the LF belongs to the line end, so no entry follows.
  const std::string first = "a=" + std::string(509, 'b');
  OpenWith(first + "\r\n");
  EXPECT_EQ(ReadAll(), (Texts{first}));
}

TEST_F(ConfigReaderTest, ByteAfterCrTakenBackAcrossBlockBoundary) {
  // CR is byte 511; the byte after it, in the next block, begins the next
  // entry text.
  const std::string first = "a=" + std::string(509, 'b');
  OpenWith(first + "\rc=d");
  EXPECT_EQ(ReadAll(), (Texts{first, "c=d"}));
}

TEST_F(ConfigReaderTest, CtrlZAtBlockBoundary) {
  // Ctrl-Z is byte 512, the first of the second block: nothing after it is
  // read, and no third block is asked for.
  const std::string first = "a=" + std::string(508, 'b');
  OpenWith(first + "\r\n\x1A" + std::string(1000, 'z'));
  EXPECT_EQ(ReadAll(), (Texts{first}));
  EXPECT_EQ(Reads(), (Texts{"512", "512"}));
}

TEST_F(ConfigReaderTest, CtrlZInsideTextAtBlockBoundary) {
  const std::string first = "a=" + std::string(510, 'b');
  OpenWith(first + "\x1A" + "more=text");
  EXPECT_EQ(ReadAll(), (Texts{first}));
}

TEST_F(ConfigReaderTest, ByteOrderMarkLeavesTheBlocksAsTheyAre) {
  // The mark is skipped inside the first block: the entry after it still
  // runs across the block boundary, and the reads stay 512 bytes each.
  const std::string first = "R=" + std::string(600, 'M');
  OpenWith("\xEF\xBB\xBF" + first + "\r\nc=d");
  EXPECT_EQ(ReadAll(), (Texts{first, "c=d"}));
  EXPECT_EQ(Reads(), (Texts{"512", "512", "512"}));
}

TEST_F(ConfigReaderTest, ByteOrderMarkOpeningTheSecondBlockIsKept) {
  // The first entry ends with byte 511: the second block starts with the
  // mark, which is part of the second entry's text.
  const std::string first = "a=" + std::string(508, 'b');
  const std::string mark = "\xEF\xBB\xBF";
  OpenWith(first + "\r\n" + mark + "c=d");
  EXPECT_EQ(ReadAll(), (Texts{first, mark + "c=d"}));
}

TEST_F(ConfigReaderTest, ByteOrderMarkAloneIsAtTheEndAtOnce) {
  OpenWith("\xEF\xBB\xBF");
  EXPECT_TRUE(reader_.EndOfConfig());
  EXPECT_THROW(reader_.ReadEntryText(), RunFailure);
}

TEST_F(ConfigReaderTest, LongestEntryTextIsRead) {
  const std::string text = "a=" + std::string(kMaxEntryText - 2, 'b');
  OpenWith(text + "\r\n\"" + text + "\"");
  EXPECT_EQ(ReadAll(), (Texts{text, text}));
}

TEST_F(ConfigReaderTest, EntryTextOverTheLongestIsAFailure) {
  OpenWith("a=" + std::string(kMaxEntryText - 1, 'b') + "\r\n");
  EXPECT_THROW(reader_.ReadEntryText(), RunFailure);
}

TEST_F(ConfigReaderTest, QuotedTextOverTheLongestIsAFailure) {
  OpenWith("\"a=" + std::string(kMaxEntryText - 1, 'b') + "\"");
  EXPECT_THROW(reader_.ReadEntryText(), RunFailure);
}

TEST_F(ConfigReaderTest, UnclosedQuoteOverAHugeFileIsAFailure) {
  OpenWith("\"a=" + std::string(200000, 'b'));
  EXPECT_THROW(reader_.ReadEntryText(), RunFailure);
}

TEST_F(ConfigReaderTest, DroppedBytesDoNotCountTowardsTheLongest) {
  const std::string text = "a=" + std::string(kMaxEntryText - 2, 'b');
  OpenWith(text.substr(0, 10) + std::string(100, '\0') + "\n\n" +
           text.substr(10));
  EXPECT_EQ(ReadAll(), (Texts{text}));
}

TEST_F(ConfigReaderTest, CloseReleasesTheHandleOnce) {
  OpenWith("a=b");
  reader_.Close();
  EXPECT_EQ(host_.OpenHandles(), 0);
  reader_.Close();
  int closes = 0;
  for (const std::string& call : host_.calls) {
    if (call.rfind("Close ", 0) == 0) ++closes;
  }
  EXPECT_EQ(closes, 1);
}

// Where each entry text lies: "start-end line-endLine", then, after a
// failure, "fails start line". Through a host, the lines are 0.
struct PlaceCase {
  const char* name;
  std::string config;
  std::vector<std::string> places;
};

class EntryPlaceTest : public ::testing::TestWithParam<PlaceCase> {};

std::vector<std::string> PlacesOf(ConfigReader& reader) {
  std::vector<std::string> places;
  reader.Open();
  try {
    while (!reader.EndOfConfig()) {
      reader.ReadEntryText();
      const EntryPlace& place = reader.place();
      places.push_back(
          std::to_string(place.start) + "-" + std::to_string(place.end) + " " +
          std::to_string(place.line) + "-" + std::to_string(place.endLine));
    }
  } catch (const RunFailure&) {
    places.push_back("fails " + std::to_string(reader.place().start) + " " +
                     std::to_string(reader.place().line));
  }
  return places;
}

// places as a reader through a host tells them: every line 0.
std::vector<std::string> WithoutLines(std::vector<std::string> places) {
  for (std::string& place : places) {
    const std::size_t lines = place.rfind(' ') + 1;
    place.replace(lines, std::string::npos,
                  place.starts_with("fails") ? "0" : "0-0");
  }
  return places;
}

// The reader over the same bytes in memory and through a host tells the
// same offsets.
TEST_P(EntryPlaceTest, EachEntryTextLiesWhereItsBytesAre) {
  const PlaceCase& c = GetParam();
  ConfigReader fromBytes(std::string_view{c.config});
  EXPECT_EQ(PlacesOf(fromBytes), c.places);
  FakeHost host;
  host.AddFile("NAMEMEND.CFG", c.config);
  ConfigReader fromHost(host);
  EXPECT_EQ(PlacesOf(fromHost), WithoutLines(c.places));
}

// 511 bytes: the next byte is the last of the first block.
const std::string kFirstBlock = "R=" + std::string(509, 'M');

INSTANTIATE_TEST_SUITE_P(
    Maps, EntryPlaceTest,
    ::testing::Values(
        PlaceCase{"CrLfAndCommas",
                  "A=B\r\nC=D,E=F\r\n\r\n",
                  {"0-5 1-2", "5-9 2-2", "9-14 2-3", "14-16 3-4"}},
        PlaceCase{"BlanksBeforeAndQuotes",
                  "  \"S, J=JS\" ,X=Y\r\n  P=Q",
                  {"2-13 1-1", "13-18 1-2", "20-23 2-2"}},
        PlaceCase{"ByteOrderMarkCountsAsBytes",
                  "\xEF\xBB\xBF"
                  "A=B\r\nC=D",
                  {"3-8 1-2", "8-11 2-2"}},
        PlaceCase{"LoneCrAndBareLf",
                  "A=B\rC=D\nE=F\r\nG=H",
                  {"0-4 1-2", "4-13 2-4", "13-16 4-4"}},
        PlaceCase{"TextAfterAClosingQuote",
                  "\"A=B\"x=y\r\nC=D",
                  {"0-5 1-1", "5-10 1-2", "10-13 2-2"}},
        PlaceCase{"CtrlZEndsTheMap",
                  "A=B\r\nC=D\x1A"
                  "E=F\r\n",
                  {"0-5 1-2", "5-8 2-2"}},
        PlaceCase{"CrLfAcrossABlockBoundary",
                  kFirstBlock + "\r\nC=D",
                  {"0-513 1-2", "513-516 2-2"}},
        PlaceCase{"LoneCrAtABlockEnd",
                  kFirstBlock + "\rC=D",
                  {"0-512 1-2", "512-515 2-2"}},
        PlaceCase{"BareLfAtABlockEnd",
                  kFirstBlock + "\nC=D\r\nE=F",
                  {"0-517 1-3", "517-520 3-3"}},
        PlaceCase{"BlanksAfterTheLastLineEnd",
                  "A=B\r\nC=D\r\n  ",
                  {"0-5 1-2", "5-10 2-3", "fails 12 3"}},
        PlaceCase{"EntryTextTooLong",
                  "A=B\r\n  " + std::string(kMaxEntryText + 1, 'x'),
                  {"0-5 1-2", "fails 7 2"}}),
    [](const ::testing::TestParamInfo<PlaceCase>& info) {
      return std::string(info.param.name);
    });

TEST(LineOf, CountsCrLfLoneCrAndLoneLf) {
  const std::string text = "a\r\nb\nc\rd";
  EXPECT_EQ(LineOf(text, 0), 1);
  // The LF of a CR LF is on the CR's line.
  EXPECT_EQ(LineOf(text, 2), 1);
  EXPECT_EQ(LineOf(text, 3), 2);
  EXPECT_EQ(LineOf(text, 5), 3);
  EXPECT_EQ(LineOf(text, 7), 4);
  EXPECT_EQ(LineOf(text, 100), 4);
}

// Line ends are counted eight bytes at a time: wherever they fall among
// the eight, a CR LF is one line end, and a CR and an LF apart are two.
TEST(LineOf, CountsTheSameWhereverTheLineEndsFall) {
  for (std::size_t shift = 0; shift < 16; ++shift) {
    SCOPED_TRACE(shift);
    const std::string text = std::string(shift, 'x') + "\r\n" + "y\rz\n" +
                             std::string(13, 'w') + "\n\r" + "\r\r\n" + "end";
    EXPECT_EQ(LineOf(text, shift + 1), 1);  // the LF of the first CR LF
    EXPECT_EQ(LineOf(text, shift + 2), 2);
    EXPECT_EQ(LineOf(text, shift + 4), 3);
    EXPECT_EQ(LineOf(text, shift + 6), 4);
    EXPECT_EQ(LineOf(text, text.size()), 8);
  }
}

TEST(ConfigReaderLifetimeTest, DestructorClosesTheFile) {
  FakeHost host;
  host.AddFile("NAMEMEND.CFG", "a=b");
  {
    ConfigReader reader(host);
    reader.Open();
    EXPECT_EQ(host.OpenHandles(), 1);
  }
  EXPECT_EQ(host.OpenHandles(), 0);
}

}  // namespace
}  // namespace namemend
