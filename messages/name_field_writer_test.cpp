/*
 * Drives a NameFieldWriter through FileAccess over a fake host that keeps file bytes in memory and
 * records the calls made to it. The tests put a file in place, make the host refuse or shorten
 * chosen calls, and then compare what the writer reports with the bytes left behind. The writer
 * mostly sits in an inner block because its destructor makes the closing calls: file bytes, open
 * handles and the call list are checked after that block ends. Writing and cutting depend on a
 * lock taken first, so the order of lock, seek, write, unlock and close is itself under test.
 */
#include "messages/name_field_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "doslayer/dos_formats.h"
#include "testing/fake_host.h"
#include "testing/name_field.h"
#include "testing/racing_host.h"

namespace namemend {
namespace {

// Follows the 36-byte field in the test files, so comparing the whole file also shows a write that
// ran past the field.
const std::string kBody = "the body of the message, never touched\r\n";

// The calls a fake host saw for its files, without the version asks.
std::vector<std::string> FileCalls(const FakeHost& host) {
  std::vector<std::string> calls;
  for (const std::string& call : host.calls) {
    // With a start position of 0, rfind can match at the front of the call alone, which makes this
    // a prefix test.
    if (call.rfind("GetVersion", 0) != 0) {
      // Keeps the text up to the first blank, so "Open 1.MSG 2" becomes "Open"; a call without a
      // blank is kept whole.
      calls.push_back(call.substr(0, call.find(' ')));
    }
  }
  return calls;
}

// Reads the first 36 bytes as the run first reads them, without the lock,
// into field (blanks first); gives the bytes read.
std::int16_t ReadFirst(NameFieldWriter& writer, std::string& field) {
  // Bytes the file doesn't supply stay blank, so a short read can look like a blank-padded name
  // and the count has to be looked at too.
  field.assign(36, ' ');
  std::int16_t count = 0;
  FileStatus status = 0;
  writer.ReadUnlocked(field, count, status);
  return count;
}

TEST(NameFieldWriter, WritesTheFieldUnderItsLockAndUnlocksBeforeTheClose) {
  FakeHost host;
  host.AddFile("1.MSG", NameField("Old") + kBody);
  FileAccess files(host);
  {
    NameFieldWriter writer(files, "1.MSG");
    ASSERT_TRUE(writer.open());
    ASSERT_EQ(writer.Lock(), 0);
    FileStatus status = 0;
    EXPECT_EQ(writer.Write(NameField("New"), status), FieldWrite::Written);
  }
  EXPECT_EQ(*host.FileBytes("1.MSG"), NameField("New") + kBody);
  EXPECT_EQ(host.OpenHandles(), 0);
  // Opened for reading and writing; the first 36 bytes locked.
  EXPECT_NE(std::find(host.calls.begin(), host.calls.end(), "Open 1.MSG 2"),
            host.calls.end());
  EXPECT_NE(std::find_if(host.calls.begin(), host.calls.end(),
                         [](const std::string& call) {
                           // Matches both ends of the recorded call, offset 0 and length 36, and
                           // leaves what stands between them open.
                           return call.starts_with("Lock ") &&
                                  call.ends_with(" 0 36");
                         }),
            host.calls.end());
  // The list is compared whole, so an extra call or another order fails. The seek is expected
  // although nothing was read before the write.
  EXPECT_EQ(FileCalls(host),
            (std::vector<std::string>{"Open", "Lock", "Seek", "Write", "Unlock",
                                      "Close"}));
}

TEST(NameFieldWriter, NothingIsWrittenOrCutWithoutTheLock) {
  const std::string before = NameField("Old") + kBody;
  struct Case {
    const char* label;
    void (*inject)(FakeHost&);
    bool tried;  // whether a lock is asked for
  } const cases[] = {
      {"never locked", [](FakeHost&) {}, false},
      {"another program holds a lock on it",
       [](FakeHost& h) { h.lockedElsewhere.insert("1.MSG"); }, true},
      {"the lock is refused for another reason",
       [](FakeHost& h) { h.lockError = dos_error::kAccessDenied; }, true},
  };
  for (const Case& c : cases) {
    FakeHost host;
    host.AddFile("1.MSG", before);
    c.inject(host);
    FileAccess files(host);
    {
      NameFieldWriter writer(files, "1.MSG");
      ASSERT_TRUE(writer.open()) << c.label;
      if (c.tried) {
        EXPECT_NE(writer.Lock(), 0) << c.label;
      }
      FileStatus status = 0;
      EXPECT_EQ(writer.Write(NameField("New"), status), FieldWrite::NotLocked)
          << c.label;
      // The answer is a lock violation even in the case where the host refused the lock with
      // access denied, and where no lock was asked for.
      EXPECT_EQ(writer.Cut(2), dos_error::kLockViolation) << c.label;
    }
    EXPECT_EQ(*host.FileBytes("1.MSG"), before) << c.label;
    EXPECT_EQ(host.OpenHandles(), 0) << c.label;
    for (const std::string& call : FileCalls(host)) {
      EXPECT_NE(call, "Unlock") << c.label << ": no lock was held";
    }
  }
  {
    FakeHost host;
    host.AddFile("1.MSG", before);
    host.lockedElsewhere.insert("1.MSG");
    FileAccess files(host);
    NameFieldWriter writer(files, "1.MSG");
    // The loop above accepts any nonzero status; this pins the exact code for a lock held
    // elsewhere.
    EXPECT_EQ(writer.Lock(), dos_error::kLockViolation);
  }
}

TEST(NameFieldWriter, LockUnchangedHoldsTheLockOnlyForTheFieldFirstRead) {
  const std::string before = NameField("Old", ' ') + kBody;
  struct Case {
    const char* label;
    std::string changed;  // the file after the first read; empty: the same
    bool unchanged;
  } const cases[] = {
      {"the same field", "", true},
      {"a new name in the field", NameField("Someone Else") + kBody, false},
      // The 36 bytes read again match (the blanks the buffer starts with)
      // but only 3 of them came from the file.
      {"the file cut short", "Old", false},
  };
  for (const Case& c : cases) {
    RacingHost host(c.changed);
    host.AddFile("1.MSG", before);
    FileAccess files(host);
    {
      NameFieldWriter writer(files, "1.MSG");
      std::string first;
      const std::int16_t count = ReadFirst(writer, first);
      // The first read must get the full field, so that a difference found later can come from the
      // second read alone.
      ASSERT_EQ(count, 36) << c.label;
      FileStatus status = 0;
      std::string locked;
      EXPECT_EQ(writer.LockUnchanged(first, count, locked), c.unchanged)
          << c.label;
      // After LockUnchanged returns false no lock may remain, which shows here as a Write that
      // answers NotLocked.
      const FieldWrite wanted =
          c.unchanged ? FieldWrite::Written : FieldWrite::NotLocked;
      EXPECT_EQ(writer.Write(NameField("New"), status), wanted) << c.label;
    }
    // Where the file changed in between, the other writer's bytes must survive, not the ones read
    // first.
    EXPECT_EQ(*host.FileBytes("1.MSG"),
              c.unchanged ? NameField("New") + kBody : c.changed)
        << c.label;
    EXPECT_EQ(host.OpenHandles(), 0) << c.label;
  }
}

TEST(NameFieldWriter, WriteThatCannotStartAtTheFirstByteWritesNothing) {
  const std::string before = NameField("Old") + kBody;
  struct Case {
    const char* label;
    void (*inject)(FakeHost&);
    FieldWrite result;
    FileStatus status;
    std::string after;
  } const cases[] = {
      // After a read the position is past the field: a write there would
      // land in the body.
      {"the move to the start fails",
       [](FakeHost& h) { h.seekError = dos_error::kAccessDenied; },
       FieldWrite::StartUnreachable, 0, before},
      {"the write is refused",
       [](FakeHost& h) { h.writeError = dos_error::kAccessDenied; },
       FieldWrite::Failed, dos_error::kAccessDenied, before},
      {"the write is cut short", [](FakeHost& h) { h.writeLimit = 2; },
       FieldWrite::Failed, kShortTransfer, "Ne" + before.substr(2)},
  };
  for (const Case& c : cases) {
    FakeHost host;
    host.AddFile("1.MSG", before);
    FileAccess files(host);
    {
      NameFieldWriter writer(files, "1.MSG");
      std::string field;
      ReadFirst(writer, field);
      ASSERT_EQ(writer.Lock(), 0) << c.label;
      FileStatus status = 0;
      // Set after the read and the lock, so the failure strikes inside Write and not in the steps
      // that lead up to it.
      c.inject(host);
      EXPECT_EQ(writer.Write(NameField("New"), status), c.result) << c.label;
      EXPECT_EQ(status, c.status) << c.label;
    }
    EXPECT_EQ(*host.FileBytes("1.MSG"), c.after) << c.label;
    EXPECT_EQ(host.OpenHandles(), 0) << c.label;
  }
}

TEST(NameFieldWriter, ShortAndEmptyFieldsReadAndWriteOnlyWhatTheyHold) {
  FakeHost host;
  host.AddFile("1.MSG", "");
  host.AddFile("2.MSG", "Old");
  FileAccess files(host);
  {
    // An empty write would cut the file in DOS: none is made.
    NameFieldWriter writer(files, "1.MSG");
    ASSERT_EQ(writer.Lock(), 0);
    std::string field;
    // Starts at -1 so that the 0 expected below must have been set by ReadField.
    std::int16_t count = -1;
    EXPECT_TRUE(writer.ReadField(field, count));
    EXPECT_EQ(count, 0);
    FileStatus status = 0;
    EXPECT_EQ(writer.Write("", status), FieldWrite::Written);
  }
  EXPECT_EQ(*host.FileBytes("1.MSG"), "");
  {
    NameFieldWriter writer(files, "2.MSG");
    ASSERT_EQ(writer.Lock(), 0);
    std::string field(36, ' ');
    std::int16_t count = 0;
    EXPECT_TRUE(writer.ReadField(field, count));
    EXPECT_EQ(count, 3);
    // Three bytes came from the file; the other 33 are the blanks the buffer began with.
    EXPECT_EQ(field, "Old" + std::string(33, ' '));
    FileStatus status = 0;
    EXPECT_EQ(writer.Write(NameField("New"), status), FieldWrite::Written);
    // The write before this makes the 3-byte file 36 bytes long, and the cut brings it back to 3,
    // leaving "New". It has to come while the writer still holds its lock.
    EXPECT_EQ(writer.Cut(3), 0);
  }
  EXPECT_EQ(*host.FileBytes("2.MSG"), "New");
}

TEST(NameFieldWriter, FileThatCannotBeOpenedIsNeverTouched) {
  FakeHost host;
  FileAccess files(host);
  {
    NameFieldWriter writer(files, "GONE.MSG");
    // A failed open doesn't throw: the writer is still constructed and keeps the DOS error for the
    // caller to ask for.
    EXPECT_EQ(writer.openStatus(), dos_error::kFileNotFound);
  }
  // No handle was obtained, so the destructor must make neither an Unlock nor a Close.
  EXPECT_EQ(FileCalls(host), (std::vector<std::string>{"Open"}));
}

}  // namespace
}  // namespace namemend
