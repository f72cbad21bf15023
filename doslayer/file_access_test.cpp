/*
 * Runs FileAccess against a FakeHost whose files, errors and limits the tests set, and checks both
 * the outputs and the exact host calls made. The fake logs calls as text: a move reads "Seek",
 * handle, method (0 start, 1 current, 2 end), then distance. Mark() and Since() cut that log down
 * to the calls under test. Outputs are often preset to odd values such as -99 or 77, which tells
 * an output that was written from one that was left alone. Tables of cases run in order on one
 * host, so some rows depend on the state the rows before them left.
 */
#include "doslayer/file_access.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "testing/fake_host.h"

namespace namemend {
namespace {

using Calls = std::vector<std::string>;

// A layer over a fake host whose call log a test reads from a mark on.
class FileAccessOnFakeTest : public ::testing::Test {
 protected:
  // Opens path for reading and writing, failing the test when refused.
  FileHandle OpenBoth(const std::string& path) {
    FileHandle handle = 0;
    FileStatus status = -99;
    files_.FileOpen(path, 2, 0, handle, status);
    // An EXPECT does not stop the test: after a refusal it goes on with the handle that FileOpen
    // gave, 0.
    EXPECT_EQ(status, 0) << path;
    return handle;
  }
  // The calls made since the last Mark().
  Calls Since() const {
    // Before the first Mark() this is the whole log. The mark is an index into host_.calls, so
    // clearing that log without a new Mark() would leave it past the end.
    return Calls(host_.calls.begin() + static_cast<long>(mark_),
                 host_.calls.end());
  }
  void Mark() { mark_ = host_.calls.size(); }
  // The log holds handles as decimal text; building it from the handle keeps tests free of
  // assumptions about which numbers the host gives out.
  std::string H(FileHandle handle) const { return std::to_string(handle); }

  // Must stay declared before files_: members are built in declaration order, and the FileAccess
  // constructor already asks the host for its path limit.
  FakeHost host_;
  FileAccess files_{host_};

