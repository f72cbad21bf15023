// The POSIX system's own calls on real directories: what an open looks at
// before it opens, the identity of files, lock tests that leave no lock,
// creation that never replaces, and how directories are shown.
#include "host/posix/posix_system.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "doslayer/dos_path.h"
#include "doslayer/portable_host.h"
#include "host/posix/posix_lock_holder.h"
#include "host/posix/posix_scratch_tree.h"

namespace namemend {
namespace {

class PosixSystemTest : public ::testing::Test {
 protected:
  DosPath PathOf(const std::string& relative) {
    hostPath_ = tree_.Path(relative);
    return ParseDosPath(hostPath_);
  }

  SystemOpen Open(const std::string& relative, SystemAccess access) {
    return system_.OpenFile(PathOf(relative), access, 0);
  }

  void Close(const SystemOpen& opened) {
    if (opened.handle != -1) system_.CloseFile(opened.handle);
  }

  PosixScratchTree tree_;
  PosixSystem system_;
  std::string hostPath_;  // what the last PathOf's views point into
};

// How each kind of entry comes back from an open for reading and for
// writing: kind, whether a handle was given, and the error.
TEST_F(PosixSystemTest, OpenGivesAHandleOnlyForARegularFileItMayUse) {
  tree_.File("file", "bytes");
  tree_.File("readonly", "bytes");
  ASSERT_EQ(chmod(tree_.Path("readonly").c_str(), 0444), 0);
  tree_.Directory("dir");
  tree_.Fifo("fifo");
  tree_.Link("link", tree_.Path("file"));
  tree_.Link("dangling", tree_.Path("nowhere"));
  struct Case {
    const char* name;
    SystemAccess access;
    EntryKind kind;
    bool handle;
    std::uint16_t error;
  };
  const Case cases[] = {
      {"file", SystemAccess::Read, EntryKind::RegularFile, true, 0},
      {"file", SystemAccess::ReadWrite, EntryKind::RegularFile, true, 0},
      {"readonly", SystemAccess::Read, EntryKind::RegularFile, true, 0},
      // Root could open it, but it refuses writing: not opened at all.
      {"readonly", SystemAccess::ReadWrite, EntryKind::RegularFile, false, 0},
      {"dir", SystemAccess::Read, EntryKind::Directory, false, 0},
      {"fifo", SystemAccess::Read, EntryKind::Other, false, 0},
      {"fifo", SystemAccess::Write, EntryKind::Other, false, 0},
      // Reading follows a link; writing looks at the link itself.
      {"link", SystemAccess::Read, EntryKind::RegularFile, true, 0},
      {"link", SystemAccess::ReadWrite, EntryKind::Other, false, 0},
      {"dangling", SystemAccess::Read, EntryKind::Missing, false, 2},
      {"dangling", SystemAccess::Write, EntryKind::Other, false, 0},
      {"nowhere", SystemAccess::ReadWrite, EntryKind::Missing, false, 2},
  };
  for (const Case& c : cases) {
    const SystemOpen opened = Open(c.name, c.access);
    EXPECT_EQ(opened.error, c.error) << c.name;
    EXPECT_EQ(opened.facts.kind, c.kind) << c.name;
    EXPECT_EQ(opened.handle != -1, c.handle) << c.name;
    Close(opened);
  }
}

// A device node itself (or, without the right to make one, a FIFO) in
// place of a message file is looked at and never opened, for reading or
// writing: the watch on it sees no open.
TEST_F(PosixSystemTest, ADeviceNodeInPlaceOfAFileIsNeverOpened) {
  const std::string node = tree_.Path("5.MSG");
  if (mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
    tree_.Fifo("5.MSG");
  }
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, node.c_str(), IN_OPEN), 0);
  for (const SystemAccess access :
       {SystemAccess::Read, SystemAccess::Write, SystemAccess::ReadWrite}) {
    const SystemOpen opened = Open("5.MSG", access);
    EXPECT_EQ(opened.facts.kind, EntryKind::Other);
    EXPECT_EQ(opened.handle, -1);
  }
  const SystemOpen directory = system_.OpenDirectory(PathOf(""));
  ASSERT_EQ(directory.error, 0);
  const SystemOpen in =
      system_.OpenFileIn(directory.handle, "5.MSG", SystemAccess::ReadWrite, 0);
  EXPECT_EQ(in.facts.kind, EntryKind::Other);
  EXPECT_EQ(in.handle, -1);
  system_.CloseDirectory(directory.handle);
  char buffer[4096];
  EXPECT_LT(read(watch, buffer, sizeof(buffer)), 0) << "the node was opened";
  close(watch);
}

