// The file services of the POSIX host, on real directories: how DOS names
// find host files, which entries open, and the handle operations.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

#include "host/posix/posix_scratch_tree.h"
#include "host/system_host.h"

namespace namemend {
namespace {

// The low two bits of the open mode, which the host uses as an index to its access flags; the
// fourth value, 3, is refused.
constexpr std::uint8_t kRead = 0;
constexpr std::uint8_t kWrite = 1;
constexpr std::uint8_t kReadWrite = 2;

// The DOS spelling of an absolute host path: capitals, "\" separators.
std::string DosSpelling(const std::string& hostPath) {
  std::string dos = hostPath;
  for (char& c : dos) {
    if (c == '/') c = '\\';
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return dos;
}

// Ends the test process when a host call blocks.
class Watchdog {
 public:
  // SIGALRM ends the process by default. A process has one alarm, so a second live Watchdog would
  // replace the first one's time, and whichever is destroyed first cancels it.
  explicit Watchdog(unsigned seconds) { alarm(seconds); }
  ~Watchdog() { alarm(0); }
};

class PosixHostFileTest : public ::testing::Test {
 protected:
  PosixHostFileTest() : host_(MakeSystemHost({})) {}

  // The first bytes (up to 64) of the file that the DOS name opens for
  // reading, or "error N".
  std::string ReadThrough(const std::string& dosName) {
    const DosReply opened = host_->Open(dosName.c_str(), kRead);
    if (!opened.ok()) return "error " + std::to_string(opened.error);
    const auto handle = static_cast<std::uint16_t>(opened.value);
    char buffer[64];
    const DosReply read = host_->Read(handle, buffer, sizeof(buffer));
    EXPECT_TRUE(host_->Close(handle).ok());
    if (!read.ok()) return "read error " + std::to_string(read.error);
    return std::string(buffer, read.value);
  }

  std::uint16_t OpenError(const std::string& dosName, std::uint8_t mode) {
    const DosReply opened = host_->Open(dosName.c_str(), mode);
    if (opened.ok()) host_->Close(static_cast<std::uint16_t>(opened.value));
    return opened.error;
  }

  // Members are destroyed in reverse order, so the host, with its search, goes before the tree it
  // worked on.
  PosixScratchTree tree_;
  std::unique_ptr<Host> host_;
};

TEST_F(PosixHostFileTest, FindsLowerCaseDirectoriesAndFilesFromCapitals) {
  tree_.Directory("home");
  tree_.Directory("home/sysop");
  tree_.Directory("home/sysop/mail");
  tree_.File("home/sysop/mail/1.msg", "first");
  EXPECT_EQ(ReadThrough(DosSpelling(tree_.Path("home/sysop/mail/1.msg"))),
            "first");
  EXPECT_EQ(ReadThrough(tree_.Path("Home/SysOp/Mail/1.Msg")), "first");
}

TEST_F(PosixHostFileTest, EntryOfALiveSearchOpensInTheDirectoryItWasFoundIn) {
  tree_.Directory("mail");
  tree_.File("mail/1.msg", "first");
  const std::string directory = DosSpelling(tree_.Path("mail")) + "\\";
  ASSERT_TRUE(host_->FindFirst((directory + "*.MSG").c_str(), 0).ok());
  // The directory moves away during the search: the found name, after the
  // directory as the search's pattern wrote it, still opens the entry where
  // the search found it.
  ASSERT_EQ(rename(tree_.Path("mail").c_str(), tree_.Path("moved").c_str()), 0);
  EXPECT_EQ(ReadThrough(directory + "1.msg"), "first");
  // A directory part written otherwise is resolved anew, and is gone.
  EXPECT_EQ(ReadThrough(tree_.Path("mail/1.msg")), "error 3");
  // Another directory now has the name, with a file of the same name: a
  // name the search lists still opens only where it was found, and once it
  // is gone there it is gone, never looked for elsewhere.
  tree_.Directory("mail");
  tree_.File("mail/1.msg", "impostor");
  tree_.File("mail/2.msg", "impostor");
  EXPECT_EQ(ReadThrough(directory + "1.msg"), "first");
  ASSERT_EQ(unlink(tree_.Path("moved/1.msg").c_str()), 0);
  EXPECT_EQ(ReadThrough(directory + "1.msg"), "error 2");
  EXPECT_EQ(OpenError(directory + "2.msg", kReadWrite), 2);
  EXPECT_EQ(tree_.Read("mail/2.msg"), "impostor");
  // Once the search has given all it found, its names still open where it
  // listed them; a new search in its transfer area ends it.
  while (host_->FindNext().ok()) {
  }
  EXPECT_EQ(ReadThrough(directory + "1.msg"), "error 2");
  ASSERT_TRUE(
      host_->FindFirst((DosSpelling(tree_.Path("mail")) + "\\*.*").c_str(), 0)
          .ok());
  EXPECT_EQ(ReadThrough(tree_.Path("moved/1.msg")), "error 2");
  EXPECT_EQ(ReadThrough(directory + "1.msg"), "impostor");
}

TEST_F(PosixHostFileTest, PrefersTheExactSpellingOverATwin) {
  tree_.File("readme.txt", "lower");
  tree_.File("README.TXT", "upper");
  tree_.File("ReadMe.txt", "mixed");
  EXPECT_EQ(ReadThrough(tree_.Path("readme.txt")), "lower");
  EXPECT_EQ(ReadThrough(tree_.Path("README.TXT")), "upper");
  EXPECT_EQ(ReadThrough(tree_.Path("ReadMe.txt")), "mixed");
  // No exact entry: the lowest in byte order of the three.
  EXPECT_EQ(ReadThrough(tree_.Path("readme.TXT")), "upper");
}

TEST_F(PosixHostFileTest, ReadsDriveFormsAndBothSeparators) {
  tree_.Directory("msgs");
  tree_.File("msgs/1.msg", "one");
  const std::string path = tree_.Path("msgs/1.msg");
  const std::string dos = DosSpelling(path);
  EXPECT_EQ(ReadThrough(path), "one");
  EXPECT_EQ(ReadThrough(dos), "one");
  EXPECT_EQ(ReadThrough("C:" + dos), "one");
  EXPECT_EQ(ReadThrough("c:" + path), "one");
  // Without its leading separator the name still starts at the root, as the drive has no other
  // current directory here.
  EXPECT_EQ(ReadThrough("C:" + dos.substr(1)), "one");  // "C:TMP\..."
  EXPECT_EQ(ReadThrough("C:\\\\" + dos.substr(1)), "one");
  std::string mixed = dos;
  // Only separators at even positions turn: "\AB\C" has them at 0 and 3 and becomes "/AB\C".
  for (std::size_t i = 0; i < mixed.size(); i += 2) {
    if (mixed[i] == '\\') mixed[i] = '/';
  }
  EXPECT_EQ(ReadThrough(mixed), "one");
  // Each "/" becomes the pair "/\", so "/a/b" turns into "/\a/\b" and a run of mixed separators
  // must count as one.
  std::string doubled;
  for (char c : path)
    doubled += c == '/' ? std::string("/\\") : std::string(1, c);
  EXPECT_EQ(ReadThrough(doubled), "one");
  EXPECT_EQ(ReadThrough("D:" + dos), "error 3");
  EXPECT_EQ(ReadThrough("d:" + path), "error 3");
  // The name resolves and the directory even opens for reading; the 5 comes from the check
  // afterwards that keeps regular files only.
  EXPECT_EQ(OpenError("C:", kRead), 5);  // the root, a directory
  EXPECT_EQ(OpenError("C:\\", kRead), 5);
}

TEST_F(PosixHostFileTest, ReportsMissingFilesAndDirectories) {
  tree_.File("notes");
  // A missing last component gives 2, a missing directory on the way gives 3.
  EXPECT_EQ(OpenError(tree_.Path("MISSING.MSG"), kRead), 2);
  EXPECT_EQ(OpenError(tree_.Path("NODIR/1.MSG"), kRead), 3);
  // A regular file stands where a directory is needed. The host treats ENOTDIR as missing too, so
  // it tries the lookup ignoring case before it reports 3.
  EXPECT_EQ(OpenError(tree_.Path("notes/1.msg"), kRead), 3);
  EXPECT_EQ(OpenError(tree_.Path("NOTES/1.MSG"), kRead), 3);
}

TEST_F(PosixHostFileTest, OpensOnlyRegularFilesAndNeverBlocks) {
  tree_.Directory("dir");
  tree_.Fifo("fifo");
  tree_.Socket("sock");
  tree_.File("file", "x");
  tree_.Link("tofile", "file");
  tree_.Link("dangling", "nowhere");
  // The host opens with O_NONBLOCK, so a FIFO returns at once and is then refused by its type.
  // Without that flag the open would wait for a peer, and the alarm would end the run.
  Watchdog watchdog(10);  // a FIFO opened for reading with no writer
  for (const std::uint8_t mode : {kRead, kWrite, kReadWrite}) {
    SCOPED_TRACE(mode);
    EXPECT_EQ(OpenError(tree_.Path("fifo"), mode), 5);
    EXPECT_EQ(OpenError(tree_.Path("FIFO"), mode), 5);
    EXPECT_EQ(OpenError(tree_.Path("dir"), mode), 5);
    EXPECT_EQ(OpenError(tree_.Path("sock"), mode), 5);
    EXPECT_EQ(OpenError("/dev/null", mode), 5);
    // Reading follows a link; writing never does, wherever it leads.
    EXPECT_EQ(OpenError(tree_.Path("dangling"), mode), mode == kRead ? 2 : 5);
    EXPECT_EQ(OpenError(tree_.Path("tofile"), mode), mode == kRead ? 0 : 5);
  }
}

TEST_F(PosixHostFileTest, ChecksTheAccessCodeAndIgnoresSharing) {
  tree_.File("f", "abc");
  EXPECT_EQ(OpenError(tree_.Path("f"), 3), 12);
  // 0x43 & 3 is 3, so sharing bits do not hide a bad access code.
  EXPECT_EQ(OpenError(tree_.Path("f"), 0x43), 12);
  // The access code is checked before the name is looked up, hence 12 and not 2.
  EXPECT_EQ(OpenError(tree_.Path("missing"), 3), 12);
  for (std::uint8_t sharing = 0; sharing <= 4; ++sharing) {
    // The modes run 0x02, 0x12, up to 0x42, and each keeps access 2 in its low bits.
    EXPECT_EQ(OpenError(tree_.Path("f"), (sharing << 4) | kReadWrite), 0);
  }

  // Access 0 reads only, access 1 writes only.
  const DosReply reader = host_->Open(tree_.Path("f").c_str(), kRead);
  ASSERT_TRUE(reader.ok());
  const auto r = static_cast<std::uint16_t>(reader.value);
  // The system reports EBADF here as it would for a closed descriptor; the host sees that the
  // descriptor is still open and gives 5 instead of 6.
  EXPECT_EQ(host_->Write(r, "z", 1).error, 5);
  EXPECT_TRUE(host_->Close(r).ok());
  const DosReply writer = host_->Open(tree_.Path("f").c_str(), kWrite);
  ASSERT_TRUE(writer.ok());
  const auto w = static_cast<std::uint16_t>(writer.value);
  char byte;
  EXPECT_EQ(host_->Read(w, &byte, 1).error, 5);
  // The refused read did not move the position, so this byte replaces the "a" at offset 0; opening
  // for writing does not empty the file.
  EXPECT_EQ(host_->Write(w, "z", 1).value, 1u);
  EXPECT_TRUE(host_->Close(w).ok());
  EXPECT_EQ(tree_.Read("f"), "zbc");
}

TEST_F(PosixHostFileTest, RefusesWritingAReadOnlyFileWhoeverRuns) {
  tree_.File("ro.msg", "keep", 0444);
  // The superuser may open a 0444 file for writing, so the host tests the owner's write bit itself
  // after the open.
  EXPECT_EQ(OpenError(tree_.Path("ro.msg"), kWrite), 5);
  EXPECT_EQ(OpenError(tree_.Path("RO.MSG"), kReadWrite), 5);
  EXPECT_EQ(ReadThrough(tree_.Path("ro.msg")), "keep");
  // Create makes the same check before it empties the file, so a refusal leaves the contents
  // whole.
  EXPECT_EQ(host_->Create(tree_.Path("RO.MSG").c_str(), 0).error, 5);
  EXPECT_EQ(tree_.Read("ro.msg"), "keep");
  // Others' write permission does not make a file writable.
  tree_.File("owner.msg", "keep", 0466);
  EXPECT_EQ(OpenError(tree_.Path("owner.msg"), kReadWrite), 5);
}

TEST_F(PosixHostFileTest, RefusesANameLongerThanTheLimitWithoutCutting) {
  const std::size_t limit = host_->PathLimit();
  ASSERT_GE(limit, 255u);
  // The first `limit` bytes name an existing file; one more byte is
  // refused, never cut back to it.
  std::string name = tree_.Path("");
  tree_.Directory("d");
  name += "d";
  while (name.size() + 2 < limit) name += "/.";
  // Each "/." lengthens the name by two bytes without leaving "d", and "/f" takes the last two.
  name += "/f";
  ASSERT_EQ(name.size(), limit);
  tree_.File("d/f", "x");
  EXPECT_EQ(ReadThrough(name), "x");
  const std::string longer = name + "x";
  EXPECT_EQ(OpenError(longer, kRead), 3);
  EXPECT_EQ(host_->Create(longer.c_str(), 0).error, 3);
  EXPECT_FALSE(tree_.Exists("d/fx"));
  // FindFirst measures its pattern on its own, apart from the check that Open and Create share, so
  // it is tried separately.
  EXPECT_EQ(host_->FindFirst(longer.c_str(), 0).error, 3);
}

TEST_F(PosixHostFileTest, OpensAnExistingPathOf200Characters) {
  std::string relative;
  // Stops once the directory path is 189 to 192 characters long, which leaves 7 to 10 for the file
  // name after its separator. With a root of 20, the path grows 24, 28, up to 192, and the name
  // gets 7.
  while (tree_.root().size() + 1 + relative.size() + 11 < 200) {
    relative += relative.empty() ? "" : "/";
    relative += "sub";
    tree_.Directory(relative);
  }
  const std::string file =
      relative + "/" +
      std::string(200 - tree_.root().size() - 2 - relative.size(), 'f');
  tree_.File(file, "deep");
  const std::string name = DosSpelling(tree_.Path(file));
  ASSERT_EQ(name.size(), 200u);
  EXPECT_EQ(ReadThrough(name), "deep");
}

TEST_F(PosixHostFileTest, CreateMakesOrEmptiesAFile) {
  // The mask can be read only by setting it, so the second call puts the old one back.
  const mode_t mask = umask(022);
  umask(mask);

  const DosReply made = host_->Create(tree_.Path("New.Msg").c_str(), 0);
  ASSERT_TRUE(made.ok());
  const auto h = static_cast<std::uint16_t>(made.value);
  EXPECT_EQ(host_->Write(h, "hello", 5).value, 5u);
  // The write left the position at 5; without this seek the read would find the end of the file.
  EXPECT_EQ(host_->Seek(h, SeekMethod::FromStart, 0).value, 0u);
  char buffer[8];
  EXPECT_EQ(host_->Read(h, buffer, sizeof(buffer)).value, 5u);  // read+write
  EXPECT_TRUE(host_->Close(h).ok());
  EXPECT_EQ(tree_.Read("New.Msg"), "hello");  // made as written
  struct stat st {};
  ASSERT_EQ(stat(tree_.Path("New.Msg").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);

  // An existing file, found ignoring case, is emptied; no twin is made.
  const DosReply again = host_->Create(tree_.Path("NEW.MSG").c_str(), 0);
  ASSERT_TRUE(again.ok());
  EXPECT_TRUE(host_->Close(static_cast<std::uint16_t>(again.value)).ok());
  EXPECT_FALSE(tree_.Exists("NEW.MSG"));
  EXPECT_EQ(tree_.Read("New.Msg"), "");

  // The read-only bit makes a read-only file, still open for writing.
  const DosReply ro = host_->Create(tree_.Path("RO.MSG").c_str(), 1);
  ASSERT_TRUE(ro.ok());
  const auto r = static_cast<std::uint16_t>(ro.value);
  // Permissions are checked when a file is opened, so the descriptor that created the file keeps
  // its write access; the later open at the end of this block is refused.
  EXPECT_EQ(host_->Write(r, "x", 1).value, 1u);
  EXPECT_TRUE(host_->Close(r).ok());
  ASSERT_EQ(stat(tree_.Path("RO.MSG").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0444 & ~mask);
  EXPECT_EQ(OpenError(tree_.Path("RO.MSG"), kReadWrite), 5);

  // Create makes a file only when the lookup reports 2, a missing last component; the 3 for a
  // missing directory is passed on.
  EXPECT_EQ(host_->Create(tree_.Path("NODIR/X.MSG").c_str(), 0).error, 3);
  tree_.Directory("dir");
  EXPECT_EQ(host_->Create(tree_.Path("DIR").c_str(), 0).error, 5);
  tree_.Fifo("fifo");
  Watchdog watchdog(10);
  // Refused by its type before the host tries to empty it.
  EXPECT_EQ(host_->Create(tree_.Path("fifo").c_str(), 0).error, 5);
}

TEST_F(PosixHostFileTest, WriteOfNothingEndsTheFileAtThePosition) {
  tree_.File("f", "0123456789");
  const DosReply opened = host_->Open(tree_.Path("f").c_str(), kReadWrite);
  ASSERT_TRUE(opened.ok());
  const auto h = static_cast<std::uint16_t>(opened.value);
  EXPECT_EQ(host_->Seek(h, SeekMethod::FromStart, 4).value, 4u);
  EXPECT_TRUE(host_->Write(h, "", 0).ok());
  EXPECT_EQ(tree_.Read("f"), "0123");
  // Seeking past the end does not change the size; the empty write that follows does, and the gap
  // reads as zeros.
  EXPECT_EQ(host_->Seek(h, SeekMethod::FromStart, 6).value, 6u);
  EXPECT_TRUE(host_->Write(h, "", 0).ok());  // beyond the end: extended
  // The length is given because the text holds NUL bytes, at which a plain literal would be cut.
  EXPECT_EQ(tree_.Read("f"), std::string("0123\0\0", 6));
  EXPECT_TRUE(host_->Close(h).ok());
}

TEST_F(PosixHostFileTest, SeekGivesTheNewOffsetByEachMethod) {
  tree_.File("f", "0123456789");
  const DosReply opened = host_->Open(tree_.Path("f").c_str(), kRead);
  ASSERT_TRUE(opened.ok());
  const auto h = static_cast<std::uint16_t>(opened.value);
  EXPECT_EQ(host_->Seek(h, SeekMethod::FromStart, 3).value, 3u);
  EXPECT_EQ(host_->Seek(h, SeekMethod::FromCurrent, 2).value, 5u);
  EXPECT_EQ(host_->Seek(h, SeekMethod::FromCurrent, -1).value, 4u);
  EXPECT_EQ(host_->Seek(h, SeekMethod::FromEnd, 0).value, 10u);
  // 10 - 3 is 7, so the read below gets three bytes although eight are asked for.
  EXPECT_EQ(host_->Seek(h, SeekMethod::FromEnd, -3).value, 7u);
  char buffer[8] = {};
  EXPECT_EQ(host_->Read(h, buffer, sizeof(buffer)).value, 3u);
  EXPECT_EQ(std::string(buffer, 3), "789");
  EXPECT_EQ(host_->Read(h, buffer, sizeof(buffer)).value, 0u);  // the end
  // The position is 10, so the target would be -90; the system refuses it, and that errno falls
  // under the general code 5.
  EXPECT_EQ(host_->Seek(h, SeekMethod::FromCurrent, -100).error, 5);
  EXPECT_TRUE(host_->Close(h).ok());
}

TEST_F(PosixHostFileTest, RefusesHandlesItDidNotGiveOut) {
  tree_.File("f", "abc");
  const DosReply opened = host_->Open(tree_.Path("f").c_str(), kReadWrite);
  ASSERT_TRUE(opened.ok());
  const auto h = static_cast<std::uint16_t>(opened.value);
  EXPECT_TRUE(host_->Close(h).ok());
  // A closed handle, and a descriptor the host never handed out.
  const int own = open(tree_.Path("f").c_str(), O_RDONLY);
  ASSERT_GE(own, 0);
  for (const std::uint16_t handle :
       {h, static_cast<std::uint16_t>(own), std::uint16_t{65535}}) {
    char byte;
    EXPECT_EQ(host_->Read(handle, &byte, 1).error, 6);
    EXPECT_EQ(host_->Write(handle, "x", 1).error, 6);
    EXPECT_EQ(host_->Seek(handle, SeekMethod::FromStart, 0).error, 6);
    EXPECT_EQ(host_->Close(handle).error, 6);
  }
  char byte;
  EXPECT_EQ(read(own, &byte, 1), 1);  // still open: the host left it alone
  close(own);
}

}  // namespace
}  // namespace namemend
