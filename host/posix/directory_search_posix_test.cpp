// The directory search on the POSIX host, in fresh temporary directories.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "doslayer/directory_search.h"
#include "doslayer/file_access.h"
#include "host/posix/posix_scratch_tree.h"
#include "host/system_host.h"
#include "testing/search_helpers.h"

namespace namemend {
namespace {

// The search on the real host, in a fresh temporary directory.
class DirectorySearchOnSystemTest : public ::testing::Test {
 protected:
  DirectorySearchOnSystemTest()
      : host_(MakeSystemHost({})),
        search_(std::make_unique<DirectorySearch>(*host_)),
        files_(std::make_unique<FileAccess>(*host_)) {}

  std::string Path(const std::string& name) const { return tree_.Path(name); }
  void Put(const std::string& name, const std::string& bytes) const {
    tree_.File(name, bytes);
  }

  // The order of these members matters, since they are built top down and destroyed bottom up:
  // host_ must exist before search_ and files_ are made from *host_, and tree_ outlives the other
  // three.
  PosixScratchTree tree_;
  std::unique_ptr<Host> host_;
  std::unique_ptr<DirectorySearch> search_;
  std::unique_ptr<FileAccess> files_;
};

TEST_F(DirectorySearchOnSystemTest, FindsEveryMatchOnceInOrderThen18Always) {
  for (const char* name : {"2.MSG", "1.MSG", "12.MSG", "NOTES.TXT"}) {
    Put(name, name);
  }
  tree_.Directory("SUB.MSG");
  CallersArea mine;
  host_->SetTransferArea(mine.bytes.data());
  FileStatus status = -99;
  EXPECT_EQ(SearchAll(*search_, Path("*.MSG"), 0, status),
            (Names{"1.MSG", "12.MSG", "2.MSG"}));
  EXPECT_EQ(status, 18);
  search_->FindNext(status);
  EXPECT_EQ(status, 18);
  search_->FindNext(status);
  EXPECT_EQ(status, 18);
  EXPECT_EQ(host_->GetTransferArea(), mine.bytes.data());
  EXPECT_TRUE(mine.Untouched());
}

TEST_F(DirectorySearchOnSystemTest, FailedFindGivesTheDosCode) {
  Put("1.MSG", "");
  CallersArea mine;
  host_->SetTransferArea(mine.bytes.data());
  struct Case {
    std::string pattern;
    FileStatus status;
  };
  // Code 2 means the directory is there but nothing in it matches; 3 means the directory is
  // missing or the pattern is one byte over PathLimit(). An empty pattern gives -1, which is not a
  // DOS code.
  const Case cases[] = {
      {Path("*.TXT"), 2},
      {Path("NODIR/*.MSG"), 3},
      {"", -1},
      {std::string(host_->PathLimit() + 1, 'a'), 3},
  };
  for (const Case& c : cases) {
    // -99 is none of the expected results, so a find that left status unset would fail the check.
    FileStatus status = -99;
    search_->FindFirst(c.pattern, 0, status);
    EXPECT_EQ(status, c.status) << c.pattern.substr(0, 60);
    EXPECT_EQ(host_->GetTransferArea(), mine.bytes.data());
    EXPECT_TRUE(mine.Untouched());
  }
}

TEST_F(DirectorySearchOnSystemTest, FoundNameAndFieldsOfARealFile) {
  // Twelve bytes hold the longest DOS name: 8 for the base, 1 for the dot and 3 for the extension.
  std::string buffer(12, '#');
  std::int16_t length = -99;
  search_->FoundName(buffer, length);
  EXPECT_EQ(length, 0);  // before any find

  Put("12.MSG", std::string(1234, 'x'));
  std::tm local{};
  local.tm_year = 1995 - 1900;
  local.tm_mon = 3 - 1;
  local.tm_mday = 9;
  local.tm_hour = 13;
  local.tm_min = 45;
  // DOS file times keep seconds in steps of two, so an even value such as 58 comes back exact
  // where 59 could not.
  local.tm_sec = 58;
  // A negative tm_isdst has mktime work out whether summer time was in force on that date, so the
  // hour is right in whatever time zone the test runs.
  local.tm_isdst = -1;
  const timespec stamp{std::mktime(&local), 0};
  const timespec times[2] = {stamp, stamp};
  ASSERT_EQ(utimensat(AT_FDCWD, Path("12.MSG").c_str(), times, 0), 0);

  FileStatus status = -99;
  search_->FindFirst(Path("*.MSG"), 0, status);
  ASSERT_EQ(status, 0);
  buffer = "abcdefghijkl";
  search_->FoundName(buffer, length);
  EXPECT_EQ(length, 6);
  EXPECT_EQ(buffer, "12.MSGghijkl");
  // One byte short of twelve is refused with -1 and the buffer stays as it was, even though the
  // six bytes of 12.MSG would fit.
  buffer = "abcdefghijk";
  search_->FoundName(buffer, length);
  EXPECT_EQ(length, -1);
  EXPECT_EQ(buffer, "abcdefghijk");

  std::int16_t hour = -1, minute = -1, second = -1;
  std::int16_t month = -1, day = -1, year = -1, attribute = -1;
  std::int32_t size = -1;
  search_->FoundTime(hour, minute, second);
  search_->FoundDate(month, day, year);
  search_->FoundAttribute(attribute);
  search_->FoundSize(size);
  EXPECT_EQ((std::array{hour, minute, second}),
            (std::array<std::int16_t, 3>{13, 45, 58}));
  EXPECT_EQ((std::array{month, day, year}),
            (std::array<std::int16_t, 3>{3, 9, 1995}));
  EXPECT_EQ(attribute, 0x20);
  EXPECT_EQ(size, 1234);
}

TEST_F(DirectorySearchOnSystemTest, SearchSurvivesOtherFileWorkBetweenSteps) {
  Names expected;
  for (int i = 1; i <= 20; ++i) {
    const std::string name = std::to_string(i) + ".MSG";
    Put(name, std::string(40, 'm'));
    expected.push_back(name);
  }
  // Sorting puts 10.MSG to 19.MSG before 2.MSG, which the counting order of the loop above does
  // not.
  std::sort(expected.begin(), expected.end());
  Put("LOG.TXT", "log");
  CallersArea mine;
  host_->SetTransferArea(mine.bytes.data());

  Names names;
  FileStatus status = -99;
  search_->FindFirst(Path("*.MSG"), 0, status);
  while (status == 0) {
    const std::string name = NameOf(*search_);
    names.push_back(name);
    for (const std::string& other : {name, std::string("LOG.TXT")}) {
      FileHandle handle = 0;
      FileStatus file_status = -99;
      files_->FileOpen(Path(other), 2, 0, handle, file_status);
      ASSERT_EQ(file_status, 0) << other;
      std::string buffer(36, ' ');
      std::int16_t count = 0;
      files_->FileRead(handle, buffer, count, file_status);
      // The read moved the position, so the seek returns to byte 1, the start. The write then
      // replaces 36 of a message's 40 bytes and keeps its size, while LOG.TXT grows from 3 to 36
      // bytes in the middle of the search.
      files_->FileSeek(handle, 1);
      files_->FileWrite(handle, std::string(36, 'N'), count, file_status);
      files_->FileClose(handle);
    }
    search_->FindNext(status);
  }
  EXPECT_EQ(names, expected);
  EXPECT_EQ(status, 18);
  EXPECT_TRUE(mine.Untouched());
}

}  // namespace
}  // namespace namemend