TEST_F(PosixSystemTest, IdentityTellsFilesApartAndNamesOfOneFileAlike) {
  tree_.File("a", "one");
  tree_.File("b", "one");
  ASSERT_EQ(link(tree_.Path("a").c_str(), tree_.Path("hard").c_str()), 0);
  const SystemOpen a = Open("a", SystemAccess::ReadWrite);
  const SystemOpen b = Open("b", SystemAccess::Read);
  const SystemOpen hard = Open("hard", SystemAccess::Read);
  ASSERT_NE(a.handle, -1);
  EXPECT_TRUE(a.facts.identity.known());
  EXPECT_EQ(a.facts.identity, hard.facts.identity);
  EXPECT_NE(a.facts.identity, b.facts.identity);
  // A file put in place of another under its name is another file.
  Close(b);
  ASSERT_EQ(rename(tree_.Path("a").c_str(), tree_.Path("b").c_str()), 0);
  const SystemOpen moved = Open("b", SystemAccess::Read);
  EXPECT_EQ(moved.facts.identity, a.facts.identity);
  for (const SystemOpen& opened : {a, hard, moved}) Close(opened);
}

// A lock test answers as the lock would, and leaves no lock behind.
TEST_F(PosixSystemTest, TestLockTellsWhatALockWouldMeetAndTakesNone) {
  tree_.File("held", std::string(100, 'x'));
  tree_.File("free", std::string(100, 'x'));
  LockHolder holder(tree_.Path("held"));  // bytes 0 to 35, another process
  ASSERT_TRUE(holder.held());
  const SystemOpen held = Open("held", SystemAccess::ReadWrite);
  const SystemOpen free = Open("free", SystemAccess::ReadWrite);
  EXPECT_EQ(system_.TestLock(held.handle, true, 0, 36), 33);
  EXPECT_EQ(system_.TestLock(held.handle, true, 36, 10), 0);  // past it
  EXPECT_EQ(system_.TestLock(free.handle, true, 0, 36), 0);
  // Nothing was taken: another handle locks the same bytes at once.
  const SystemOpen other = Open("free", SystemAccess::ReadWrite);
  EXPECT_EQ(system_.LockRegion(other.handle, true, true, 0, 36), 0);
  EXPECT_EQ(system_.TestLock(free.handle, true, 0, 36), 33);
  for (const SystemOpen& opened : {held, free, other}) Close(opened);
}

// A lock belongs to the handle it was taken through: a second handle of the
// same process is kept out as another process is, and closing a third
// handle of the file leaves the lock in place.
TEST_F(PosixSystemTest, LockBelongsToItsHandleNotToTheProcess) {
  tree_.File("file", std::string(100, 'x'));
  const SystemOpen one = Open("file", SystemAccess::ReadWrite);
  const SystemOpen two = Open("file", SystemAccess::ReadWrite);
  const SystemOpen three = Open("file", SystemAccess::Read);
  ASSERT_EQ(system_.LockRegion(one.handle, true, true, 0, 36), 0);
  EXPECT_EQ(system_.LockRegion(two.handle, true, true, 0, 36), 33);
  EXPECT_EQ(system_.LockRegion(two.handle, true, true, 35, 1), 33);
  Close(three);
  EXPECT_EQ(system_.LockRegion(two.handle, true, true, 0, 36), 33);
  EXPECT_EQ(system_.TestLock(two.handle, true, 0, 36), 33);
  ASSERT_EQ(system_.LockRegion(one.handle, false, true, 0, 36), 0);
  EXPECT_EQ(system_.LockRegion(two.handle, true, true, 0, 36), 0);
  Close(one);
  Close(two);
}

