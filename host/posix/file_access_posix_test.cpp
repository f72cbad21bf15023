// The file handle operations on the POSIX host, in fresh temporary
// directories.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "doslayer/file_access.h"
#include "host/posix/posix_lock_holder.h"
#include "host/posix/posix_scratch_tree.h"
#include "host/system_host.h"

namespace namemend {
namespace {

// The same operations on the real host, in a fresh temporary directory.
class FileAccessOnSystemTest : public ::testing::Test {
 protected:
  FileAccessOnSystemTest()
      : host_(MakeSystemHost({})),
        files_(std::make_unique<FileAccess>(*host_)) {}

  std::string Path(const std::string& name) const { return tree_.Path(name); }
  void Put(const std::string& name, const std::string& bytes) const {
    tree_.File(name, bytes);
  }
  // Reads through the tree and not through files_, so a check of the bytes on disk doesn't rest on
  // the calls under test.
  std::string Bytes(const std::string& name) const { return tree_.Read(name); }
  // Access mode 2 opens for reading and writing. The status starts at -99, so a FileOpen that
  // never sets it fails the check. A failed open is reported, but the handle is still returned.
  FileHandle OpenBoth(const std::string& name) {
    FileHandle handle = 0;
    FileStatus status = -99;
    files_->FileOpen(Path(name), 2, 0, handle, status);
    EXPECT_EQ(status, 0) << name;
    return handle;
  }

