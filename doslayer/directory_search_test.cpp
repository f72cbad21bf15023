/*
 * Runs a directory search against an in-memory host and checks the status, the entry accessors and
 * the host calls each find leaves behind. Most cases add files to the fake host, start a find,
 * then read the entry back through the accessors. The search, the file access object and the test
 * share one host, so a test can mix their work and see whether one disturbs another. A second kind
 * of host writes raw block bytes, for field values that a fake file can't have. Statuses start at
 * -99, which no case expects, so a find that sets nothing fails.
 */
#include "doslayer/directory_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "doslayer/file_access.h"
#include "testing/fake_host.h"
#include "testing/search_helpers.h"

namespace namemend {
namespace {

using Calls = std::vector<std::string>;

// Packs the hour from bit 11, the minute from bit 5 and half the seconds below: 13:45:58 gives
// 26624 + 1440 + 29 = 6DBDh. An odd second loses its last unit.
std::uint16_t DosTime(int hour, int minute, int second) {
  return static_cast<std::uint16_t>((hour << 11) | (minute << 5) |
                                    (second / 2));
}
// Packs years since 1980 from bit 9, the month from bit 5 and the day below: 9 March 1995 gives
// 7680 + 96 + 9 = 1E69h. The year must lie in 1980 to 2107 to fit its seven bits.
std::uint16_t DosDate(int year, int month, int day) {
  return static_cast<std::uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}

class DirectorySearchOnFakeTest : public ::testing::Test {
 protected:
  // Must stay declared before the two members below, which are constructed with a reference to it.
  FakeHost host_;
  DirectorySearch search_{host_};
  FileAccess files_{host_};
};

TEST_F(DirectorySearchOnFakeTest, FindsEveryMatchOnceInOrderThen18Always) {
  host_.AddFile("MSGS\\2.MSG", "");
  host_.AddFile("MSGS\\1.MSG", "");
  host_.AddFile("MSGS\\12.MSG", "");
  host_.AddFile("MSGS\\NOTES.TXT", "");
  host_.AddDirectory("MSGS\\SUB.MSG");
  FileStatus status = -99;
  // Names come back in text order, not in the order added or by number: 12.MSG precedes 2.MSG.
  // SUB.MSG matches the pattern but is a directory, and mask 0 doesn't ask for directories.
  EXPECT_EQ(SearchAll(search_, "MSGS\\*.MSG", 0, status),
            (Names{"1.MSG", "12.MSG", "2.MSG"}));
  EXPECT_EQ(status, 18);
  for (int i = 0; i < 3; ++i) {
    // Reset on each round, or the 18 left from the round before would hide a find-next that sets
    // nothing.
    status = -99;
    search_.FindNext(status);
    EXPECT_EQ(status, 18) << "find-next " << i << " after the end";
  }
}

TEST_F(DirectorySearchOnFakeTest, FailedFindGivesTheDosCode) {
  host_.AddFile("MSGS\\1.MSG", "");
  host_.AddDirectory("EMPTY");
  struct Case {
    std::string pattern;
    FileStatus status;
  };
  // An existing directory without a match gives 2 and a missing directory gives 3; -1 is the
  // search's own answer to an empty pattern, not a DOS code.
  const Case cases[] = {
      {"MSGS\\*.TXT", 2},
      {"EMPTY\\*.*", 2},
      {"NODIR\\*.MSG", 3},
      {"", -1},
  };
  for (const Case& c : cases) {
    FileStatus status = -99;
    search_.FindFirst(c.pattern, 0, status);
    EXPECT_EQ(status, c.status) << c.pattern;
  }
}

TEST_F(DirectorySearchOnFakeTest, EmptyPatternLeavesTheSearchAsItWas) {
  host_.AddFile("D\\A.TXT", "");
  host_.AddFile("D\\B.TXT", "");
  FileStatus status = -99;
  search_.FindFirst("D\\*.TXT", 0, status);
  ASSERT_EQ(status, 0);
  host_.calls.clear();
  search_.FindFirst("", 0, status);
  EXPECT_EQ(status, -1);
  // The transfer area is exchanged and put back, but no find service runs between. That keeps the
  // search state in the buffer, so the find-next below goes on to B.TXT.
  EXPECT_EQ(host_.calls,
            (Calls{"GetTransferArea", "SetTransferArea", "SetTransferArea"}));
  EXPECT_EQ(NameOf(search_), "A.TXT");
  search_.FindNext(status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(NameOf(search_), "B.TXT");
}

TEST_F(DirectorySearchOnFakeTest, PatternIsCutAtANulAndTheMaskPassedWhole) {
  host_.AddFile("D\\A.TXT", "");
  FileStatus status = -99;
  // The explicit length of 12 (7 characters, the NUL, 4 more) carries the NUL into the string; a
  // plain literal would end there.
  search_.FindFirst(std::string("D\\*.TXT\0.BAK", 12), -1, status);
  EXPECT_EQ(status, 0);
  // Calls 0 and 1 read and set the transfer area. The mask -1 arrives as 65535, all 16 bits kept.
  EXPECT_EQ(host_.calls[2], "FindFirst D\\*.TXT 65535");
}

TEST(DirectorySearchLimitTest, PatternLongerThanTheHostTakesGives3Uncut) {
  FakeHost host;
  host.pathLimit = 8;
  host.AddFile("D\\A.TXT", "");
  DirectorySearch search(host);
  FileStatus status = -99;
  // Cut to 8 it would search D\A.TXT and find it.
  search.FindFirst("D\\A.TXT*", 0, status);
  // Eight characters are exactly the limit, so the pattern goes through; its "*" lies past the
  // three-character extension field and is ignored.
  EXPECT_EQ(status, 0);
  host.calls.clear();
  search.FindFirst("D\\A.TXT**", 0, status);
  EXPECT_EQ(status, 3);
  // Unlike an empty pattern, one that is too long doesn't even exchange the transfer area.
  EXPECT_TRUE(host.calls.empty());
  EXPECT_EQ(NameOf(search), "A.TXT");  // the earlier entry stays readable
}

TEST_F(DirectorySearchOnFakeTest, CallersTransferAreaSurvivesEveryFind) {
  host_.AddFile("D\\A.TXT", "a");
  host_.AddFile("D\\B.TXT", "b");
  CallersArea mine;
  host_.SetTransferArea(mine.bytes.data());
  struct Step {
    const char* what;
    const char* pattern;  // nullptr: find-next
    FileStatus status;
  };
  // The steps share one search and run in this order; the find-next rows depend on the rows before
  // them.
  const Step steps[] = {
      {"first, found", "D\\*.TXT", 0},  {"next, found", nullptr, 0},
      {"next, end", nullptr, 18},       {"next, after the end", nullptr, 18},
      {"first, no match", "D\\*.X", 2}, {"first, no directory", "X\\*.*", 3},
      {"first, empty", "", -1},         {"next, after failures", nullptr, 18},
  };
  for (const Step& step : steps) {
    FileStatus status = -99;
    if (step.pattern == nullptr) {
      search_.FindNext(status);
    } else {
      search_.FindFirst(step.pattern, 0, status);
    }
    EXPECT_EQ(status, step.status) << step.what;
    // Both checks are needed: the pointer could be put back after a find had already written into
    // the caller's bytes.
    EXPECT_EQ(host_.GetTransferArea(), mine.bytes.data()) << step.what;
    EXPECT_TRUE(mine.Untouched()) << step.what;
  }
}

TEST_F(DirectorySearchOnFakeTest, SearchSurvivesOtherFileWorkBetweenSteps) {
  for (const char* name : {"1.MSG", "2.MSG", "3.MSG", "4.MSG", "5.MSG"}) {
    // Forty bytes are more than the 36 read and written below, while LOG.TXT with its three bytes
    // gives a short read.
    host_.AddFile(std::string("MSGS\\") + name, std::string(40, 'm'));
  }
  host_.AddFile("OTHER\\LOG.TXT", "log");
  FileStatus status = -99;
  Names names;
  search_.FindFirst("MSGS\\*.MSG", 0, status);
  while (status == 0) {
    const std::string name = NameOf(search_);
    names.push_back(name);
    // Open, read, write and close the found file and another one.
    for (const std::string& path :
         {"MSGS\\" + name, std::string("OTHER\\LOG.TXT")}) {
      FileHandle handle = 0;
      FileStatus file_status = -99;
      // Access code 2 opens for both reading and writing, which the calls below need.
      files_.FileOpen(path, 2, 0, handle, file_status);
      ASSERT_EQ(file_status, 0);
      std::string buffer(36, ' ');
      std::int16_t count = 0;
      files_.FileRead(handle, buffer, count, file_status);
      files_.FileSeek(handle, 1);
      files_.FileWrite(handle, std::string(36, 'N'), count, file_status);
      files_.FileClose(handle);
    }
    search_.FindNext(status);
  }
  EXPECT_EQ(names, (Names{"1.MSG", "2.MSG", "3.MSG", "4.MSG", "5.MSG"}));
  EXPECT_EQ(status, 18);
}

TEST_F(DirectorySearchOnFakeTest, NewFindFirstAbandonsTheSearchBeforeIt) {
  host_.AddFile("A\\1.MSG", "");
  host_.AddFile("A\\2.MSG", "");
  host_.AddFile("B\\7.MSG", "");
  host_.AddFile("B\\8.MSG", "");
  FileStatus status = -99;
  search_.FindFirst("A\\*.MSG", 0, status);
  search_.FindFirst("B\\*.MSG", 0, status);
  search_.FindNext(status);
  EXPECT_EQ(status, 0);
  // A position kept from the first search would give 2.MSG here.
  EXPECT_EQ(NameOf(search_), "8.MSG");
  search_.FindNext(status);
  EXPECT_EQ(status, 18);
}

TEST_F(DirectorySearchOnFakeTest, FoundNameFillsTheBufferFrontOnly) {
  host_.AddFile("D\\12.MSG", "");
  host_.AddFile("D\\ABCDEFGH.TXT", "");
  struct Case {
    const char* pattern;  // nullptr: before any find
    std::string buffer;
    std::int16_t length;
    std::string after;
  };
  // The nullptr rows must come first, because the search is shared and a find would fill the
  // entry. A buffer of 11 is refused even for the six characters of 12.MSG: the limit is the
  // longest name, 8 + 1 + 3 = 12. With room enough, 12.MSG replaces "abcdef" and "ghijkl" stays.
  const Case cases[] = {
      {nullptr, "abcdefghijkl", 0, "abcdefghijkl"},
      {nullptr, "abcdefghijk", -1, "abcdefghijk"},
      {"D\\12.MSG", "abcdefghijkl", 6, "12.MSGghijkl"},
      {"D\\12.MSG", "abcdefghijk", -1, "abcdefghijk"},
      {"D\\12.MSG", "", -1, ""},
      {"D\\12.MSG", "abcdefghijklmnop", 6, "12.MSGghijklmnop"},
      {"D\\ABCDEFGH.TXT", "abcdefghijkl", 12, "ABCDEFGH.TXT"},
      {"D\\ABCDEFGH.TXT", "abcdefghijklm", 12, "ABCDEFGH.TXTm"},
  };
  for (const Case& c : cases) {
    if (c.pattern != nullptr) {
      FileStatus status = -99;
      search_.FindFirst(c.pattern, 0, status);
      ASSERT_EQ(status, 0);
    }
    std::string buffer = c.buffer;
    std::int16_t length = -99;
    search_.FoundName(buffer, length);
    EXPECT_EQ(length, c.length) << c.buffer;
    EXPECT_EQ(buffer, c.after);
  }
}

TEST_F(DirectorySearchOnFakeTest, DateAndTimeDecodeTheirBitFields) {
  host_.AddFile("D\\A.TXT", "");
  struct Case {
    std::uint16_t time;
    std::uint16_t date;
    std::int16_t hour, minute, second, month, day, year;
  };
  // Fields are decoded without a range check: a seconds field of 31 gives 62, all bits set give
  // month 15 and year 1980 + 127 = 2107, and a zero date gives month 0 and day 0 of 1980.
  const Case cases[] = {
      {DosTime(13, 45, 58), DosDate(1995, 3, 9), 13, 45, 58, 3, 9, 1995},
      {0x001F, DosDate(1980, 1, 1), 0, 0, 62, 1, 1, 1980},
      {0xFFFF, 0xFFFF, 31, 63, 62, 15, 31, 2107},
      {0, 0, 0, 0, 0, 0, 0, 1980},
  };
  for (const Case& c : cases) {
    // The stamps are changed on the stored file before the find, so that the entry it returns
    // carries them.
    FakeFile* file = host_.FindFile("D\\A.TXT");
    file->time = c.time;
    file->date = c.date;
    FileStatus status = -99;
    search_.FindFirst("D\\A.TXT", 0, status);
    ASSERT_EQ(status, 0);
    std::int16_t hour = -1, minute = -1, second = -1;
    std::int16_t month = -1, day = -1, year = -1;
    search_.FoundTime(hour, minute, second);
    search_.FoundDate(month, day, year);
    EXPECT_EQ((std::array{hour, minute, second, month, day, year}),
              (std::array{c.hour, c.minute, c.second, c.month, c.day, c.year}))
        << std::hex << c.time << " " << c.date;
  }
}

// A host whose find writes a given find data block, to reach field values
// that no file of the fake carries.
class BlockHost : public FakeHost {
 public:
  // Keeps the pointer for FindFirst and passes the call on, so the base class knows the area too.
  void SetTransferArea(std::uint8_t* area) override {
    area_ = area;
    FakeHost::SetTransferArea(area);
  }
  // Ignores pattern and mask and succeeds with the block as set. An area must have been set
  // before, since the copy goes straight to it.
  DosReply FindFirst(const char*, std::uint16_t) override {
    std::copy(block.begin(), block.end(), area_);
    return DosOk();
  }
  std::array<std::uint8_t, find_data::kBlockSize> block{};

 private:
  std::uint8_t* area_ = nullptr;
};

TEST(DirectorySearchFieldsTest, AttributeSignExtendsAndSizeReadsLittleEndian) {
  struct Case {
    std::uint8_t attribute;
    std::uint32_t size;
    std::int16_t foundAttribute;
    std::int32_t foundSize;
    std::int16_t low, high;
  };
  // The words are signed separately: 89ABCDEFh splits into CDEFh, 52719 - 65536 = -12817, and
  // 89ABh, 35243 - 65536 = -30293. For 8000h the whole size is 32768 while its low word alone
  // reads -32768.
  const Case cases[] = {
      {0x20, 36, 32, 36, 36, 0},
      {0x21, 0x00012345, 33, 0x12345, 0x2345, 1},
      {0x80, 0x89ABCDEF, -128, -1985229329, -12817, -30293},
      {0xFF, 0xFFFFFFFF, -1, -1, -1, -1},
      {0x7F, 0x00008000, 127, 32768, -32768, 0},
  };
  for (const Case& c : cases) {
    BlockHost host;
    host.block[find_data::kAttributeOffset] = c.attribute;
    for (int i = 0; i < 4; ++i) {
      // Stores the lowest byte first: 00012345h becomes 45h, 23h, 01h, 00h.
      host.block[find_data::kSizeOffset + i] =
          static_cast<std::uint8_t>(c.size >> (8 * i));
    }
    DirectorySearch search(host);
    FileStatus status = -99;
    search.FindFirst("X", 0, status);
    ASSERT_EQ(status, 0);
    std::int16_t attribute = 0, low = 0, high = 0;
    std::int32_t size = 0;
    search.FoundAttribute(attribute);
    search.FoundSize(size);
    search.FoundSizeWords(low, high);
    // The cast prints the attribute as a number; a uint8_t would be streamed as a character.
    EXPECT_EQ(attribute, c.foundAttribute) << int(c.attribute);
    EXPECT_EQ(size, c.foundSize) << c.size;
    EXPECT_EQ(low, c.low) << c.size;
    EXPECT_EQ(high, c.high) << c.size;
  }
}

TEST_F(DirectorySearchOnFakeTest, AttributeAndSizeOfFilesAndDirectories) {
  host_.AddFile("D\\A.TXT", std::string(1000, 'a'));
  host_.AddFile("D\\B.TXT", "b", /*readOnly=*/true);
  host_.AddDirectory("D\\C.TXT");
  struct Case {
    const char* pattern;
    std::int16_t attribute;
    std::int32_t size;
  };
  // A read-only file carries the read-only bit instead of the archive bit,
  // as on every real host.
  const Case cases[] = {
      {"D\\A.TXT", 0x20, 1000}, {"D\\B.TXT", 0x01, 1}, {"D\\C.TXT", 0x10, 0}};
  for (const Case& c : cases) {
    FileStatus status = -99;
    // The directory bit admits C.TXT and still lets the plain files be found.
    search_.FindFirst(c.pattern, attribute::kDirectory, status);
    ASSERT_EQ(status, 0) << c.pattern;
    std::int16_t attribute = 0;
    // Starts at -1 because 0 is the size expected of the directory.
    std::int32_t size = -1;
    search_.FoundAttribute(attribute);
    search_.FoundSize(size);
    EXPECT_EQ(attribute, c.attribute) << c.pattern;
    EXPECT_EQ(size, c.size) << c.pattern;
  }
}

}  // namespace
}  // namespace namemend
