// The directory search of the POSIX host, on real directories, through the
// host's find-first and find-next.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <ctime>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "doslayer/dos_names.h"
#include "doslayer/lazy_find_data.h"
#include "doslayer/portable_host.h"
#include "host/posix/posix_scratch_tree.h"
#include "host/system_host.h"

namespace namemend {
namespace {

using Area = std::array<std::uint8_t, 128>;

std::uint32_t Get(const std::uint8_t* block, std::size_t offset, int bytes) {
  return find_data::Get(block + offset, static_cast<std::size_t>(bytes));
}

// Relies on the NUL that ends the name inside its field.
std::string NameIn(const std::uint8_t* block) {
  return reinterpret_cast<const char*>(block + find_data::kNameOffset);
}

// A local time as the host keeps it.
time_t LocalTime(int year, int month, int day, int hour, int minute,
                 int second) {
  std::tm tm{};
  // The tm structure counts years from 1900 and months from 0, so March 1995 is stored as 95 and
  // 2.
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // A negative value lets mktime work out whether summer time applies on that date.
  tm.tm_isdst = -1;
  return mktime(&tm);
}

// Runs each test against a real host and its own scratch tree. The host writes find data into
// area_, which the tests then read directly, so a test that switches the transfer area must read
// from the one it set.
class PosixFindTest : public ::testing::Test {
 protected:
  PosixFindTest() : host_(MakeSystemHost({})) {
    host_->SetTransferArea(area_.data());
  }

  // Every name the search returns, in order, then "error N" for the code
  // that ended it.
  std::vector<std::string> Search(const std::string& pattern,
                                  std::uint16_t attributes = 0) {
    // The closing error entry lets one comparison check both the matches and how the search ended:
    // "error 18" after at least one match, or find-first's own code when there was none.
    std::vector<std::string> names;
    DosReply reply = host_->FindFirst(pattern.c_str(), attributes);
    while (reply.ok()) {
      names.push_back(NameIn(area_.data()));
      reply = host_->FindNext();
    }
    names.push_back("error " + std::to_string(reply.error));
    return names;
  }

  // Puts the tree's path in front as the directory part, leaving the mask as the last component.
  std::string In(const std::string& pattern) const {
    return tree_.Path(pattern);
  }

