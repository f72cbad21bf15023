// Whole runs on the fake host whose writes let the program down: a full
// disk that takes nothing or part of a name field, an I/O error, a handle
// that will not write, standard output that takes nothing. A write that
// does not take the whole name field is not counted, a refused write leaves
// its file as it was, the run goes on with the next message, and every
// file is closed at the end.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "app/run.h"
#include "testing/fake_host.h"
#include "testing/name_field.h"

namespace namemend {
namespace {

const std::string kBody = "the body of the message\r\n";

std::string TranscriptWithTally(int count) {
  return "\r\nScanning MSGS\\ ...\r\n\r\n\r\n\r\n " + std::to_string(count) +
         " messages adjusted\r\n";
}

// How a file write goes wrong.
enum class WriteFault {
  None,
  NothingTaken,  // the disk is full: the write moves no byte
  CutShort,      // the disk fills up after 10 bytes
  IoError,       // the host reports an error (DOS code 5)
  BadHandle,     // the handle is not open for writing (DOS code 6)
};

// A fake host whose file writes fail where a test says: fault(name, n)
// gives the fault of the n-th write (from 1) to the file with the canonical
// name. Standard output can refuse everything too.
class FaultyHost : public FakeHost {
 public:
  std::function<WriteFault(const std::string&, int)> fault =
      [](const std::string&, int) { return WriteFault::None; };
  bool stdoutRefuses = false;

  DosReply Open(const char* name, std::uint8_t mode) override {
    const DosReply reply = FakeHost::Open(name, mode);
    if (reply.ok())
      names_[static_cast<std::uint16_t>(reply.value)] = Canonical(name);
    return reply;
  }

  DosReply Write(std::uint16_t handle, const void* buffer,
                 std::uint16_t count) override {
    if (handle == kStandardOutput) {
      if (stdoutRefuses) return DosFail(dos_error::kAccessDenied);
      return FakeHost::Write(handle, buffer, count);
    }
    const auto it = names_.find(handle);
    const std::string name = it == names_.end() ? "" : it->second;
    switch (fault(name, ++writes_[name])) {
      case WriteFault::None:
        break;
      case WriteFault::NothingTaken:
        return DosOk(0);
      case WriteFault::CutShort: {
        writeLimit = 10;
        const DosReply reply = FakeHost::Write(handle, buffer, count);
        writeLimit.reset();
        return reply;
      }
      case WriteFault::IoError:
        return DosFail(dos_error::kAccessDenied);
      case WriteFault::BadHandle:
        return DosFail(dos_error::kInvalidHandle);
    }
    return FakeHost::Write(handle, buffer, count);
  }