 private:
  std::size_t mark_ = 0;
};

TEST_F(FileAccessOnFakeTest, EmptyNameOpenGives2AndLeavesHandleAndHostAlone) {
  FileHandle handle = 77;
  FileStatus status = 0;
  files_.FileOpen("", 2, 0, handle, status);
  EXPECT_EQ(status, 2);
  // The empty name is the one refusal after which FileOpen does not zero the handle. The log stays
  // empty too, since the name is checked before the version is asked.
  EXPECT_EQ(handle, 77);
  EXPECT_TRUE(host_.calls.empty());
}

TEST_F(FileAccessOnFakeTest, EmptyNameCreateGives2AndHandle0WithoutHostCall) {
  FileHandle handle = 77;
  FileStatus status = 0;
  files_.FileCreate("", 0, handle, status);
  EXPECT_EQ(status, 2);
  // Here create differs from open: the same empty name does zero the handle.
  EXPECT_EQ(handle, 0);
  EXPECT_TRUE(host_.calls.empty());
}

TEST_F(FileAccessOnFakeTest, NameIsCutAtItsFirstNul) {
  host_.AddFile("DIR\\A.TXT", "abc");
  struct Case {
    std::string name;
    std::string hostCall;
    FileStatus status;
  };
  // The explicit lengths keep the bytes after the NUL, where a plain literal would end.
  // "DIR\A.TXT" is 9 characters, so with the NUL and "junk" the first name has 14.
  const Case cases[] = {
      {std::string("DIR\\A.TXT\0junk", 14), "Open DIR\\A.TXT 2", 0},
      {std::string("DIR\\A.TXT\0", 10), "Open DIR\\A.TXT 2", 0},
      // A name that starts with NUL reaches the host empty (the current
      // directory here); the host's error counts.
      {std::string("\0DIR\\A.TXT", 10), "Open  2", 5},
  };
  for (const Case& c : cases) {
    Mark();
    FileHandle handle = 99;
    FileStatus status = -99;
    files_.FileOpen(c.name, 2, 0, handle, status);
    EXPECT_EQ(status, c.status) << c.hostCall;
    EXPECT_EQ(Since(), (Calls{"GetVersion", c.hostCall}));
    // Only a successful row has a handle to close; a refused one must have replaced the preset 99
    // with 0.
    if (status == 0) {
      files_.FileClose(handle);
    } else {
      EXPECT_EQ(handle, 0);
    }
  }
}

TEST_F(FileAccessOnFakeTest, OpenModeFromAccessAndSharingFromDos3On) {
  host_.AddFile("F.TXT", "");
  struct Case {
    std::uint8_t major;
    std::int16_t access;
    std::int16_t sharing;
    int mode;
  };
  // The rows cover the masks and the version rule. Sharing 9 keeps its low three bits, 1, which
  // land as 0x10; access 6 becomes 2; sharing -1 becomes 7, hence 0x70. Under DOS 2 the sharing
  // value is dropped, so access 2 with sharing 4 stays 0x02 instead of 0x42.
  const Case cases[] = {
      {5, 2, 0, 0x02},  {5, 0, 4, 0x40},  {5, 2, 9, 0x12}, {5, 6, 0, 0x02},
      {3, 1, 3, 0x31},  {3, 0, 7, 0x70},  {2, 2, 4, 0x02}, {2, 0, 9, 0x00},
      {2, 1, -1, 0x01}, {5, 0, -1, 0x70}, {4, 0, 1, 0x10},
  };
  for (const Case& c : cases) {
    // Works on the shared files_ because FileOpen asks for the version at each open. A version
    // remembered from the first row would leave sharing bits in the DOS 2 rows.
    host_.version = DosVersion{c.major, 0};
    Mark();
    FileHandle handle = 0;
    FileStatus status = -99;
    files_.FileOpen("F.TXT", c.access, c.sharing, handle, status);
    // The log shows the mode in decimal, so 0x12 is expected as "Open F.TXT 18".
    EXPECT_EQ(Since(),
              (Calls{"GetVersion", "Open F.TXT " + std::to_string(c.mode)}))
        << "DOS " << int(c.major) << " access " << c.access << " sharing "
        << c.sharing;
    EXPECT_EQ(status, 0);
    files_.FileClose(handle);
  }
}

TEST_F(FileAccessOnFakeTest, RefusedOpenGivesHandle0AndTheHostsCode) {
  host_.AddFile("DIR\\RO.TXT", "x", /*readOnly=*/true);
  host_.AddFile("DIR\\BUSY.TXT", "x");
  // This file exists and is writable, so the 4 can come only from the error set here.
  host_.openErrors["DIR\\BUSY.TXT"] = 4;
  struct Case {
    std::string name;
    std::int16_t access;
    FileStatus status;
  };
  // Access 3 is no valid code and gives 12 even on the read-only file, where 1 and 2 give 5.
  // Access -1 is masked to 3 and so ends the same way.
  const Case cases[] = {
      {"DIR\\NONE.TXT", 0, 2}, {"NODIR\\A.TXT", 0, 3},  {"DIR", 0, 5},
      {"DIR\\RO.TXT", 2, 5},   {"DIR\\RO.TXT", 1, 5},   {"DIR\\RO.TXT", 3, 12},
      {"DIR\\BUSY.TXT", 2, 4}, {"DIR\\RO.TXT", -1, 12},
  };
  for (const Case& c : cases) {
    FileHandle handle = 99;
    FileStatus status = -99;
    files_.FileOpen(c.name, c.access, 0, handle, status);
    EXPECT_EQ(status, c.status) << c.name << " access " << c.access;
    EXPECT_EQ(handle, 0) << c.name;
  }
  // No refused open may leave a handle behind in the host.
  EXPECT_EQ(host_.OpenHandles(), 0);
}

TEST_F(FileAccessOnFakeTest, OpenAndCreateGiveTheHostsHandle) {
  host_.AddFile("A.TXT", "old bytes");
  FileHandle opened = 0;
  FileStatus status = -99;
  // Opens the file added as "A.TXT": the fake matches names without regard to case.
  files_.FileOpen("a.txt", 0, 0, opened, status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(opened, 0);

  Mark();
  FileHandle created = 0;
  status = -99;
  // Creates over a file that is still open through the first handle: the host gives a second,
  // different handle and empties the contents.
  files_.FileCreate("A.TXT", -1, created, status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(created, 0);
  EXPECT_NE(created, opened);
  // The whole 16-bit attribute reaches the host.
  EXPECT_EQ(Since(), Calls{"Create A.TXT 65535"});
  EXPECT_EQ(host_.FileBytes("A.TXT"), "");
  EXPECT_EQ(host_.OpenHandles(), 2);
  files_.FileClose(opened);
  files_.FileClose(created);
  EXPECT_EQ(host_.OpenHandles(), 0);
}

TEST_F(FileAccessOnFakeTest, RefusedCreateGivesHandle0AndTheHostsCode) {
  host_.AddFile("DIR\\RO.TXT", "x", /*readOnly=*/true);
  struct Case {
    std::string name;
    FileStatus status;
  };
  // A missing directory gives 3; a name that is itself a directory and a read-only file both give
  // 5.
  const Case cases[] = {{"NODIR\\A.TXT", 3}, {"DIR", 5}, {"DIR\\RO.TXT", 5}};
  for (const Case& c : cases) {
    FileHandle handle = 99;
    FileStatus status = -99;
    files_.FileCreate(c.name, 0, handle, status);
    EXPECT_EQ(status, c.status) << c.name;
    EXPECT_EQ(handle, 0) << c.name;
  }
}

TEST(FileAccessNameLimitTest, NameLongerThanTheHostTakesGives3WithoutHostCall) {
  FakeHost host;
  // Set before FileAccess is built, because the constructor sizes the path buffer from it. The
  // fixture's files_ already exists when a test body starts, so this test makes its own host.
  host.pathLimit = 10;
  host.AddFile("ABCDEF.TXT", "");
  FileAccess files(host);
  const std::string fits = "ABCDEF.TXT";
  const std::string too_long = "ABCDEF.TXTX";
  // Cutting this one would open ABCDEF.TXT: it must be refused whole.
  for (const bool create : {false, true}) {
    host.calls.clear();
    FileHandle handle = 99;
    FileStatus status = -99;
    if (create) {
      files.FileCreate(too_long, 0, handle, status);
    } else {
      files.FileOpen(too_long, 2, 0, handle, status);
    }
    EXPECT_EQ(status, 3) << "create " << create;
    EXPECT_EQ(handle, 0);
    // Even the version query is absent: the name is refused before any host call.
    EXPECT_TRUE(host.calls.empty());
  }
  // At the limit, and longer only past a NUL, the name reaches the host.
  for (const std::string& name : {fits, fits + std::string("\0XYZ", 4)}) {
    // The second name is 14 bytes long but has only ten before its NUL, so both names copy to the
    // same text and exactly fill the 11-byte buffer.
    host.calls.clear();
    FileHandle handle = 0;
    FileStatus status = -99;
    files.FileOpen(name, 2, 0, handle, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(host.calls, (Calls{"GetVersion", "Open ABCDEF.TXT 2"}));
    files.FileClose(handle);
  }
}

TEST_F(FileAccessOnFakeTest, ShortReadLeavesTheBufferTailUnchanged) {
  host_.AddFile("TEN.TXT", "0123456789");
  const FileHandle handle = OpenBoth("TEN.TXT");
  // Asks for 36 bytes from a file of 10, so 26 bytes of the buffer must keep their x.
  std::string buffer(36, 'x');
  std::int16_t count = -5;
  FileStatus status = -99;
  files_.FileRead(handle, buffer, count, status);
  EXPECT_EQ(count, 10);
  EXPECT_EQ(status, -1);
  EXPECT_EQ(buffer, "0123456789" + std::string(26, 'x'));

  // At the end of the file: nothing moves, still short.
  buffer.assign(36, 'y');
  files_.FileRead(handle, buffer, count, status);
  // The end of the file is no error. Status is -1 here as for a partial read, so only the count
  // tells the two apart.
  EXPECT_EQ(count, 0);
  EXPECT_EQ(status, -1);
  EXPECT_EQ(buffer, std::string(36, 'y'));
}

TEST_F(FileAccessOnFakeTest, FullReadAndWriteGiveStatus0AndAdvance) {
  host_.AddFile("F.TXT", std::string(40, 'a'));
  const FileHandle handle = OpenBoth("F.TXT");
  std::string field(36, ' ');
  std::int16_t count = -5;
  FileStatus status = -99;
  files_.FileRead(handle, field, count, status);
  EXPECT_EQ(count, 36);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(field, std::string(36, 'a'));
  // Goes on where the read stopped, at offset 36: four bytes replace the last of the 40 and two
  // extend the file to 42.
  files_.FileWrite(handle, std::string("bcdefg"), count, status);
  EXPECT_EQ(count, 6);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(host_.FileBytes("F.TXT"), std::string(36, 'a') + "bcdefg");
}

TEST_F(FileAccessOnFakeTest, ZeroLengthBufferWritesNoOutputAndCallsNothing) {
  host_.AddFile("F.TXT", "data");
  const FileHandle handle = OpenBoth("F.TXT");
  Mark();
  std::string empty;
  std::int16_t count = 123;
  FileStatus status = 45;
  files_.FileRead(handle, empty, count, status);
  files_.FileWrite(handle, empty, count, status);
  // A handle that was never opened makes no difference: the empty buffer returns before the host
  // could answer 6.
  files_.FileRead(999, empty, count, status);
  EXPECT_EQ(count, 123);
  EXPECT_EQ(status, 45);
  EXPECT_TRUE(Since().empty());
}

TEST_F(FileAccessOnFakeTest, FailedTransferGivesCount0AndTheHostsCode) {
  host_.AddFile("F.TXT", "data");
  const FileHandle handle = OpenBoth("F.TXT");
  // Opened while the first handle is still open, so the two numbers differ and closing this one
  // leaves the other usable.
  FileHandle closed = OpenBoth("F.TXT");
  files_.FileClose(closed);
  struct Case {
    const char* what;
    FileHandle handle;
    bool write;
    std::uint16_t readError;
    std::uint16_t writeError;
    FileStatus status;
  };
  const Case cases[] = {
      {"read, never opened", 999, false, 0, 0, 6},
      {"write, never opened", 999, true, 0, 0, 6},
      {"read, closed", closed, false, 0, 0, 6},
      {"write, closed", closed, true, 0, 0, 6},
      {"read refused", handle, false, 5, 0, 5},
      {"write refused", handle, true, 0, 5, 5},
  };
  for (const Case& c : cases) {
    // Both errors are set for each row, so an error from the row before cannot carry over.
    host_.readError = c.readError;
    host_.writeError = c.writeError;
    std::string buffer(4, 'z');
    std::int16_t count = 17;
    FileStatus status = -99;
    if (c.write) {
      files_.FileWrite(c.handle, buffer, count, status);
    } else {
      files_.FileRead(c.handle, buffer, count, status);
    }
    EXPECT_EQ(count, 0) << c.what;
    EXPECT_EQ(status, c.status) << c.what;
    EXPECT_EQ(buffer, "zzzz") << c.what;
  }
}

TEST_F(FileAccessOnFakeTest, ShortWriteGivesTheTrueCountAndMinus1) {
  host_.AddFile("F.TXT", "");
  const FileHandle handle = OpenBoth("F.TXT");
  // The fake takes at most 10 bytes per write and reports no error, which is how DOS answers when
  // a disk fills up.
  host_.writeLimit = 10;
  std::int16_t count = 0;
  FileStatus status = -99;
  files_.FileWrite(handle, std::string(36, 'n'), count, status);
  EXPECT_EQ(count, 10);
  EXPECT_EQ(status, -1);
}

TEST_F(FileAccessOnFakeTest, BufferOverThe16BitCountMovesAtMost32767) {
  host_.AddFile("BIG.BIN", std::string(40000, 'b'));
  const FileHandle handle = OpenBoth("BIG.BIN");
  Mark();
  std::string buffer(40000, '.');
  std::int16_t count = 0;
  FileStatus status = -99;
  files_.FileRead(handle, buffer, count, status);
  EXPECT_EQ(count, 32767);
  EXPECT_EQ(status, -1);
  // The first byte that is not b sits at index 32767, so exactly indexes 0 to 32766 were read; the
  // next check shows that the other 7233 bytes kept their dots.
  EXPECT_EQ(buffer.find_first_not_of('b'), 32767u);
  EXPECT_EQ(buffer.find_first_not_of('.', 32767), std::string::npos);

  files_.FileSeek(handle, 1);
  // The low 16 bits of 65536 are zero. Without the cap this would become a write of 0 bytes, which
  // sets the file's end instead of moving data.
  files_.FileWrite(handle, std::string(65536, 'w'), count, status);
  EXPECT_EQ(count, 32767);
  EXPECT_EQ(status, -1);
  // One host call per transfer: the layer does not loop to move the rest, which is left to the
  // caller.
  EXPECT_EQ(Since(),
            (Calls{"Read " + H(handle) + " 32767", "Seek " + H(handle) + " 0 0",
                   "Write " + H(handle) + " 32767"}));
}

TEST_F(FileAccessOnFakeTest, PositionsCountFromOneAndOffsetsFromZero) {
  host_.AddFile("F.TXT", std::string(100, 'f'));
  const FileHandle handle = OpenBoth("F.TXT");
  const std::string h = H(handle);
  std::int32_t position = -5;

  Mark();
  EXPECT_EQ(files_.FileSeek(handle, 37), 36);
  files_.FileTell(handle, position);
  EXPECT_EQ(position, 37);
  EXPECT_EQ(files_.FileSeek(handle, 1), 0);
  files_.FileTell(handle, position);
  EXPECT_EQ(position, 1);
  // Each FileTell shows up as a move by 0 from the current position, which leaves the position as
  // FileSeek set it.
  EXPECT_EQ(Since(), (Calls{"Seek " + h + " 0 36", "Seek " + h + " 1 0",
                            "Seek " + h + " 0 0", "Seek " + h + " 1 0"}));

  Mark();
  EXPECT_EQ(files_.FileSeekEnd(handle), 100);
  EXPECT_EQ(Since(), Calls{"Seek " + h + " 2 0"});

  // Position 11 is offset 10, from which the moves below reach 15, 15 and 11. Marking afterwards
  // keeps this move out of the log.
  files_.FileSeek(handle, 11);
  Mark();
  EXPECT_EQ(files_.FileSeekRelative(handle, 5), 15);
  EXPECT_EQ(files_.FileSeekRelative(handle, 0), 15);
  EXPECT_EQ(files_.FileSeekRelative(handle, -4), 11);
  // Forward and zero moves take one call. The backward move takes two: it asks for the offset, 15,
  // then goes to 15 - 4 = 11 from the start.
  EXPECT_EQ(Since(), (Calls{"Seek " + h + " 1 5", "Seek " + h + " 1 0",
                            "Seek " + h + " 1 0", "Seek " + h + " 0 11"}));
}

TEST_F(FileAccessOnFakeTest, SeekFromOneWriteOverwritesTheNameFieldOnly) {
  const std::string tail(64, 't');
  host_.AddFile("1.MSG", std::string(36, 'o') + tail);
  const FileHandle handle = OpenBoth("1.MSG");
  std::string field(36, ' ');
  std::int16_t count = 0;
  FileStatus status = -99;
  files_.FileRead(handle, field, count, status);
  // The read left the position at offset 36; without this move the write would land on the tail.
  files_.FileSeek(handle, 1);
  files_.FileWrite(handle, std::string(36, 'N'), count, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(host_.FileBytes("1.MSG"), std::string(36, 'N') + tail);
}

TEST_F(FileAccessOnFakeTest, RecordSeekUses16BitUnsignedFactors) {
  host_.AddFile("F.TXT", "");
  const FileHandle handle = OpenBoth("F.TXT");
  struct Case {
    std::int16_t length;
    std::int16_t number;
    std::int32_t offset;
  };
  // The number loses 1 and is then cut to 16 bits: -1 is 65535 and gives index 65534, while -32768
  // is 32768 and gives 32767. The file is empty, so the nonzero offsets also show that a move past
  // the end succeeds.
  const Case cases[] = {
      {36, 1, 0},
      {36, 3, 72},
      {36, 0, 65535 * 36},  // record 0 wraps to 65535 in 16 bits
      {-1, 2, 65535},       // a length of -1 is 65535 bytes
      {100, -1, 65534 * 100},
      {0, 500, 0},
      {1, -32768, 32767},
  };
  for (const Case& c : cases) {
    Mark();
    EXPECT_EQ(files_.FileSeekRecord(handle, c.length, c.number), c.offset)
        << c.length << " x " << c.number;
    EXPECT_EQ(Since(),
              Calls{"Seek " + H(handle) + " 0 " + std::to_string(c.offset)});
  }
  // The 32-bit product goes to the host as it is, whatever its sign.
  Mark();
  // 65535 * 65535 is 4294836225, which read as a signed 32-bit value is -131071.
  files_.FileSeekRecord(handle, -1, 0);
  EXPECT_EQ(Since(), Calls{"Seek " + H(handle) + " 0 " +
                           std::to_string(std::int32_t(-131071))});
}

TEST_F(FileAccessOnFakeTest, SetLengthCutsOrExtendsAndLeavesPositionThere) {
  host_.AddFile("F.TXT", "0123456789");
  const FileHandle handle = OpenBoth("F.TXT");
  struct Case {
    std::int32_t length;
    std::string bytes;
  };
  // Each row starts from the file the row before left: 10 bytes are cut to 4, extended to 6, set
  // to 6 again without change, then emptied. The zero bytes of the extension are the fake's
  // filling.
  const Case cases[] = {
      {4, "0123"},
      {6, std::string("0123\0\0", 6)},
      {6, std::string("0123\0\0", 6)},
      {0, ""},
  };
  for (const Case& c : cases) {
    Mark();
    FileStatus status = -99;
    files_.FileSetLength(handle, c.length, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(host_.FileBytes("F.TXT"), c.bytes);
    EXPECT_EQ(Since(),
              (Calls{"Seek " + H(handle) + " 0 " + std::to_string(c.length),
                     "Write " + H(handle) + " 0"}));
    std::int32_t position = 0;
    files_.FileTell(handle, position);
    // The offset equals the length, and FileTell counts from one.
    EXPECT_EQ(position, c.length + 1);
  }
}

TEST_F(FileAccessOnFakeTest, SetLengthGivesTheFirstFailingCallsCode) {
  host_.AddFile("F.TXT", "0123456789");
  const FileHandle handle = OpenBoth("F.TXT");
  FileStatus status = -99;

  // A failed move: the write is never tried.
  host_.seekError = 5;
  Mark();
  files_.FileSetLength(handle, 4, status);
  EXPECT_EQ(status, 5);
  EXPECT_EQ(Since(), Calls{"Seek " + H(handle) + " 0 4"});
  // Cleared so that the 6 below comes from the unknown handle and not from the forced error.
  host_.seekError = 0;
  Mark();
  files_.FileSetLength(999, 4, status);
  EXPECT_EQ(status, 6);
  EXPECT_EQ(Since(), Calls{"Seek 999 0 4"});

  // A failed write after a good move.
  host_.writeError = 5;
  // Reset because status still holds the 6 of the call before.
  status = -99;
  files_.FileSetLength(handle, 4, status);
  EXPECT_EQ(status, 5);
  // The end is set by the write alone, so a refused write leaves all ten bytes even though the
  // move succeeded.
  EXPECT_EQ(host_.FileBytes("F.TXT"), "0123456789");
}

TEST_F(FileAccessOnFakeTest, SizeGivesTheLengthAndKeepsThePosition) {
  host_.AddFile("F.TXT", std::string(50, 's'));
  const FileHandle handle = OpenBoth("F.TXT");
  files_.FileSeek(handle, 5);
  Mark();
  std::int32_t size = -5;
  files_.FileSize(handle, size);
  EXPECT_EQ(size, 50);
  // The order is the point: ask for the offset, go to the end, return. Position 5 is offset 4,
  // hence the last distance.
  EXPECT_EQ(Since(),
            (Calls{"Seek " + H(handle) + " 1 0", "Seek " + H(handle) + " 2 0",
                   "Seek " + H(handle) + " 0 4"}));
  std::int32_t position = 0;
  files_.FileTell(handle, position);
  EXPECT_EQ(position, 5);
}

TEST_F(FileAccessOnFakeTest, PositionOperationsOnAClosedHandleReportNothing) {
  host_.AddFile("F.TXT", "abc");
  const FileHandle handle = OpenBoth("F.TXT");
  files_.FileClose(handle);
  std::int32_t position = -5;
  std::int32_t size = -7;
  files_.FileTell(handle, position);
  files_.FileSize(handle, size);
  // The preset values must survive, because these two operations have no status with which to
  // report the failure.
  EXPECT_EQ(position, -5);
  EXPECT_EQ(size, -7);
  EXPECT_EQ(files_.FileSeek(handle, 3), kMoveFailed);
  EXPECT_EQ(files_.FileSeekEnd(handle), kMoveFailed);
  EXPECT_EQ(files_.FileSeekRelative(handle, 3), kMoveFailed);
  Mark();
  EXPECT_EQ(files_.FileSeekRelative(handle, -3), kMoveFailed);
  // Without a current offset there is nothing to move back from.
  EXPECT_EQ(Since(), Calls{"Seek " + H(handle) + " 1 0"});
  EXPECT_EQ(files_.FileSeekRecord(handle, 36, 2), kMoveFailed);
}

TEST_F(FileAccessOnFakeTest, LockKeepsOtherHandlesOutUntilUnlocked) {
  host_.AddFile("F.TXT", std::string(50, 'f'));
  const FileHandle mine = OpenBoth("F.TXT");
  const FileHandle other = OpenBoth("F.TXT");
  FileStatus status = -99;
  Mark();
  files_.FileLock(mine, 1, 36, status);
  EXPECT_EQ(status, 0);
  // Position 1 goes out as offset 0, so the region covers offsets 0 to 35.
  EXPECT_EQ(Since(), Calls{"Lock " + H(mine) + " 0 36"});
  // Any byte of the region held elsewhere refuses the lock at once.
  for (const std::int32_t position : {1, 36, 20}) {
    files_.FileLock(other, position, 1, status);
    EXPECT_EQ(status, dos_error::kLockViolation) << position;
  }
  // Position 37 is offset 36, the first byte after the region; 14 bytes from there reach the end
  // of the 50-byte file.
  files_.FileLock(other, 37, 14, status);  // past the region: free
  EXPECT_EQ(status, 0);
  files_.FileUnlock(mine, 1, 36, status);
  EXPECT_EQ(status, 0);
  // This handle now holds two regions, offsets 36 to 49 and 0 to 35, so the lock after its close
  // succeeds only if closing released the second.
  files_.FileLock(other, 1, 36, status);
  EXPECT_EQ(status, 0);
  files_.FileClose(other);  // its locks go with it
  files_.FileLock(mine, 1, 36, status);
  EXPECT_EQ(status, 0);
}

TEST_F(FileAccessOnFakeTest, LockGivesTheHostsCode) {
  host_.AddFile("F.TXT", "abc");
  // Makes the fake refuse locks on this file as if another process held it, with no second handle
  // needed.
  host_.lockedElsewhere.insert("F.TXT");
  const FileHandle handle = OpenBoth("F.TXT");
  FileStatus status = -99;
  files_.FileLock(handle, 1, 36, status);
  EXPECT_EQ(status, dos_error::kLockViolation);
  files_.FileClose(handle);
  // The file is still marked as locked, yet the code changes: the fake finds the closed handle
  // before it looks at locks.
  files_.FileLock(handle, 1, 36, status);
  EXPECT_EQ(status, dos_error::kInvalidHandle);
}

}  // namespace
}  // namespace namemend
