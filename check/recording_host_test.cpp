/*
 * Runs RecordingHost over an in-memory FakeHost and checks both sides of it: what the caller sees
 * through the recording, and that the fake's files stay as they were. Most tests share the
 * fixture's pair of hosts and go through open, seek, write and read as a run would. Those that
 * need the destructor or a replacement configuration name build a RecordingHost of their own over
 * the same fake.
 */
#include "check/recording_host.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/fake_host.h"
#include "testing/name_field.h"

namespace namemend {
namespace {

class RecordingHostTest : public ::testing::Test {
 protected:
  RecordingHostTest()
      : recording_(fake_, [](const std::string& name) {
          // Different spellings of one name must give one path here, or their handles would not
          // share recorded changes.
          return FakeHost::Canonical(name);
        }) {}

  // Mode 2 opens for reading and writing. A failed open is reported, but the test goes on with
  // whatever value came back.
  std::uint16_t OpenFile(const char* name, std::uint8_t mode = 2) {
    const DosReply reply = recording_.Open(name, mode);
    EXPECT_TRUE(reply.ok()) << name;
    return static_cast<std::uint16_t>(reply.value);
  }
  std::string ReadFrom(std::uint16_t handle, std::uint16_t count) {
    std::string bytes(count, '?');
    const DosReply reply = recording_.Read(handle, bytes.data(), count);
    EXPECT_TRUE(reply.ok());
    // Cut to the count reported, so a comparison also checks how many bytes were read and no '?'
    // filler is left.
    bytes.resize(reply.value);
    return bytes;
  }
  void WriteTo(std::uint16_t handle, const std::string& bytes) {
    const DosReply reply = recording_.Write(
        handle, bytes.data(), static_cast<std::uint16_t>(bytes.size()));
    EXPECT_TRUE(reply.ok());
    EXPECT_EQ(reply.value, bytes.size());
  }

