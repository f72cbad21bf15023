// The Windows host on real files under the system's temporary directory:
// the portable host over Win32System, as the program uses it.
#include "host/win32/win32_system.h"

#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "doslayer/dos_formats.h"
#include "doslayer/portable_host.h"
#include "host/win32/long_path_files.h"
#include "host/win32/win32_api.h"
#include "host/win32/win32_text.h"
#include "testing/scratch_directory.h"

namespace namemend {
namespace {

// The access part of a DOS open mode. The sharing mode goes into the same byte, shifted left by
// four, so read/write with deny write is 2 | (2 << 4) = 0x22.
constexpr std::uint8_t kRead = 0;
constexpr std::uint8_t kWrite = 1;
constexpr std::uint8_t kReadWrite = 2;

// EXPECT is used because ASSERT can only stand in a function that returns void. A name that does
// not convert marks the test as failed, and the caller goes on with whatever was written to the
// result.
std::wstring Wide(const std::string& utf8) {
  std::wstring wide;
  EXPECT_TRUE(WideFromUtf8(utf8, wide)) << utf8;
  return wide;
}

// A handle of another opener of the file, as another program would hold it.
class OtherOpener {
 public:
  // OPEN_EXISTING keeps this from ever making the file, so a wrong path shows up in ok(). The
  // share argument is what this opener tolerates from others, and the system checks it against
  // every handle already open.
  OtherOpener(const std::string& path, DWORD access, DWORD share)
      : handle_(CreateFileW(Wide(path).c_str(), access, share, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~OtherOpener() {
    if (ok()) CloseHandle(handle_);
  }
  // The handle has one owner; a copy would close it a second time.
  OtherOpener(const OtherOpener&) = delete;
  OtherOpener& operator=(const OtherOpener&) = delete;
  // CreateFileW reports failure as INVALID_HANDLE_VALUE, not as null.
  bool ok() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE handle() const { return handle_; }

 private:
  HANDLE handle_;
};

struct Found {
  std::string name;
  std::uint8_t attribute;
  // Lets whole vectors be compared in one expectation, which also checks the order of the entries.
  bool operator==(const Found&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Found& found) {
  // An std::uint8_t would print as a character, so the attribute is widened to a number.
  return out << found.name << "/" << int{found.attribute};
}

class Win32SystemTest : public ::testing::Test {
 protected:
  // Every entry a search for pattern (inside the scratch tree) finds.
  std::vector<Found> Search(const std::string& pattern, std::uint16_t mask) {
    // Any error ends the loop, so an empty result can mean that nothing matched or that the search
    // itself failed. Tests that care about the error call FindFirst directly.
    std::vector<Found> found;
    const std::string dos = dir_ / pattern;
    DosReply reply = host_.FindFirst(dos.c_str(), mask);
    while (reply.ok()) {
      const std::uint8_t* block = host_.GetTransferArea();
      // The name is copied out of the transfer area before FindNext is called, since each find
      // reports its entry there.
      found.push_back(
          Found{reinterpret_cast<const char*>(block + find_data::kNameOffset),
                block[find_data::kAttributeOffset]});
      reply = host_.FindNext();
    }
    return found;
  }
  // Only tries the open: the file is closed again before returning, so the value in the reply is
  // no longer a usable handle and callers look at ok() and error alone. Unlike Search, it takes
  // the name as given and does not put it under the scratch directory.
  DosReply Open(const std::string& name, std::uint8_t mode) {
    const DosReply reply = host_.Open(name.c_str(), mode);
    if (reply.ok()) host_.Close(static_cast<std::uint16_t>(reply.value));
    return reply;
  }
  // Replaces all the settable attributes, so setting one clears the others. A failed ASSERT leaves
  // this helper only; the calling test carries on.
  void SetAttributes(const std::string& relative, DWORD attributes) {
    ASSERT_TRUE(SetFileAttributesW(Wide(dir_ / relative).c_str(), attributes));
  }

  // The order of these members matters: host_ is built on system_ and is destroyed before it, and
  // the scratch directory outlives both.
  ScratchDirectory dir_;
  Win32System system_;
  PortableHost host_{system_, {}};
};

TEST_F(Win32SystemTest, DrivesSeparatorsDotsAndEmptyComponentsNameTheFile) {
  dir_.File("mail/1.MSG", "one");
  const std::string root = dir_.root();
  // The substr and index expressions below count on a root that starts with a drive letter and a
  // colon.
  ASSERT_GE(root.size(), 3u);
  ASSERT_EQ(root[1], ':') << root;
  std::string slashed = root;
  for (char& c : slashed) {
    if (c == '\\') c = '/';
  }
  std::string lower_drive = root;
  // Setting bit 0x20 lowers an ASCII letter: 'C' (0x43) becomes 'c' (0x63).
  lower_drive[0] = static_cast<char>(lower_drive[0] | 0x20);
  const std::string names[] = {
      root + "\\mail\\1.MSG",           slashed + "/mail/1.MSG",
      lower_drive + "\\MAIL\\1.msg",    root + "\\\\mail//.\\1.MSG",
      root + "\\mail\\..\\mail\\1.MSG",
  };
  for (const std::string& name : names) {
    EXPECT_TRUE(Open(name, kRead).ok()) << name;
  }
  // Without a drive: the current drive and directory; "C:name" is on
  // drive C's current directory.
  wchar_t before[MAX_PATH + 1];
  ASSERT_GT(GetCurrentDirectoryW(MAX_PATH + 1, before), 0u);
  // The current directory belongs to the whole process. The checks up to its restoration are
  // EXPECTs, so a failing one cannot leave the test early and hand later tests a changed
  // directory.
  ASSERT_TRUE(SetCurrentDirectoryW(Wide(dir_ / "mail").c_str()));
  // For a root on drive C this gives "C:1.MSG", with no separator after the colon; the next name
  // keeps the separator and drops the drive.
  const std::string drive_relative = root.substr(0, 2) + "1.MSG";
  const std::string rooted = root.substr(2) + "\\mail\\1.MSG";
  EXPECT_TRUE(Open("1.MSG", kRead).ok());
  EXPECT_TRUE(Open(drive_relative, kRead).ok()) << drive_relative;
  EXPECT_TRUE(Open(rooted, kRead).ok()) << rooted;
  EXPECT_TRUE(Open("..\\mail\\1.MSG", kRead).ok());
  // A missing last component gives 2 (file not found), a missing directory before it gives 3 (path
  // not found).
  EXPECT_EQ(Open("2.MSG", kRead).error, 2);
  EXPECT_EQ(Open("none\\1.MSG", kRead).error, 3);
  ASSERT_TRUE(SetCurrentDirectoryW(before));
}

TEST_F(Win32SystemTest, NamesThatAreNoUtf8OrPastTheLimitNameNothing) {
  dir_.File("mail/1.MSG", "one");
  // The byte F6 can never occur in UTF-8. Such a name is treated as one that does not exist, so
  // the error again depends on whether it stands last or as a directory.
  EXPECT_EQ(Open(dir_ / "mail/\xF6.MSG", kRead).error, 2);
  EXPECT_EQ(Open(dir_ / "\xF6/1.MSG", kRead).error, 3);
  EXPECT_EQ(host_.FindFirst((dir_ / "\xF6/*.*").c_str(), 0).error, 3);
  // A name past the limit is refused, never cut short.
  const std::string past = dir_ / std::string(host_.PathLimit(), 'a');
  EXPECT_EQ(Open(past, kRead).error, 3);
  EXPECT_EQ(host_.Create(past.c_str(), 0).error, 3);
  EXPECT_EQ(host_.FindFirst((past + "\\*.*").c_str(), 0).error, 3);
}

TEST_F(Win32SystemTest, NamesPastTheOldLimitOfWindowsWorkAsAnyOther) {
  // Each step adds 17 characters until the path is at least 300 long, well past the 260 of
  // MAX_PATH.
  std::string deep = "mail";
  while ((dir_ / deep).size() < 300) deep += "/abcdefghijklmnop";
  // Declared before anything is made, so its destructor also runs when an ASSERT below leaves the
  // test early.
  const LongTreeRemoval removal(dir_ / "mail");
  // Ordinary Win32 path handling drops a trailing space, which would turn both names into one
  // directory. They stay apart only if the name reaches the file system unaltered.
  MakeLongDirectories(dir_ / (deep + "/twin "));
  MakeLongDirectories(dir_ / (deep + "/twin"));
  const std::string file = dir_ / (deep + "/twin /12345.MSG");
  const DosReply created = host_.Create(file.c_str(), 0);
  ASSERT_EQ(created.error, 0);
  const auto handle = static_cast<std::uint16_t>(created.value);
  ASSERT_EQ(host_.Write(handle, "deep", 4).value, 4u);
  EXPECT_EQ(host_.Close(handle).error, 0);
  EXPECT_EQ(Search(deep + "/twin /*.MSG", 0),
            (std::vector<Found>{{"12345.MSG", 0x20}}));
  // If the space were lost on the way, the file made in "twin " would turn up here.
  EXPECT_EQ(Search(deep + "/twin/*.MSG", 0), std::vector<Found>{});
  const DosReply opened = host_.Open(file.c_str(), kRead);
  ASSERT_EQ(opened.error, 0);
  // Zeroed and larger than the four bytes expected, so the text is terminated when it is made into
  // a string below.
  char read[8] = {};
  EXPECT_EQ(host_.Read(static_cast<std::uint16_t>(opened.value), read, 8).value,
            4u);
  EXPECT_EQ(std::string(read), "deep");
  host_.Close(static_cast<std::uint16_t>(opened.value));
}

TEST_F(Win32SystemTest, SearchShowsValidLongNamesOnlyInByteOrder) {
  // Six of these names are expected back. The last three are not: two are too long for a DOS name
  // and one has two dots.
  for (const char* name :
       {"b.msg", "Zeta.MSG", "alpha.msg", "_.MSG", "\xC3\xA9.msg", "10.MSG",
        "A Long File Name.message", "toolongname.msg", "two.dots.msg"}) {
    dir_.File(std::string("area/") + name, "x");
  }
  dir_.Directory("area/SUB.DIR");
  // The system lists without regard to case, and would give the long
  // names short aliases; the host shows neither.
  const std::vector<Found> expected = {
      {"10.MSG", 0x20},    {"Zeta.MSG", 0x20}, {"_.MSG", 0x20},
      {"alpha.msg", 0x20}, {"b.msg", 0x20},    {"\xC3\xA9.msg", 0x20},
  };
  EXPECT_EQ(Search("area/*.*", 0), expected);
  // The pattern is matched without regard to case, so the names in small letters are found too.
  EXPECT_EQ(Search("area/*.MSG", 0), expected);
  std::vector<Found> with_directory = expected;
  // 'S' (53) sorts between '1' (31) and 'Z' (5A), hence the second place. The directory bit in the
  // mask adds directories to the files and does not replace them.
  with_directory.insert(with_directory.begin() + 1, Found{"SUB.DIR", 0x10});
  EXPECT_EQ(Search("area/*.*", attribute::kDirectory), with_directory);
  EXPECT_EQ(host_.FindFirst((dir_ / "area/A_LO*.*").c_str(), 0).error, 2);
}

TEST_F(Win32SystemTest, HiddenAndSystemFilesAreFoundOnlyWhenAskedFor) {
  dir_.File("area/1.MSG", "1");
  dir_.File("area/2.MSG", "2");
  dir_.File("area/3.MSG", "3");
  dir_.File("area/4.MSG", "4");
  SetAttributes("area/2.MSG", FILE_ATTRIBUTE_HIDDEN);
  SetAttributes("area/3.MSG", FILE_ATTRIBUTE_SYSTEM);
  SetAttributes("area/4.MSG", FILE_ATTRIBUTE_READONLY);
  // Hidden and system files need their bit in the mask; a read-only file is found with any mask.
  // SetAttributes leaves no archive bit on files 2 to 4, yet 0x20 is expected with hidden (0x22)
  // and system (0x24), while a read-only file shows 0x01 alone.
  const struct {
    std::uint16_t mask;
    std::vector<Found> found;
  } cases[] = {
      {0, {{"1.MSG", 0x20}, {"4.MSG", 0x01}}},
      {attribute::kHidden, {{"1.MSG", 0x20}, {"2.MSG", 0x22}, {"4.MSG", 0x01}}},
      {attribute::kSystem, {{"1.MSG", 0x20}, {"3.MSG", 0x24}, {"4.MSG", 0x01}}},
      {attribute::kHidden | attribute::kSystem,
       {{"1.MSG", 0x20}, {"2.MSG", 0x22}, {"3.MSG", 0x24}, {"4.MSG", 0x01}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Search("area/*.MSG", c.mask), c.found) << "mask " << c.mask;
  }
  // Back to normal before the scratch tree goes: DeleteFileW refuses a read-only file.
  SetAttributes("area/2.MSG", FILE_ATTRIBUTE_NORMAL);
  SetAttributes("area/3.MSG", FILE_ATTRIBUTE_NORMAL);
  SetAttributes("area/4.MSG", FILE_ATTRIBUTE_NORMAL);
}

// The process's affinity mask, narrowed to one CPU and then to two, is what
// the workers are counted from.
TEST(Win32SystemCpus, FollowTheProcessAffinityMask) {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  ASSERT_NE(GetProcessAffinityMask(GetCurrentProcess(), &process, &system), 0);
  Win32System windows;
  EXPECT_EQ(windows.UsableCpus(), static_cast<unsigned>(std::popcount(
                                      static_cast<std::uint64_t>(process))));
  // A number ANDed with its two's complement negative keeps only its lowest set bit. For a mask of
  // binary 1100, lowest is 0100, rest is 1000 and two is 1100. With a single CPU, rest is 0.
  const DWORD_PTR lowest = process & (~process + 1);
  const DWORD_PTR rest = process & ~lowest;
  const DWORD_PTR two = lowest | (rest & (~rest + 1));
  if (SetProcessAffinityMask(GetCurrentProcess(), lowest) == 0) {
    GTEST_SKIP() << "the affinity mask cannot be set here";
  }
  // Both counts are taken first and the original mask is put back before they are checked, as the
  // mask holds for the whole process.
  const unsigned onOne = windows.UsableCpus();
  const bool setTwo =
      rest != 0 && SetProcessAffinityMask(GetCurrentProcess(), two) != 0;
  const unsigned onTwo = windows.UsableCpus();
  SetProcessAffinityMask(GetCurrentProcess(), process);
  EXPECT_EQ(onOne, 1U);
  // With one CPU, or when the second mask was refused, onTwo was counted under the narrower mask
  // and says nothing.
  if (setTwo) {
    EXPECT_EQ(onTwo, 2U);
  }
}

TEST_F(Win32SystemTest, ReadOnlyAttributeRefusesWritingWhoeverRunsTheProgram) {
  dir_.File("1.MSG", "kept");
  SetAttributes("1.MSG", FILE_ATTRIBUTE_READONLY);
  EXPECT_TRUE(Open(dir_ / "1.MSG", kRead).ok());
  EXPECT_EQ(Open(dir_ / "1.MSG", kWrite).error, 5);
  EXPECT_EQ(Open(dir_ / "1.MSG", kReadWrite).error, 5);
  // Creating over an existing file would empty it, so it must be refused as well; the contents are
  // compared at the end.
  EXPECT_EQ(host_.Create((dir_ / "1.MSG").c_str(), 0).error, 5);
  SetAttributes("1.MSG", FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(dir_.Read("1.MSG"), "kept");
}

TEST_F(Win32SystemTest, DeviceNamesAreRefusedAtOnceAndNeverOpened) {
  dir_.Directory("sub");
  // Reserved names count in any letter case, with an extension, below a real directory and even as
  // a directory themselves: "con/1.MSG" gives 5, not the 3 of a missing path.
  const std::string names[] = {
      "NUL",
      "nul.msg",
      "COM1.MSG",
      "con",
      "aux",
      "PRN.TXT",
      "LPT1",
      dir_ / "NUL.MSG",
      dir_ / "sub/CON",
      dir_ / "con/1.MSG",
  };
  const auto start = std::chrono::steady_clock::now();
  for (const std::string& name : names) {
    EXPECT_EQ(Open(name, kRead).error, 5) << name;
    EXPECT_EQ(Open(name, kReadWrite).error, 5) << name;
    EXPECT_EQ(host_.Create(name.c_str(), 0).error, 5) << name;
  }
  EXPECT_EQ(host_.FindFirst("NUL\\*.*", 0).error, 5);
  // A generous bound, there to catch an open that waits on a console or a port.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_FALSE(dir_.Exists("NUL.MSG"));
}

TEST_F(Win32SystemTest, FileHeldWithoutSharingGivesSharingViolation) {
  dir_.File("1.MSG", "held");
  // A share mode of 0 lets nobody else open the file, not even for reading.
  const OtherOpener other(dir_ / "1.MSG", GENERIC_READ, 0);
  ASSERT_TRUE(other.ok());
  EXPECT_EQ(Open(dir_ / "1.MSG", kRead).error, 32);
  EXPECT_EQ(Open(dir_ / "1.MSG", kReadWrite).error, 32);
  // The search still lists it: only the open is refused.
  EXPECT_EQ(Search("*.MSG", 0), (std::vector<Found>{{"1.MSG", 0x20}}));
}

TEST_F(Win32SystemTest, SharingModesDecideWhatAnotherOpenerMayDo) {
  dir_.File("1.MSG", "shared");
  const struct {
    std::uint8_t sharing;
    bool othersRead;
    bool othersWrite;
  } cases[] = {
      {0, true, true},    // compatibility
      {1, false, false},  // deny all
      {2, true, false},   // deny write
      {3, false, true},   // deny read
      {4, true, true},    // deny none
  };
  for (const auto& c : cases) {
    const DosReply opened =
        host_.Open((dir_ / "1.MSG").c_str(),
                   static_cast<std::uint8_t>(kReadWrite | (c.sharing << 4)));
    ASSERT_TRUE(opened.ok()) << "sharing " << int{c.sharing};
    // The second opener tolerates everything, so whether it gets in depends only on what the
    // host's handle shares.
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    // The temporary opener is closed at the end of this statement and cannot affect the write
    // attempt that follows.
    EXPECT_EQ(OtherOpener(dir_ / "1.MSG", GENERIC_READ, share).ok(),
              c.othersRead)
        << "sharing " << int{c.sharing};
    EXPECT_EQ(OtherOpener(dir_ / "1.MSG", GENERIC_WRITE, share).ok(),
              c.othersWrite)
        << "sharing " << int{c.sharing};
    // Must be closed before the next round, or a denying mode would still be in force there.
    host_.Close(static_cast<std::uint16_t>(opened.value));
  }
}

TEST_F(Win32SystemTest, RegionLockedElsewhereGivesLockViolationUntilFreed) {
  dir_.File("1.MSG", std::string(100, 'x'));
  const OtherOpener other(dir_ / "1.MSG", GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_TRUE(other.ok());
  OVERLAPPED at{};
  // With the length of 5 below, bytes 10 to 14 are locked. The host's attempts overlap all of them
  // (0 to 35), just the last one (14), or start right behind them (15).
  at.Offset = 10;
  ASSERT_TRUE(LockFileEx(other.handle(),
                         LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                         5, 0, &at));
  const DosReply opened = host_.Open((dir_ / "1.MSG").c_str(), kReadWrite);
  ASSERT_TRUE(opened.ok());
  const auto handle = static_cast<std::uint16_t>(opened.value);
  EXPECT_EQ(host_.LockRegion(handle, true, 0, 36).error, 33);
  EXPECT_EQ(host_.LockRegion(handle, true, 14, 1).error, 33);
  EXPECT_TRUE(host_.LockRegion(handle, true, 15, 10).ok());
  // Released again so that it does not stand in the way of the wider lock on the same handle
  // below.
  EXPECT_TRUE(host_.LockRegion(handle, false, 15, 10).ok());
  // UnlockFileEx needs exactly the range that was locked, hence the same offset and length.
  ASSERT_TRUE(UnlockFileEx(other.handle(), 0, 5, 0, &at));
  EXPECT_TRUE(host_.LockRegion(handle, true, 0, 36).ok());
  EXPECT_TRUE(host_.LockRegion(handle, false, 0, 36).ok());
  // Unlocking what is not locked changes nothing.
  EXPECT_TRUE(host_.LockRegion(handle, false, 0, 36).ok());
  host_.Close(handle);
}

TEST_F(Win32SystemTest, ReadsAndWritesAtTheHostsOwnPositions) {
  dir_.File("1.MSG", "0123456789");
  const DosReply opened = host_.Open((dir_ / "1.MSG").c_str(), kReadWrite);
  ASSERT_TRUE(opened.ok());
  const auto handle = static_cast<std::uint16_t>(opened.value);
  char buffer[8] = {};
  ASSERT_EQ(host_.Seek(handle, SeekMethod::FromStart, 2).value, 2u);
  ASSERT_EQ(host_.Read(handle, buffer, 3).value, 3u);
  EXPECT_EQ(std::string(buffer, 3), "234");
  // The read moved the position from 2 to 5, so this overwrites bytes 5 and 6 and the file holds
  // "01234ab789".
  ASSERT_EQ(host_.Write(handle, "ab", 2).value, 2u);
  // Two past the end of ten bytes is 12, which is allowed; the write there makes the file 13 long.
  ASSERT_EQ(host_.Seek(handle, SeekMethod::FromEnd, 2).value, 12u);
  ASSERT_EQ(host_.Write(handle, "Z", 1).value, 1u);
  ASSERT_EQ(host_.Seek(handle, SeekMethod::FromStart, 4).value, 4u);
  ASSERT_EQ(host_.Write(handle, "", 0).value, 0u);  // cuts the file here
  EXPECT_EQ(host_.Read(handle, buffer, 8).value, 0u);
  host_.Close(handle);
  EXPECT_EQ(dir_.Read("1.MSG"), "0123");
}

// Failures in the system's words, and a file given a second name without
// replacing one that is taken.
TEST_F(Win32SystemTest, ErrorWordsAndPlacingAFile) {
  const std::string missing = dir_ / "missing\\file";
  const DosReply opened = host_.Open(missing.c_str(), 0);
  ASSERT_FALSE(opened.ok());
  const std::string words = host_.ErrorText(opened.error);
  EXPECT_FALSE(words.empty());
  // System messages normally end in a line break, which must be gone so that the words fit into a
  // line.
  EXPECT_EQ(words.find_first_of("\r\n"), std::string::npos) << words;
  dir_.File("a", "bytes");
  dir_.File("b", "other");
  const std::string a = dir_ / "a";
  const std::string b = dir_ / "b";
  const std::string c = dir_ / "c";
  // The refused rename must leave both files alone: b keeps its bytes, and a is still there to be
  // moved to c next.
  EXPECT_EQ(host_.RenameFile(a.c_str(), b.c_str(), false).error,
            dos_error::kFileExists);
  EXPECT_EQ(dir_.Read("b"), "other");
  EXPECT_TRUE(host_.RenameFile(a.c_str(), c.c_str(), false).ok());
  EXPECT_EQ(dir_.Read("c"), "bytes");
  EXPECT_TRUE(host_.RenameFile(c.c_str(), b.c_str(), true).ok());
  EXPECT_EQ(dir_.Read("b"), "bytes");
}

}  // namespace
}  // namespace namemend