  PosixScratchTree tree_;
  std::unique_ptr<Host> host_;
  Area area_{};
};

using Names = std::vector<std::string>;

// The order is that of unsigned bytes: '1' is 0x31, '9' 0x39, 'A' 0x41, '_' 0x5F, 'a' 0x61, and
// 0xE9 comes last. A.MSG and a.msg are two files here, so the test needs a directory that tells
// case apart.
TEST_F(PosixFindTest, ReturnsMatchesInByteOrderOfTheirHostNames) {
  for (const char* name : {"b.msg", "A.MSG", "_.MSG", "a.msg", "10.MSG",
                           "9.MSG", "2.TXT", "\xE9.MSG"}) {
    tree_.File(name);
  }
  EXPECT_EQ(Search(In("*.MSG")),
            (Names{"10.MSG", "9.MSG", "A.MSG", "_.MSG", "a.msg", "b.msg",
                   "\xE9.MSG", "error 18"}));
  // A question mark stands for one character, so 10.MSG drops out.
  EXPECT_EQ(Search(In("?.msg")), (Names{"9.MSG", "A.MSG", "_.MSG", "a.msg",
                                        "b.msg", "\xE9.MSG", "error 18"}));
  // Eight files and the closing error entry make nine.
  EXPECT_EQ(Search(In("*.*")).size(), 9u);
  EXPECT_EQ(Search(In("2.TXT")), (Names{"2.TXT", "error 18"}));
}

// Each name but ok.msg breaks one rule of 8.3 names, such as a base of ten characters, a second
// dot, a space, an empty base or a four-letter extension. Several would fit *.MSG as plain text,
// so it is the name check that keeps them out.
TEST_F(PosixFindTest, NeverReturnsNamesThatAreNotValidDosNames) {
  for (const char* name : {"longername.msg", "a.b.msg", "my file.msg", ".msg",
                           "x.msgs", "a+b.msg", "a=b.msg", "ok.msg"}) {
    tree_.File(name);
  }
  EXPECT_EQ(Search(In("*.*")), (Names{"ok.msg", "error 18"}));
  EXPECT_EQ(Search(In("*.MSG")), (Names{"ok.msg", "error 18"}));
}

TEST_F(PosixFindTest, MaskZeroReturnsRegularFilesAndLinksToThem) {
  tree_.File("file.msg");
  tree_.Directory("dir.msg");
  tree_.Fifo("fifo.msg");
  tree_.Socket("sock.msg");
  tree_.Link("link.msg", "file.msg");
  tree_.Link("dirlink.msg", "dir.msg");
  tree_.Link("gone.msg", "nowhere");
  tree_.Link("loop.msg", "loop.msg");
  EXPECT_EQ(Search(In("*.MSG")), (Names{"file.msg", "link.msg", "error 18"}));
  // The directory bit brings in dir.msg and the link to it, but still not the FIFO, the socket,
  // the dangling link or the link to itself.
  EXPECT_EQ(
      Search(In("*.MSG"), attribute::kDirectory),
      (Names{"dir.msg", "dirlink.msg", "file.msg", "link.msg", "error 18"}));
  // Hidden, system and volume-label bits find nothing more on the host.
  EXPECT_EQ(Search(In("*.MSG"), 0x0E),
            (Names{"file.msg", "link.msg", "error 18"}));
}

TEST_F(PosixFindTest, DirectoryBitAddsDirectoriesButNotDotEntries) {
  tree_.Directory("sub");
  tree_.File("f");
  EXPECT_EQ(Search(In("*"), attribute::kDirectory),
            (Names{"f", "sub", "error 18"}));
  // Neither name has a dot, yet *.* must match both, as the lone star does.
  EXPECT_EQ(Search(In("*.*"), attribute::kDirectory),
            (Names{"f", "sub", "error 18"}));
  EXPECT_EQ(Search(In("*"), 0), (Names{"f", "error 18"}));
}

TEST_F(PosixFindTest, WritesTheFindDataBlock) {
  tree_.File("Mixed.Msg", std::string(1234, 'x'));
  tree_.Touch("Mixed.Msg", LocalTime(1995, 3, 9, 13, 45, 58));
  tree_.File("ro.msg", "abc", 0444);
  tree_.Touch("ro.msg", LocalTime(1975, 6, 1, 12, 0, 0));
  tree_.Directory("sub.msg");
  tree_.Touch("sub.msg", LocalTime(2020, 12, 31, 23, 59, 59));
  // A filler other than zero makes each byte the host writes, or leaves alone, visible in the
  // checks below.
  std::fill(area_.begin(), area_.end(), 0xEE);

  ASSERT_TRUE(
      host_->FindFirst(In("*.MSG").c_str(), attribute::kDirectory).ok());
  std::uint8_t* block = area_.data();
  EXPECT_EQ(NameIn(block), "Mixed.Msg");  // as spelled on disk
  // The fields come when they are asked for.
  CompleteFindData(*host_, block);
  EXPECT_EQ(block[find_data::kAttributeOffset], attribute::kArchive);
  EXPECT_EQ(Get(block, find_data::kSizeOffset, 4), 1234u);
  // DOS time holds the hour from bit 11, the minute from bit 5 and the seconds in units of two, so
  // 58 seconds are stored as 29.
  EXPECT_EQ(Get(block, find_data::kTimeOffset, 2),
            (13u << 11) | (45u << 5) | 29);
  // The year counts from 1980, so 1995 is 15.
  EXPECT_EQ(Get(block, find_data::kDateOffset, 2), (15u << 9) | (3u << 5) | 9);
  // The name field is NUL-filled and nothing past the block is written.
  for (std::size_t i = 9; i < find_data::kNameSize; ++i) {
    EXPECT_EQ(block[find_data::kNameOffset + i], 0) << i;
  }
  for (std::size_t i = find_data::kBlockSize; i < area_.size(); ++i) {
    ASSERT_EQ(area_[i], 0xEE) << i;
  }

  ASSERT_TRUE(host_->FindNext().ok());
  EXPECT_EQ(NameIn(block), "ro.msg");
  CompleteFindData(*host_, block);
  // The equality also shows that the archive bit, which the writable file had, is not set here.
  EXPECT_EQ(block[find_data::kAttributeOffset], attribute::kReadOnly);
  EXPECT_EQ(Get(block, find_data::kSizeOffset, 4), 3u);
  // Before 1980: 1 January 1980, 00:00:00.
  EXPECT_EQ(Get(block, find_data::kTimeOffset, 2), 0u);
  EXPECT_EQ(Get(block, find_data::kDateOffset, 2), (1u << 5) | 1);

  ASSERT_TRUE(host_->FindNext().ok());
  EXPECT_EQ(NameIn(block), "sub.msg");
  CompleteFindData(*host_, block);
  EXPECT_EQ(block[find_data::kAttributeOffset], attribute::kDirectory);
  EXPECT_EQ(Get(block, find_data::kSizeOffset, 4), 0u);
  EXPECT_EQ(Get(block, find_data::kDateOffset, 2),
            (40u << 9) | (12u << 5) | 31);
  // The odd second is lost: 59 halves to 29, the same value that 58 gives.
  EXPECT_EQ(Get(block, find_data::kTimeOffset, 2),
            (23u << 11) | (59u << 5) | 29);
}

TEST_F(PosixFindTest, ReportsFilesOf4GiBAndMoreAsTheLargestSize) {
  tree_.File("big.dat");
  const int fd = open(tree_.Path("big.dat").c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  // Extending by ftruncate writes no data. The size is 5 GiB because its low 32 bits are
  // 0x40000000, so a size that wrapped round would differ from the expected 0xFFFFFFFF.
  const bool grown = ftruncate(fd, off_t{5} << 30) == 0;
  close(fd);
  if (!grown) GTEST_SKIP() << "the file system holds no 5 GiB file";
  ASSERT_TRUE(host_->FindFirst(In("BIG.DAT").c_str(), 0).ok());
  CompleteFindData(*host_, area_.data());
  EXPECT_EQ(Get(area_.data(), find_data::kSizeOffset, 4), 0xFFFFFFFFu);
}

TEST_F(PosixFindTest, GivesDosErrorCodes) {
  tree_.File("notes.txt");
  EXPECT_EQ(Search(In("NODIR/*.MSG")), (Names{"error 3"}));
  // A regular file in the place of a directory gives the same code as a missing directory.
  EXPECT_EQ(Search(In("notes.txt/*.*")), (Names{"error 3"}));
  EXPECT_EQ(Search(In("*.MSG")), (Names{"error 2"}));
  // The directory itself exists; the drive letter alone causes the error.
  EXPECT_EQ(Search("D:" + In("*.*")), (Names{"error 3"}));
  EXPECT_EQ(Search(In("")), (Names{"error 2"}));  // a mask of nothing

  // 18 after the end, and on every find-next after that.
  ASSERT_TRUE(host_->FindFirst(In("*.TXT").c_str(), 0).ok());
  // notes.txt is the only match and find-first has already returned it, so the first find-next is
  // at the end.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(host_->FindNext().error, 18);
  // A find-first that finds nothing leaves no search to continue.
  ASSERT_TRUE(host_->FindFirst(In("*.TXT").c_str(), 0).ok());
  // This runs in the same transfer area as the search just started, so it must end that search as
  // well as fail.
  EXPECT_EQ(host_->FindFirst(In("*.MSG").c_str(), 0).error, 2);
  EXPECT_EQ(host_->FindNext().error, 18);
  // A fresh transfer area holds no search.
  Area fresh{};
  host_->SetTransferArea(fresh.data());
  EXPECT_EQ(host_->FindNext().error, 18);
}

TEST_F(PosixFindTest, ResolvesTheDirectoryLikeAnyName) {
  tree_.Directory("home");
  tree_.Directory("home/sysop");
  tree_.Directory("home/sysop/mail");
  tree_.File("home/sysop/mail/1.msg");
  const Names one{"1.msg", "error 18"};
  std::string dos = tree_.Path("home/sysop/mail/");
  // Rewrites the whole path in DOS form, for example /tmp/x/home/ as \TMP\X\HOME\, so the
  // directories above the scratch tree must also be found without regard to case.
  for (char& c : dos) c = c == '/' ? '\\' : AsciiUpper(c);
  EXPECT_EQ(Search(dos + "*.MSG"), one);
  EXPECT_EQ(Search("C:" + dos + "*.MSG"), one);
  // Mixes both separators and doubles one at the join, which must count as a single separator.
  EXPECT_EQ(Search("c:" + tree_.Path("HOME/SYSOP/MAIL/\\*.MSG")), one);
  EXPECT_EQ(Search(tree_.Path("home//sysop/./mail/../mail/*.msg")), one);

  char saved[4096];
  ASSERT_NE(getcwd(saved, sizeof(saved)), nullptr);
  ASSERT_EQ(chdir(tree_.Path("home/sysop/mail").c_str()), 0);
  // The working directory belongs to the whole process, so both searches run first and it is put
  // back before their results are compared.
  const Names here = Search("*.MSG");
  const Names up = Search("..\\MAIL\\*.MSG");
  ASSERT_EQ(chdir(saved), 0);
  EXPECT_EQ(here, one);
  EXPECT_EQ(up, one);
}

TEST_F(PosixFindTest, SearchesInTwoTransferAreasDoNotDisturbEachOther) {
  for (const char* name : {"1.MSG", "2.MSG", "3.MSG", "A.TXT", "B.TXT"}) {
    tree_.File(name);
  }
  Area other{};
  ASSERT_TRUE(host_->FindFirst(In("*.MSG").c_str(), 0).ok());
  host_->SetTransferArea(other.data());
  ASSERT_TRUE(host_->FindFirst(In("*.TXT").c_str(), 0).ok());
  // Each name is read from its own area after both searches have started, so the second find-first
  // must have left the first block alone.
  Names msg{NameIn(area_.data())};
  Names txt{NameIn(other.data())};
  // Three steps take the first search through 2.MSG and 3.MSG to its end, while the second ends
  // one step earlier and must then report the end again.
  for (int step = 0; step < 3; ++step) {
    host_->SetTransferArea(area_.data());
    DosReply reply = host_->FindNext();
    msg.push_back(reply.ok() ? NameIn(area_.data()) : "error 18");
    host_->SetTransferArea(other.data());
    reply = host_->FindNext();
    txt.push_back(reply.ok() ? NameIn(other.data()) : "error 18");
  }
  EXPECT_EQ(msg, (Names{"1.MSG", "2.MSG", "3.MSG", "error 18"}));
  EXPECT_EQ(txt, (Names{"A.TXT", "B.TXT", "error 18", "error 18"}));
}

TEST_F(PosixFindTest, SurvivesOtherFileOperationsBetweenSteps) {
  for (const char* name : {"1.MSG", "2.MSG", "3.MSG"}) tree_.File(name, "abc");
  Names names;
  for (DosReply reply = host_->FindFirst(In("*.MSG").c_str(), 0); reply.ok();
       reply = host_->FindNext()) {
    names.push_back(NameIn(area_.data()));
    // Mode 2 opens for reading and writing, which the read and the write below both need.
    const DosReply opened = host_->Open(tree_.Path(names.back()).c_str(), 2);
    ASSERT_TRUE(opened.ok());
    const auto h = static_cast<std::uint16_t>(opened.value);
    char buffer[3];
    EXPECT_EQ(host_->Read(h, buffer, 3).value, 3u);
    EXPECT_EQ(host_->Seek(h, SeekMethod::FromStart, 0).value, 0u);
    EXPECT_EQ(host_->Write(h, "xyz", 3).value, 3u);
    EXPECT_TRUE(host_->Close(h).ok());
    // A failing call is part of the mix, so an error from another operation must not end the
    // search either.
    EXPECT_EQ(host_->Open(tree_.Path("none").c_str(), 0).error, 2);
  }
  EXPECT_EQ(names, (Names{"1.MSG", "2.MSG", "3.MSG"}));
}

TEST_F(PosixFindTest, FilesMadeOrRemovedDuringASearchDoNotUpsetIt) {
  for (int i = 1; i <= 20; ++i) tree_.File(std::to_string(i) + ".MSG");
  ASSERT_TRUE(host_->FindFirst(In("*.MSG").c_str(), 0).ok());
  // The dot (0x2E) sorts before '0' (0x30), so 1.MSG precedes 10.MSG, and 2.MSG comes only after
  // 19.MSG.
  EXPECT_EQ(NameIn(area_.data()), "1.MSG");
  // Every later entry gone, others added, one replaced by a directory.
  for (int i = 2; i <= 20; ++i) {
    ASSERT_EQ(unlink(tree_.Path(std::to_string(i) + ".MSG").c_str()), 0);
  }
  tree_.Directory("15.MSG");
  for (int i = 21; i <= 30; ++i) tree_.File(std::to_string(i) + ".MSG");
  // The list was fixed when the search started: each entry of it comes at
  // most once, in order, and one added later never does. The fields of one
  // that is gone by the time they are asked for read as an empty file's.
  std::set<std::string> listed;
  for (int i = 2; i <= 20; ++i) listed.insert(std::to_string(i) + ".MSG");
  DosReply reply;
  std::string last;
  // The test accepts either outcome for a removed entry: it may be skipped or still be returned.
  // What it demands is that each name returned was listed and comes once.
  while ((reply = host_->FindNext()).ok()) {
    const std::string name = NameIn(area_.data());
    EXPECT_EQ(listed.count(name), 1U) << name << " was not listed";
    listed.erase(name);
    // Strictly rising names prove both the order and the absence of repeats; the empty starting
    // value is below any name.
    EXPECT_LT(last, name);
    last = name;
    CompleteFindData(*host_, area_.data());
    if (!tree_.Exists(name)) {
      EXPECT_EQ(Get(area_.data(), find_data::kSizeOffset, 4), 0U) << name;
      EXPECT_EQ(area_[find_data::kAttributeOffset], attribute::kArchive);
    }
  }
  EXPECT_EQ(reply.error, 18);
  EXPECT_EQ(host_->FindNext().error, 18);
}

TEST_F(PosixFindTest, KeepsABoundedNumberOfSearches) {
  for (const char* name : {"1.MSG", "2.MSG"}) tree_.File(name);
  // POSIX open returns the lowest free descriptor, so comparing this number with a later probe
  // shows whether descriptors have piled up.
  const int probeBefore = open("/dev/null", O_RDONLY);
  close(probeBefore);

  // Many searches, each in its own area and never finished: the oldest are
  // dropped, the newest go on.
  std::vector<Area> areas(3 * PortableHost::kMaxSearches);
  // The vector got its full size up front, so the addresses handed to the host stay valid
  // throughout the loop.
  for (Area& area : areas) {
    host_->SetTransferArea(area.data());
    ASSERT_TRUE(host_->FindFirst(In("*.MSG").c_str(), 0).ok());
  }
  host_->SetTransferArea(areas.front().data());
  // Three times the limit were started, so the first search is long gone and its block names
  // nothing that can go on.
  EXPECT_EQ(host_->FindNext().error, 18);
  host_->SetTransferArea(areas.back().data());
  ASSERT_TRUE(host_->FindNext().ok());
  EXPECT_EQ(NameIn(areas.back().data()), "2.MSG");

  // Restarting in one area abandons the search it held.
  host_->SetTransferArea(area_.data());
  // If each restart kept a descriptor open, a thousand rounds would push the second probe far past
  // the bound below.
  for (int i = 0; i < 1000; ++i) {
    ASSERT_TRUE(host_->FindFirst(In("*.MSG").c_str(), 0).ok());
  }
  const int probeAfter = open("/dev/null", O_RDONLY);
  close(probeAfter);
  // The searches still live may each hold a descriptor, hence the allowance of kMaxSearches above
  // the first probe.
  EXPECT_LE(probeAfter,
            probeBefore + static_cast<int>(PortableHost::kMaxSearches));
}

}  // namespace
}  // namespace namemend