 private:
  std::map<std::uint16_t, std::string> names_;
  std::map<std::string, int> writes_;
};

// Three messages that the map rewrites: "X" becomes "New Name".
void MakeArea(FaultyHost& host) {
  host.commandTail = " msgs";
  host.AddFile("NAMEMEND.CFG", "New Name=X\r\n");
  for (const char* name : {"MSGS\\1.MSG", "MSGS\\2.MSG", "MSGS\\3.MSG"}) {
    host.AddFile(name, NameField("X") + kBody);
  }
}

TEST(WriteFaults, FailedWriteIsNotCountedAndTheRunGoesOn) {
  struct {
    const char* label;
    WriteFault fault;
    bool fileAsItWas;  // false: part of the name field was written
  } const cases[] = {
      {"full disk, nothing taken", WriteFault::NothingTaken, true},
      {"full disk, cut short", WriteFault::CutShort, false},
      {"I/O error", WriteFault::IoError, true},
      {"handle not open for writing", WriteFault::BadHandle, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    FaultyHost host;
    MakeArea(host);
    host.fault = [&c](const std::string& name, int) {
      return name == "MSGS\\2.MSG" ? c.fault : WriteFault::None;
    };
    EXPECT_EQ(namemend::Run(host), 0);
    EXPECT_EQ(host.output, TranscriptWithTally(2));
    EXPECT_EQ(*host.FileBytes("MSGS\\1.MSG"), NameField("New Name") + kBody);
    EXPECT_EQ(*host.FileBytes("MSGS\\3.MSG"), NameField("New Name") + kBody);
    const std::string faulty = *host.FileBytes("MSGS\\2.MSG");
    if (c.fileAsItWas) {
      EXPECT_EQ(faulty, NameField("X") + kBody);
    } else {
      // Only the bytes the disk took changed, all within the name field.
      EXPECT_EQ(faulty, NameField("New Name").substr(0, 10) +
                            NameField("X").substr(10) + kBody);
    }
    EXPECT_EQ(host.OpenHandles(), 0);
  }
}

TEST(WriteFaults, DiskThatFillsUpCountsOnlyTheWritesBeforeIt) {
  FaultyHost host;
  MakeArea(host);
  int writes = 0;
  host.fault = [&writes](const std::string&, int) {
    return ++writes > 1 ? WriteFault::NothingTaken : WriteFault::None;
  };
  EXPECT_EQ(namemend::Run(host), 0);
  EXPECT_EQ(host.output, TranscriptWithTally(1));
  EXPECT_EQ(*host.FileBytes("MSGS\\1.MSG"), NameField("New Name") + kBody);
  EXPECT_EQ(*host.FileBytes("MSGS\\2.MSG"), NameField("X") + kBody);
  EXPECT_EQ(*host.FileBytes("MSGS\\3.MSG"), NameField("X") + kBody);
  EXPECT_EQ(host.OpenHandles(), 0);
}

TEST(WriteFaults, EachEntryCountsOnlyItsOwnWrite) {
  // Two entries match the same name: the first write fails, the second is
  // taken; one write counts and the second replacement stays.
  FaultyHost host;
  host.commandTail = " msgs";
  host.AddFile("NAMEMEND.CFG", "First=X\r\nSecond=X\r\n");
  host.AddFile("MSGS\\1.MSG", NameField("X") + kBody);
  host.fault = [](const std::string&, int n) {
    return n == 1 ? WriteFault::IoError : WriteFault::None;
  };
  EXPECT_EQ(namemend::Run(host), 0);
  EXPECT_EQ(host.output, TranscriptWithTally(1));
  EXPECT_EQ(*host.FileBytes("MSGS\\1.MSG"), NameField("Second") + kBody);
}

TEST(WriteFaults, StandardOutputThatTakesNothingLosesOnlyTheTranscript) {
  FaultyHost host;
  MakeArea(host);
  host.breakFlag = true;
  host.stdoutRefuses = true;
  EXPECT_EQ(namemend::Run(host), 0);
  EXPECT_EQ(host.output, "");
  for (const char* name : {"MSGS\\1.MSG", "MSGS\\2.MSG", "MSGS\\3.MSG"}) {
    EXPECT_EQ(*host.FileBytes(name), NameField("New Name") + kBody) << name;
  }
  EXPECT_TRUE(host.breakFlag);
  EXPECT_EQ(host.OpenHandles(), 0);
}

TEST(WriteFaults, MessageThatCannotBeReadIsNeitherWrittenNorCounted) {
  // A read error on one message: the run goes on with the others.
  class UnreadableSecond : public FaultyHost {
   public:
    DosReply Read(std::uint16_t handle, void* buffer,
                  std::uint16_t count) override {
      readError = readingSecond_ ? dos_error::kAccessDenied : 0;
      return FaultyHost::Read(handle, buffer, count);
    }
    DosReply Open(const char* name, std::uint8_t mode) override {
      readingSecond_ = Canonical(name) == "MSGS\\2.MSG";
      return FaultyHost::Open(name, mode);
    }

   private:
    bool readingSecond_ = false;
  };
  UnreadableSecond host;
  MakeArea(host);
  EXPECT_EQ(namemend::Run(host), 0);
  EXPECT_EQ(host.output, TranscriptWithTally(2));
  EXPECT_EQ(*host.FileBytes("MSGS\\2.MSG"), NameField("X") + kBody);
  EXPECT_EQ(host.OpenHandles(), 0);
}

}  // namespace
}  // namespace namemend