  FakeHost fake_;
  RecordingHost recording_;
};

TEST_F(RecordingHostTest, WriteIsRecordedWithItsPlaceAndNotMade) {
  fake_.AddFile("M\\1.MSG", NameField("Joe") + "body");
  // Opened in small letters on purpose: dos_name keeps this spelling, while host_path has the
  // canonical one.
  const std::uint16_t handle = OpenFile("m\\1.msg");
  ReadFrom(handle, 36);
  // The first read left the position at 36, and the write has to land on the field at 0.
  recording_.Seek(handle, SeekMethod::FromStart, 0);
  WriteTo(handle, NameField("Joseph"));
  recording_.Close(handle);

  EXPECT_EQ(*fake_.FileBytes("M\\1.MSG"), NameField("Joe") + "body");
  ASSERT_EQ(recording_.writes().size(), 1U);
  const RecordedWrite& write = recording_.writes()[0];
  EXPECT_EQ(write.kind, RecordedWrite::Kind::Write);
  EXPECT_EQ(write.dos_name, "m\\1.msg");
  EXPECT_EQ(write.host_path, "M\\1.MSG");
  EXPECT_EQ(write.offset, 0U);
  EXPECT_EQ(write.before, NameField("Joe"));
  EXPECT_EQ(write.bytes, NameField("Joseph"));
  // Bytes 0 to 35 are replaced and "body" stays, because the recorded write covers only the field.
  EXPECT_EQ(*recording_.FinalContent("M\\1.MSG", NameField("Joe") + "body"),
            NameField("Joseph") + "body");
}

TEST_F(RecordingHostTest, LaterReadsSeeTheRecordedBytesOnAnyHandle) {
  fake_.AddFile("M\\1.MSG", "abcdefgh");
  const std::uint16_t first = OpenFile("M\\1.MSG");
  recording_.Seek(first, SeekMethod::FromStart, 2);
  WriteTo(first, "XY");
  recording_.Seek(first, SeekMethod::FromStart, 0);
  // 100 bytes are asked for and 8 come back, as the write lies inside the file and does not change
  // its size.
  EXPECT_EQ(ReadFrom(first, 100), "abXYefgh");
  recording_.Close(first);

  // A new handle, another spelling and read-only access still reach the same recorded bytes, since
  // these are kept by host path.
  const std::uint16_t second = OpenFile("m/1.msg", 0);
  EXPECT_EQ(ReadFrom(second, 3), "abX");
  // Goes on from 3, so the position must advance in reads that mix in recorded bytes too.
  EXPECT_EQ(ReadFrom(second, 100), "Yefgh");
  recording_.Close(second);
}

TEST_F(RecordingHostTest, WritePastTheEndGrowsTheFileAsSeen) {
  fake_.AddFile("A.MSG", "abc");
  const std::uint16_t handle = OpenFile("A.MSG");
  recording_.Seek(handle, SeekMethod::FromStart, 5);
  WriteTo(handle, "Z");
  // One byte at offset 5 makes the size 6, though the real file still has 3.
  EXPECT_EQ(recording_.Seek(handle, SeekMethod::FromEnd, 0).value, 6U);
  recording_.Seek(handle, SeekMethod::FromStart, 0);
  // Bytes 3 and 4 were never written and read as zeros. The explicit length 6 keeps them in the
  // expected string.
  EXPECT_EQ(ReadFrom(handle, 100), std::string("abc\0\0Z", 6));
  recording_.Close(handle);
}

TEST_F(RecordingHostTest, ZeroByteWriteEndsTheFileThereAsSeen) {
  fake_.AddFile("A.MSG", "abcdef");
  const std::uint16_t handle = OpenFile("A.MSG");
  recording_.Seek(handle, SeekMethod::FromStart, 2);
  // An empty string makes a write of 0 bytes, which sets the end of the file at 2.
  WriteTo(handle, "");
  EXPECT_EQ(recording_.Seek(handle, SeekMethod::FromEnd, 0).value, 2U);
  recording_.Seek(handle, SeekMethod::FromStart, 0);
  EXPECT_EQ(ReadFrom(handle, 100), "ab");
  recording_.Close(handle);
  EXPECT_EQ(*fake_.FileBytes("A.MSG"), "abcdef");
  ASSERT_EQ(recording_.writes().size(), 1U);
  EXPECT_EQ(recording_.writes()[0].kind, RecordedWrite::Kind::SetEnd);
  // The real bytes are passed in whole, and the cut at 2 is applied to them.
  EXPECT_EQ(*recording_.FinalContent("A.MSG", "abcdef"), "ab");
}

TEST_F(RecordingHostTest, CreateIsRecordedAndReadsBackButIsNeverMade) {
  fake_.AddFile("OLD.TXT", "old bytes");
  const DosReply created = recording_.Create("NEW.TXT", 0);
  ASSERT_TRUE(created.ok());
  const auto handle = static_cast<std::uint16_t>(created.value);
  WriteTo(handle, "fresh");
  recording_.Seek(handle, SeekMethod::FromStart, 0);
  // The wrapped host has no such file, so these bytes can come only from the record.
  EXPECT_EQ(ReadFrom(handle, 100), "fresh");
  recording_.Close(handle);

  const DosReply emptied = recording_.Create("OLD.TXT", 0);
  ASSERT_TRUE(emptied.ok());
  recording_.Close(static_cast<std::uint16_t>(emptied.value));
  // The fake still holds "old bytes", so this open succeeds there, and the recorded create must
  // make the file look empty.
  const std::uint16_t reopened = OpenFile("OLD.TXT", 0);
  EXPECT_EQ(ReadFrom(reopened, 100), "");
  recording_.Close(reopened);

  EXPECT_FALSE(fake_.FileBytes("NEW.TXT").has_value());
  EXPECT_EQ(*fake_.FileBytes("OLD.TXT"), "old bytes");
  // The two creates and the write of "fresh" between them. Closing and reading add nothing.
  ASSERT_EQ(recording_.writes().size(), 3U);
  EXPECT_EQ(recording_.writes()[0].kind, RecordedWrite::Kind::Create);
}

TEST_F(RecordingHostTest, ConsoleOutputIsTheTranscriptAndNotPrinted) {
  recording_.Write(kStandardOutput, "ab", 2);
  recording_.DirectConsoleOutput('\a');
  // Closing standard output is accepted without being passed on to the wrapped host.
  recording_.Close(kStandardOutput);
  EXPECT_EQ(recording_.transcript(), "ab\a");
  EXPECT_EQ(fake_.output, "");
  // A value of 0 marks a plain file and not a device, which fits the redirected form of the
  // transcript.
  EXPECT_EQ(recording_.GetDeviceInfo(kStandardOutput).value, 0U);
}

TEST_F(RecordingHostTest, WriteOnAHandleOpenForReadingIsRefusedAsByTheHost) {
  fake_.AddFile("A.MSG", "abc");
  const std::uint16_t handle = OpenFile("A.MSG", 0);
  const DosReply reply = recording_.Write(handle, "x", 1);
  // The access check comes before any recording, so the list of writes stays empty.
  EXPECT_EQ(reply.error, dos_error::kAccessDenied);
  EXPECT_TRUE(recording_.writes().empty());
  recording_.Close(handle);
}

TEST_F(RecordingHostTest, RefusedOpenAndLockAreRecorded) {
  fake_.AddFile("RO.MSG", "abc", /*read_only=*/true);
  fake_.AddFile("L.MSG", "abc");
  // Makes the fake act as if another process held a lock on the file: the open succeeds and only
  // the lock is refused.
  fake_.locked_elsewhere.insert("L.MSG");
  EXPECT_EQ(recording_.Open("RO.MSG", 2).error, dos_error::kAccessDenied);
  const std::uint16_t handle = OpenFile("L.MSG");
  EXPECT_EQ(recording_.LockRegion(handle, true, 0, 36).error,
            dos_error::kLockViolation);
  recording_.Close(handle);
  ASSERT_EQ(recording_.refusals().size(), 2U);
  EXPECT_EQ(recording_.refusals()[0].what, "open");
  EXPECT_EQ(recording_.refusals()[0].dos_name, "RO.MSG");
  EXPECT_EQ(recording_.refusals()[1].what, "lock");
  EXPECT_EQ(recording_.refusals()[1].error, dos_error::kLockViolation);
}

TEST_F(RecordingHostTest, LocksLeftHeldAreReleasedAtCloseAndAtTheEnd) {
  fake_.AddFile("A.MSG", "abc");
  fake_.AddFile("B.MSG", "abc");
  {
    RecordingHost inner(fake_, [](const std::string& name) { return name; });
    const auto a = static_cast<std::uint16_t>(inner.Open("A.MSG", 2).value);
    const auto b = static_cast<std::uint16_t>(inner.Open("B.MSG", 2).value);
    ASSERT_TRUE(inner.LockRegion(a, true, 0, 36).ok());
    ASSERT_TRUE(inner.LockRegion(b, true, 0, 36).ok());
    EXPECT_EQ(inner.locks_held(), 2U);
    inner.Close(a);
    // Closing one file releases its own lock and leaves the other one held.
    EXPECT_EQ(inner.locks_held(), 1U);
  }
  // B.MSG was never closed by the test, so a count of 0 shows that the destructor closed it.
  EXPECT_EQ(fake_.open_handles(), 0);
  int locks = 0;
  int unlocks = 0;
  for (const std::string& call : fake_.calls) {
    if (call.starts_with("Lock ")) ++locks;
    if (call.starts_with("Unlock ")) ++unlocks;
  }
  // Each lock must be matched by one unlock on the wrapped host: that of A.MSG from Close, that of
  // B.MSG from the destructor.
  EXPECT_EQ(locks, 2);
  EXPECT_EQ(unlocks, 2);
}

// The rewrite under a lock: read, lock the field, read it again, write it
// only if unchanged, unlock, close. The second read sees the real field and,
// once written, the written one.
TEST_F(RecordingHostTest, ReadUnderTheLockSeesTheFieldAsTheRunLeftIt) {
  fake_.AddFile("M\\1.MSG", NameField("Joe") + "body");
  const std::uint16_t handle = OpenFile("M\\1.MSG");
  EXPECT_EQ(ReadFrom(handle, 36), NameField("Joe"));
  ASSERT_TRUE(recording_.LockRegion(handle, true, 0, 36).ok());
  recording_.Seek(handle, SeekMethod::FromStart, 0);
  // Nothing is written yet, so the real bytes must come back unchanged after the seek to the
  // start.
  EXPECT_EQ(ReadFrom(handle, 36), NameField("Joe"));
  recording_.Seek(handle, SeekMethod::FromStart, 0);
  WriteTo(handle, NameField("First"));
  recording_.Seek(handle, SeekMethod::FromStart, 0);
  EXPECT_EQ(ReadFrom(handle, 36), NameField("First"));
  ASSERT_TRUE(recording_.LockRegion(handle, false, 0, 36).ok());
  // The unlock names the same range as the lock, 0 and 36, which is what takes it off the list.
  EXPECT_EQ(recording_.locks_held(), 0U);
  recording_.Close(handle);
  EXPECT_EQ(*fake_.FileBytes("M\\1.MSG"), NameField("Joe") + "body");
}

TEST_F(RecordingHostTest, ConfigNameTakesThePlaceOfNamemendCfg) {
  fake_.AddFile("NAMEMEND.CFG", "real");
  fake_.AddFile("OTHER\\MY.CFG", "other");
  // Both files exist in the fake, so the bytes read show which of them was opened.
  RecordingHost redirected(
      fake_, [](const std::string& name) { return name; }, "OTHER\\MY.CFG");
  const auto handle =
      static_cast<std::uint16_t>(redirected.Open("NAMEMEND.CFG", 0).value);
  std::string bytes(10, '\0');
  // 10 bytes are asked for, and the string is cut to the 5 that the file holds.
  bytes.resize(redirected.Read(handle, bytes.data(), 10).value);
  redirected.Close(handle);
  EXPECT_EQ(bytes, "other");
}

}  // namespace
}  // namespace namemend