TEST_F(PosixSystemTest, CreateOnlyNewNeverOpensOrFollowsWhatIsThere) {
  tree_.File("taken", "keep");
  tree_.File("outside", "keep");
  tree_.Link("planted", tree_.Path("outside"));
  tree_.Link("dangling", tree_.Path("would-be-made"));
  CreateOptions only_new;
  only_new.onlyNew = true;
  only_new.ownerOnly = true;
  for (const char* name : {"taken", "TAKEN", "planted", "dangling"}) {
    const SystemOpen made = system_.CreateFile(PathOf(name), only_new);
    EXPECT_EQ(made.error, dos_error::kFileExists) << name;
    EXPECT_EQ(made.handle, -1) << name;
  }
  EXPECT_EQ(tree_.Read("taken"), "keep");
  EXPECT_EQ(tree_.Read("outside"), "keep");
  EXPECT_FALSE(tree_.Exists("would-be-made"));

  const SystemOpen made = system_.CreateFile(PathOf("new"), only_new);
  ASSERT_EQ(made.error, 0);
  EXPECT_TRUE(made.created);
  Close(made);
  struct stat st {};
  ASSERT_EQ(stat(tree_.Path("new").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0077, 0u) << "readable by others";
}

// A name opened in a directory is looked up there and nowhere else, also
// without regard to letter case.
TEST_F(PosixSystemTest, OpenFileInLooksOnlyInItsDirectory) {
  tree_.Directory("area");
  tree_.File("area/1.msg", "first");
  const SystemOpen directory = system_.OpenDirectory(PathOf("AREA"));
  ASSERT_EQ(directory.error, 0);
  const SystemOpen twin =
      system_.OpenFileIn(directory.handle, "1.MSG", SystemAccess::Read, 0);
  EXPECT_NE(twin.handle, -1);
  Close(twin);
  // The directory is replaced by another that has the name too.
  ASSERT_EQ(rename(tree_.Path("area").c_str(), tree_.Path("old").c_str()), 0);
  tree_.Directory("area");
  tree_.File("area/2.msg", "impostor");
  EXPECT_EQ(
      system_.OpenFileIn(directory.handle, "2.msg", SystemAccess::ReadWrite, 0)
          .error,
      dos_error::kFileNotFound);
  const SystemOpen first =
      system_.OpenFileIn(directory.handle, "1.msg", SystemAccess::ReadWrite, 0);
  ASSERT_NE(first.handle, -1);
  char buffer[8];
  EXPECT_EQ(system_.ReadAt(first.handle, buffer, sizeof(buffer), 0).value, 5u);
  Close(first);
  system_.CloseDirectory(directory.handle);
}

// How many descriptors the process has open.
int OpenDescriptors() {
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  int count = 0;
  while (readdir(dir) != nullptr) ++count;
  closedir(dir);
  return count - 3;  // ".", ".." and the listing's own
}

// Files opened and closed in any order, and entries looked at but not
// opened, leave no descriptor behind: not the reference an open looks
// through, nor one of a failed lookup.
TEST_F(PosixSystemTest, ClosedFilesLeaveNoDescriptorOpen) {
  tree_.File("a", "first");
  tree_.File("b", "second");
  tree_.Fifo("fifo");
  tree_.Directory("dir");
  Close(Open("a", SystemAccess::Read));  // the thread's look into /proc
  const int before = OpenDescriptors();
  if (before < 0) GTEST_SKIP() << "no /proc here";

  const SystemOpen a = Open("a", SystemAccess::ReadWrite);
  const SystemOpen b = Open("b", SystemAccess::Read);
  ASSERT_NE(a.handle, -1);
  ASSERT_NE(b.handle, -1);
  EXPECT_EQ(Open("fifo", SystemAccess::Read).handle, -1);
  EXPECT_EQ(Open("dir", SystemAccess::Read).handle, -1);
  char buffer[8];
  EXPECT_EQ(system_.ReadAt(a.handle, buffer, sizeof(buffer), 0).value, 5u);
  EXPECT_EQ(system_.ReadAt(b.handle, buffer, sizeof(buffer), 0).value, 6u);
  Close(a);  // the first opened closed first
  Close(b);
  EXPECT_EQ(OpenDescriptors(), before);

  for (int round = 0; round < 3; ++round) {
    const SystemOpen again = Open("b", SystemAccess::Read);
    ASSERT_NE(again.handle, -1);
    Close(again);
  }
  const SystemOpen directory = system_.OpenDirectory(PathOf("dir"));
  ASSERT_EQ(directory.error, 0);
  const SystemOpen inner =
      system_.OpenFileIn(directory.handle, "nothing", SystemAccess::Read, 0);
  EXPECT_EQ(inner.error, dos_error::kFileNotFound);
  system_.CloseDirectory(directory.handle);
  EXPECT_EQ(OpenDescriptors(), before);
}

TEST_F(PosixSystemTest, ShowsDirectoriesAsFoundAndTheCurrentOne) {
  tree_.Directory("Mail");
  const ShownDirectory shown = system_.ShowDirectory(PathOf("MAIL"));
  EXPECT_EQ(shown.error, 0);
  EXPECT_EQ(shown.path, tree_.Path("Mail") + "/");
  EXPECT_EQ(system_.ShowDirectory(PathOf("NONE")).error,
            dos_error::kPathNotFound);
  const std::string current = system_.CurrentDirectory();
  ASSERT_FALSE(current.empty());
  EXPECT_EQ(current.front(), '/');
  EXPECT_EQ(system_.ShowDirectory(ParseDosPath("")).path, current + "/");
}

// The system's words for a failure: those of the errno a call kept, else
// those of the errno that the DOS code stands for; and a portable host
// tells them for its last failed call.
TEST_F(PosixSystemTest, ErrorTextIsInTheSystemsWords) {
  EXPECT_EQ(system_.ErrorText(dos_error::kAccessDenied, ENOSPC),
            "No space left on device");
  EXPECT_EQ(system_.ErrorText(dos_error::kFileNotFound, 0),
            "No such file or directory");
  EXPECT_EQ(system_.ErrorText(dos_error::kTooManyOpenFiles, 0),
            "Too many open files");
  EXPECT_EQ(system_.ErrorText(dos_error::kFileExists, 0), "File exists");

  tree_.File("file", "bytes");
  PortableHost host(system_, {});
  const std::string missing = tree_.Path("missing/file");
  const DosReply opened = host.Open(missing.c_str(), 0);
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(host.ErrorText(opened.error), "No such file or directory");
  const std::string file = tree_.Path("file");
  const std::string again = tree_.Path("again");
  const DosReply placed = host.RenameFile(file.c_str(), file.c_str(), false);
  EXPECT_EQ(placed.error, dos_error::kFileExists);
  EXPECT_EQ(host.ErrorText(placed.error), "File exists");
  EXPECT_TRUE(host.RenameFile(file.c_str(), again.c_str(), false).ok());
  EXPECT_EQ(tree_.Read("again"), "bytes");
}

}  // namespace
}  // namespace namemend
