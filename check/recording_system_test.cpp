#include "check/recording_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "doslayer/forwarding_system.h"
#include "doslayer/portable_host.h"
#include "testing/fake_host.h"
#include "testing/name_field.h"

namespace namemend {
namespace {

// A portable host over a recording system over the fake host's tree: the
// run's own view of the recording.
class RecordingSystemTest : public ::testing::Test {
 protected:
  RecordingSystemTest() : recording_(fake_.system()), host_(recording_, {}) {}

  std::uint16_t OpenFile(const char* name, std::uint8_t mode = 2) {
    const DosReply reply = host_.Open(name, mode);
    EXPECT_TRUE(reply.ok()) << name << " " << reply.error;
    return static_cast<std::uint16_t>(reply.value);
  }
  std::string ReadFrom(std::uint16_t handle, std::uint16_t count) {
    std::string bytes(count, '?');
    const DosReply reply = host_.Read(handle, bytes.data(), count);
    EXPECT_TRUE(reply.ok());
    bytes.resize(reply.value);
    return bytes;
  }
  void WriteAt(std::uint16_t handle, std::int32_t offset,
               const std::string& bytes) {
    host_.Seek(handle, SeekMethod::FromStart, offset);
    const DosReply reply = host_.Write(
        handle, bytes.data(), static_cast<std::uint16_t>(bytes.size()));
    EXPECT_TRUE(reply.ok());
  }
  FileIdentity IdentityOf(const char* name) {
    PortableHost look(fake_.system(), {});
    const auto handle = static_cast<std::uint16_t>(look.Open(name, 0).value);
    const FileIdentity identity = look.IdentityOf(handle);
    look.Close(handle);
    return identity;
  }