  // Members are built in this order and destroyed in reverse. files_ is built from *host_, so
  // host_ must stay declared before it.
  PosixScratchTree tree_;
  std::unique_ptr<Host> host_;
  std::unique_ptr<FileAccess> files_;
};

TEST_F(FileAccessOnSystemTest, RefusedOpenAndCreateGiveTheDosCode) {
  Put("A.TXT", "abc");
  struct Case {
    const char* what;
    std::string name;
    FileStatus openStatus;  // kAnyError: whatever the host refuses it with
    FileStatus createStatus;
    FileHandle openHandle;  // what an open leaves in the handle
  };
  constexpr FileStatus kAnyError = 999;
  // An empty name is the odd one out: the open leaves the handle at its earlier 99, while the
  // refused create still sets it to 0.
  const Case cases[] = {
      {"missing file", Path("NONE.TXT"), 2, 0, 0},
      {"missing directory", Path("NODIR/A.TXT"), 3, 3, 0},
      {"NUL first", std::string("\0", 1) + Path("A.TXT"), kAnyError, kAnyError,
       0},
      {"empty", "", 2, 2, 99},
      {"too long", std::string(host_->PathLimit() + 1, 'a'), 3, 3, 0},
  };
  auto expectStatus = [&](FileStatus status, FileStatus expected,
                          const std::string& what) {
    if (expected == kAnyError) {
      EXPECT_GT(status, 0) << what;
    } else {
      EXPECT_EQ(status, expected) << what;
    }
  };
  for (const Case& c : cases) {
    FileHandle handle = 99;
    FileStatus status = -99;
    // The open has to come before the create, because creating NONE.TXT succeeds and the file
    // would no longer be missing.
    files_->FileOpen(c.name, 2, 0, handle, status);
    expectStatus(status, c.openStatus, c.what);
    EXPECT_EQ(handle, c.openHandle) << c.what;
    handle = 99;
    files_->FileCreate(c.name, 0, handle, status);
    expectStatus(status, c.createStatus, std::string("create, ") + c.what);
    if (status == 0) {
      files_->FileClose(handle);
    } else {
      EXPECT_EQ(handle, 0) << "create, " << c.what;
    }
  }
}

TEST_F(FileAccessOnSystemTest, NulInsideANameOpensTheFileBeforeIt) {
  Put("A.TXT", "abc");
  FileHandle handle = 0;
  FileStatus status = -99;
  // The length 5 is given because a string built from the bare literal would end at its leading
  // NUL.
  files_->FileOpen(Path("A.TXT") + std::string("\0.BAK", 5), 0, 0, handle,
                   status);
  ASSERT_EQ(status, 0);
  std::string buffer(3, ' ');
  std::int16_t count = 0;
  files_->FileRead(handle, buffer, count, status);
  EXPECT_EQ(buffer, "abc");
  files_->FileClose(handle);
}

TEST_F(FileAccessOnSystemTest, ReadsAndWritesMoveBytesInPlace) {
  Put("1.MSG", "0123456789");
  const FileHandle handle = OpenBoth("1.MSG");
  std::string buffer(36, 'x');
  std::int16_t count = -5;
  FileStatus status = -99;
  // The buffer's length is the number of bytes asked for: 36 wanted and 10 there gives count 10
  // and status -1, with the other 26 bytes untouched.
  files_->FileRead(handle, buffer, count, status);
  EXPECT_EQ(count, 10);
  EXPECT_EQ(status, -1);
  EXPECT_EQ(buffer, "0123456789" + std::string(26, 'x'));
  files_->FileRead(handle, buffer, count, status);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(status, -1);

  std::string empty;
  // Neither value is one the calls above gave, so finding both unchanged shows that an empty
  // buffer sets neither count nor status.
  count = 123;
  status = 45;
  files_->FileRead(handle, empty, count, status);
  files_->FileWrite(handle, empty, count, status);
  EXPECT_EQ(count, 123);
  EXPECT_EQ(status, 45);

  // Positions count from 1 but the result is an offset from 0, so position 3 gives 2 and "AB"
  // replaces the bytes "23".
  EXPECT_EQ(files_->FileSeek(handle, 3), 2);
  files_->FileWrite(handle, std::string("AB"), count, status);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(status, 0);
  files_->FileClose(handle);
  EXPECT_EQ(Bytes("1.MSG"), "01AB456789");

  // On a closed handle both directions set count to 0 and status to 6, and the read leaves the
  // buffer alone.
  for (const bool write : {false, true}) {
    buffer.assign(4, 'z');
    count = 17;
    status = -99;
    if (write) {
      files_->FileWrite(handle, buffer, count, status);
    } else {
      files_->FileRead(handle, buffer, count, status);
    }
    EXPECT_EQ(count, 0) << "write " << write;
    EXPECT_EQ(status, 6) << "write " << write;
    EXPECT_EQ(buffer, "zzzz");
  }
}

TEST_F(FileAccessOnSystemTest, PositionFamilyArithmetic) {
  Put("F.TXT", std::string(100, 'f'));
  const FileHandle handle = OpenBoth("F.TXT");
  std::int32_t position = 0;
  std::int32_t size = 0;
  EXPECT_EQ(files_->FileSeek(handle, 37), 36);
  files_->FileTell(handle, position);
  EXPECT_EQ(position, 37);
  files_->FileSize(handle, size);
  EXPECT_EQ(size, 100);
  files_->FileTell(handle, position);
  EXPECT_EQ(position, 37);
  // Relative moves start from offset 36: 36 + 3 = 39, then 39 - 9 = 30.
  EXPECT_EQ(files_->FileSeekRelative(handle, 3), 39);
  EXPECT_EQ(files_->FileSeekRelative(handle, -9), 30);
  EXPECT_EQ(files_->FileSeekEnd(handle), 100);
  // Records also count from 1: record 3 of 36 bytes starts at (3 - 1) * 36 = 72.
  EXPECT_EQ(files_->FileSeekRecord(handle, 36, 3), 72);
  EXPECT_EQ(files_->FileSeekRecord(handle, 36, 1), 0);

  FileStatus status = -99;
  // Setting the length also moves the position to the new end: offset 40, which FileTell reports
  // as 41.
  files_->FileSetLength(handle, 40, status);
  EXPECT_EQ(status, 0);
  files_->FileTell(handle, position);
  EXPECT_EQ(position, 41);
  files_->FileSetLength(handle, 60, status);
  EXPECT_EQ(status, 0);
  files_->FileSize(handle, size);
  EXPECT_EQ(size, 60);
  files_->FileClose(handle);
  // The cut to 40 drops the old tail for good, so growing to 60 adds 20 zero bytes and not the
  // earlier letters.
  EXPECT_EQ(Bytes("F.TXT"), std::string(40, 'f') + std::string(20, '\0'));

  files_->FileSetLength(handle, 0, status);
  EXPECT_EQ(status, 6);
}

TEST_F(FileAccessOnSystemTest, CreateEmptiesAnExistingFile) {
  Put("OLD.TXT", "old bytes");
  FileHandle handle = 0;
  FileStatus status = -99;
  files_->FileCreate(Path("OLD.TXT"), 0, handle, status);
  ASSERT_EQ(status, 0);
  std::int16_t count = 0;
  // Had the create kept the old contents, these three bytes would leave "new bytes" in the file.
  files_->FileWrite(handle, std::string("new"), count, status);
  files_->FileClose(handle);
  EXPECT_EQ(Bytes("OLD.TXT"), "new");
}

TEST_F(FileAccessOnSystemTest, LockHeldByAnotherProcessGives33AtOnce) {
  Put("1.MSG", std::string(100, 'm'));
  const FileHandle handle = OpenBoth("1.MSG");
  FileStatus status = -99;
  {
    // The lock has to come from another process: where the host falls back to F_SETLK, locks
    // belong to the process, and a second handle here would not conflict.
    LockHolder holder(Path("1.MSG"));
    ASSERT_TRUE(holder.held());
    files_->FileLock(handle, 1, 36, status);
    EXPECT_EQ(status, dos_error::kLockViolation);
    files_->FileLock(handle, 30, 10, status);  // one byte is enough
    EXPECT_EQ(status, dos_error::kLockViolation);
    files_->FileLock(handle, 37, 10, status);  // past the held region
    EXPECT_EQ(status, 0);
  }
  // The holder is gone at the end of the block, so the range refused above can now be locked.
  files_->FileLock(handle, 1, 36, status);
  EXPECT_EQ(status, 0);
  files_->FileUnlock(handle, 1, 36, status);
  EXPECT_EQ(status, 0);
  files_->FileClose(handle);
  files_->FileLock(handle, 1, 36, status);
  EXPECT_EQ(status, dos_error::kInvalidHandle);
}

}  // namespace
}  // namespace namemend