  FakeHost fake_;
  RecordingSystem recording_;
  PortableHost host_;
};

TEST_F(RecordingSystemTest, WritesAreKeptPerFileAndLaterReadsSeeThem) {
  const std::string old = NameField("Joe") + "body";
  fake_.AddFile("M\\1.MSG", old);
  const std::uint16_t handle = OpenFile("m\\1.msg");
  EXPECT_EQ(ReadFrom(handle, 36), NameField("Joe"));
  WriteAt(handle, 0, NameField("Joseph"));
  WriteAt(handle, 0, NameField("Jo"));
  host_.Seek(handle, SeekMethod::FromStart, 0);
  EXPECT_EQ(ReadFrom(handle, 50), NameField("Jo") + "body");
  EXPECT_EQ(host_.Seek(handle, SeekMethod::FromEnd, 0).value, old.size());
  host_.Close(handle);

  EXPECT_EQ(*fake_.FileBytes("M\\1.MSG"), old);  // nothing made
  const std::vector<FileChange> changes = recording_.Changes();
  ASSERT_EQ(changes.size(), 1U);
  EXPECT_EQ(changes[0].directory, "M\\");
  EXPECT_EQ(changes[0].name, "1.msg");
  EXPECT_EQ(changes[0].fieldBefore, NameField("Joe"));
  EXPECT_EQ(changes[0].fieldAfter, NameField("Jo"));
  EXPECT_EQ(changes[0].writes, 2U);
  EXPECT_EQ(changes[0].sizeBefore, old.size());
  EXPECT_EQ(changes[0].sizeAfter, old.size());
  EXPECT_EQ(recording_.FinalContent(IdentityOf("M\\1.MSG"), old),
            NameField("Jo") + "body");
  EXPECT_FALSE(recording_.FinalContent(FileIdentity{1, 999}, old));
}

// A file is known by its identity, so another name of it sees the writes.
TEST_F(RecordingSystemTest, AnotherOpenOfTheFileSeesWhatWasWritten) {
  fake_.AddFile("M\\1.MSG", "abcdef");
  const std::uint16_t first = OpenFile("M\\1.MSG");
  WriteAt(first, 2, "XY");
  const std::uint16_t second = OpenFile("m\\1.MSG", 0);
  EXPECT_EQ(ReadFrom(second, 10), "abXYef");
  host_.Close(first);
  host_.Close(second);
}

TEST_F(RecordingSystemTest, CutsAndWritesPastTheEndChangeTheLength) {
  fake_.AddFile("M\\SHORT.MSG", "abc");
  fake_.AddFile("M\\LONG.MSG", "0123456789");
  const std::uint16_t grown = OpenFile("M\\SHORT.MSG");
  WriteAt(grown, 0, NameField("A"));
  const std::uint16_t cut = OpenFile("M\\LONG.MSG");
  host_.Seek(cut, SeekMethod::FromStart, 4);
  host_.Write(cut, "", 0);
  host_.Seek(cut, SeekMethod::FromStart, 0);
  EXPECT_EQ(ReadFrom(cut, 20), "0123");
  host_.Close(grown);
  host_.Close(cut);
  const std::vector<FileChange> changes = recording_.Changes();  // by name
  ASSERT_EQ(changes.size(), 2U);
  EXPECT_EQ(changes[0].name, "LONG.MSG");
  EXPECT_EQ(changes[0].fieldBefore, "0123456789");
  EXPECT_EQ(changes[0].fieldAfter, "0123");
  EXPECT_EQ(changes[0].sizeAfter, 4U);
  EXPECT_EQ(changes[1].fieldBefore, "abc");
  EXPECT_EQ(changes[1].sizeAfter, 36U);
}

TEST_F(RecordingSystemTest, CreatesAreMadeInTheOverlayOnly) {
  fake_.AddFile("M\\OLD.TXT", "old bytes");
  const DosReply made = host_.Create("M\\NEW.TXT", 0);
  ASSERT_TRUE(made.ok());
  const auto handle = static_cast<std::uint16_t>(made.value);
  host_.Write(handle, "hello", 5);
  host_.Seek(handle, SeekMethod::FromStart, 0);
  EXPECT_EQ(ReadFrom(handle, 10), "hello");
  host_.Close(handle);
  const DosReply emptied = host_.Create("M\\OLD.TXT", 0);
  ASSERT_TRUE(emptied.ok());
  host_.Close(static_cast<std::uint16_t>(emptied.value));
  EXPECT_EQ(host_.CreateNew("M\\OLD.TXT", 0).error, dos_error::kFileExists);

  EXPECT_FALSE(fake_.FileBytes("M\\NEW.TXT"));
  EXPECT_EQ(*fake_.FileBytes("M\\OLD.TXT"), "old bytes");
  const std::vector<FileChange> changes = recording_.Changes();
  ASSERT_EQ(changes.size(), 2U);
  EXPECT_TRUE(changes[0].created);
  EXPECT_EQ(changes[0].fieldAfter, "hello");
  EXPECT_TRUE(changes[1].emptied);
  EXPECT_EQ(changes[1].sizeAfter, 0U);
}

// The run's locks are tested, never taken: another program (here a second
// portable host over the same tree) can still lock while the run holds
// one; a lock another program holds is refused as the run would be.
TEST_F(RecordingSystemTest, LocksAreTestedAndNeverTaken) {
  fake_.AddFile("M\\1.MSG", NameField("Joe"));
  fake_.AddFile("M\\2.MSG", NameField("Ann"));
  fake_.lockedElsewhere.insert("M\\2.MSG");
  const std::uint16_t one = OpenFile("M\\1.MSG");
  ASSERT_TRUE(host_.LockRegion(one, true, 0, 36).ok());
  EXPECT_EQ(recording_.locksHeld(), 1U);
  PortableHost other(fake_.system(), {});
  const auto theirs =
      static_cast<std::uint16_t>(other.Open("M\\1.MSG", 2).value);
  EXPECT_TRUE(other.LockRegion(theirs, true, 0, 36).ok());
  other.Close(theirs);
  // A second handle of the run's own meets the run's lock.
  const std::uint16_t again = OpenFile("M\\1.MSG");
  EXPECT_EQ(host_.LockRegion(again, true, 0, 36).error,
            dos_error::kLockViolation);
  host_.Close(again);
  EXPECT_TRUE(host_.LockRegion(one, false, 0, 36).ok());
  EXPECT_EQ(recording_.locksHeld(), 0U);

  const std::uint16_t two = OpenFile("M\\2.MSG");
  EXPECT_EQ(host_.LockRegion(two, true, 0, 36).error,
            dos_error::kLockViolation);
  host_.Close(one);
  host_.Close(two);
  ASSERT_EQ(recording_.refusals().size(), 2U);
  EXPECT_EQ(recording_.refusals()[1].what, Refusal::What::Lock);
  EXPECT_EQ(recording_.refusals()[1].name, "2.MSG");
}

TEST_F(RecordingSystemTest, RefusedOpensAreNotedWithWhatTheyFound) {
  fake_.AddFile("M\\RO.MSG", NameField("Joe"), /*readOnly=*/true);
  fake_.AddDirectory("M\\SUB.MSG");
  EXPECT_EQ(host_.Open("M\\RO.MSG", 2).error, dos_error::kAccessDenied);
  EXPECT_EQ(host_.Open("M\\SUB.MSG", 2).error, dos_error::kAccessDenied);
  EXPECT_EQ(host_.Open("M\\GONE.MSG", 2).error, dos_error::kFileNotFound);
  EXPECT_EQ(host_.Open("M\\GONE.MSG", 0).error, dos_error::kFileNotFound);
  const std::vector<Refusal>& refusals = recording_.refusals();
  ASSERT_EQ(refusals.size(), 3U);           // reading is not the run's business
  EXPECT_EQ(refusals[0].name, "GONE.MSG");  // in byte order of the names
  EXPECT_EQ(refusals[0].error, dos_error::kFileNotFound);
  EXPECT_TRUE(refusals[1].readOnly);
  EXPECT_EQ(refusals[2].kind, EntryKind::Directory);
}

TEST_F(RecordingSystemTest, FirstReadOfEachFileOpenedForWritingIsSeen) {
  fake_.AddFile("M\\1.MSG", NameField("Joe") + "body");
  fake_.AddFile("M\\2.MSG", "short");
  std::vector<std::string> seen;
  recording_.OnFieldRead([&](const SeenField& field) {
    seen.push_back(std::string(field.name) + "=" + std::string(field.bytes) +
                   "/" + std::to_string(field.size));
  });
  for (const char* name : {"M\\1.MSG", "M\\2.MSG"}) {
    const std::uint16_t handle = OpenFile(name);
    ReadFrom(handle, 36);
    host_.Seek(handle, SeekMethod::FromStart, 0);
    ReadFrom(handle, 36);  // the second read under the lock: not seen
    host_.Close(handle);
  }
  const std::uint16_t reading = OpenFile("M\\1.MSG", 0);
  ReadFrom(reading, 36);
  host_.Close(reading);
  EXPECT_EQ(seen, (std::vector<std::string>{"1.MSG=" + NameField("Joe") + "/40",
                                            "2.MSG=short/5"}));
}

// The listing callback sees each entry the run's search lists, and then
// the end of the listing, in the host's spelling of the directory.
TEST_F(RecordingSystemTest, ListingIsSeenEntryByEntryAndThenItsEnd) {
  fake_.AddFile("M\\1.MSG", "a");
  fake_.AddFile("M\\NOTES.TXT", "b");
  std::vector<std::string> seen;
  recording_.OnEntryListed([&](const SeenEntry& entry) {
    seen.push_back(entry.directory + (entry.entry == nullptr
                                          ? "end " + std::to_string(entry.error)
                                          : std::string(entry.entry->name)));
  });
  ASSERT_TRUE(host_.FindFirst("M\\*.MSG", 0).ok());
  std::sort(seen.begin(), seen.end() - 1);
  EXPECT_EQ(seen,
            (std::vector<std::string>{"M\\1.MSG", "M\\NOTES.TXT", "M\\end 0"}));
}

// Counts the reads that reach the system under the recording, and refuses
// those of more than most bytes (5, access denied).
class CountedReads : public ForwardingSystem {
 public:
  explicit CountedReads(HostSystem& target) : ForwardingSystem(target) {}
  SystemReply ReadAt(SystemHandle file, void* buffer, std::uint32_t count,
                     std::uint64_t offset) override {
    ++reads;
    if (count > most) return SystemReply{5, 0};
    return ForwardingSystem::ReadAt(file, buffer, count, offset);
  }
  int reads = 0;
  std::uint32_t most = 0xFFFFFFFF;
};

// Reads the whole file through host in reads of count bytes.
std::string ReadToEnd(PortableHost& host, std::uint16_t handle,
                      std::uint16_t count) {
  std::string bytes;
  std::string block(count, '?');
  for (DosReply read = host.Read(handle, block.data(), count);
       read.ok() && read.value > 0;
       read = host.Read(handle, block.data(), count)) {
    bytes.append(block, 0, read.value);
  }
  return bytes;
}

// The map, opened for reading alone, is read ahead: the run reads what the
// file holds, wherever its reads fall, with few calls of the system.
TEST_F(RecordingSystemTest, FileOpenedForReadingIsReadAheadInLargeBlocks) {
  std::string map;
  for (int i = 0; map.size() < 150000; ++i) {
    map += "Name";
    map += std::to_string(i);
    map += "=Other";
    map += std::to_string(i);
    map += "\r\n";
  }
  fake_.AddFile("NAMEMEND.CFG", map);
  CountedReads counted(fake_.system());
  RecordingSystem recording(counted);
  PortableHost host(recording, {});
  const auto handle =
      static_cast<std::uint16_t>(host.Open("NAMEMEND.CFG", 0).value);
  EXPECT_EQ(ReadToEnd(host, handle, 512), map);
  EXPECT_LE(counted.reads, 4);  // 150,000 bytes: three blocks and the end
  // Back to an earlier byte, a read that ends in the next block, one past
  // the end, and one larger than is served ahead.
  const struct {
    std::int32_t offset;
    std::uint16_t count;
  } reads[] = {{1000, 512},
               {65536 - 100, 512},
               {150000, 512},
               {static_cast<std::int32_t>(map.size()), 512},
               {static_cast<std::int32_t>(map.size()) + 10, 512},
               {3, 8000},
               {static_cast<std::int32_t>(map.size()) - 7, 512}};
  for (const auto& read : reads) {
    host.Seek(handle, SeekMethod::FromStart, read.offset);
    std::string bytes(read.count, '?');
    const DosReply reply = host.Read(handle, bytes.data(), read.count);
    ASSERT_TRUE(reply.ok()) << read.offset;
    bytes.resize(reply.value);
    const auto offset = static_cast<std::size_t>(read.offset);
    EXPECT_EQ(bytes, offset < map.size() ? map.substr(offset, read.count) : "")
        << read.offset;
  }
  host.Close(handle);
}

// Where the system refuses the larger read, each read is made as asked.
TEST_F(RecordingSystemTest, ReadAheadThatFailsLeavesTheReadAsAsked) {
  const std::string map(5000, 'x');
  fake_.AddFile("NAMEMEND.CFG", map);
  CountedReads counted(fake_.system());
  counted.most = 512;
  RecordingSystem recording(counted);
  PortableHost host(recording, {});
  const auto handle =
      static_cast<std::uint16_t>(host.Open("NAMEMEND.CFG", 0).value);
  EXPECT_EQ(ReadToEnd(host, handle, 512), map);
  EXPECT_LE(counted.reads, 12);  // the failed block once, then each read
  host.Close(handle);
}

// A file read ahead and then written through another open is read as the
// run left it.
TEST_F(RecordingSystemTest, ReadAfterAWriteThroughAnotherOpenSeesTheWrite) {
  fake_.AddFile("M\\1.MSG", "abcdef");
  const std::uint16_t reading = OpenFile("M\\1.MSG", 0);
  EXPECT_EQ(ReadFrom(reading, 6), "abcdef");
  const std::uint16_t writing = OpenFile("M\\1.MSG");
  WriteAt(writing, 2, "XY");
  host_.Seek(reading, SeekMethod::FromStart, 0);
  EXPECT_EQ(ReadFrom(reading, 10), "abXYef");
  host_.Close(reading);
  host_.Close(writing);
}

TEST_F(RecordingSystemTest, OutputIsTheTranscript) {
  EXPECT_EQ(host_.GetDeviceInfo(1).value, 0U);  // a file: the plain form
  host_.Write(1, "text\r\n", 6);
  host_.DirectConsoleOutput(7);
  EXPECT_EQ(recording_.transcript(), "text\r\n\a");
  EXPECT_EQ(fake_.output, "");
}

}  // namespace
}  // namespace namemend
