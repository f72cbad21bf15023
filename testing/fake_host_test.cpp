// The fake host stands in for DOS in every test above the host layer: these
// tests pin that it answers as a DOS host does.
#include "testing/fake_host.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "doslayer/dos_path.h"
#include "doslayer/host_system.h"
#include "doslayer/portable_host.h"

namespace namemend {
namespace {

// The name in a find data block ends with a zero byte, so it can be read as a C string.
std::string NameAt(const std::uint8_t* block) {
  return reinterpret_cast<const char*>(block + find_data::kNameOffset);
}

// Each spelling must reach the one stored file: other letter case, forward slashes, a drive, a
// doubled separator and a leading one.
TEST(FakeHostTest, NamesIgnoreLetterCaseSeparatorsAndDriveC) {
  FakeHost host;
  host.AddFile("Msgs\\1.msg", "x");
  for (const char* name : {"MSGS\\1.MSG", "msgs/1.msg", "C:\\MSGS\\1.MSG",
                           "c:/msgs//1.MSG", "\\MSGS\\1.MSG"}) {
    const DosReply reply = host.Open(name, 0);
    EXPECT_TRUE(reply.ok()) << name;
    host.Close(static_cast<std::uint16_t>(reply.value));
  }
}

// The low bits of the mode ask for reading (0), writing (1) or both (2), and 0x40 adds a sharing
// mode. So 0x42 on a read-only file is refused with 5 while 0x40 opens it. Access 3 does not exist
// and gives 12, not 5, although the file is read-only too.
TEST(FakeHostTest, OpenRefusalsGiveDosCodes) {
  FakeHost host;
  host.AddFile("D\\RO.TXT", "x", /*readOnly=*/true);
  host.AddFile("D\\BUSY.TXT", "x");
  host.openErrors["D\\BUSY.TXT"] = 4;
  struct Case {
    const char* name;
    std::uint8_t mode;
    std::uint16_t error;
  };
  const Case cases[] = {
      {"D\\NONE.TXT", 0, 2}, {"X\\A.TXT", 0, 3},     {"D", 0, 5},
      {"D\\RO.TXT", 1, 5},   {"D\\RO.TXT", 0x42, 5}, {"D\\RO.TXT", 3, 12},
      {"D\\BUSY.TXT", 2, 4}, {"D\\RO.TXT", 0x40, 0},
  };
  for (const Case& c : cases) {
    const DosReply reply = host.Open(c.name, c.mode);
    EXPECT_EQ(reply.error, c.error) << c.name << " mode " << int(c.mode);
    if (reply.ok()) {
      // Handle 0 is standard input, so an opened file must not be given it.
      EXPECT_NE(reply.value, 0u);
      host.Close(static_cast<std::uint16_t>(reply.value));
    }
  }
  // The refused opens must not have left a handle behind, and the good ones were closed in the
  // loop.
  EXPECT_EQ(host.OpenHandles(), 0);
}

TEST(FakeHostTest, HandlesReadWriteAndSeekLikeDos) {
  FakeHost host;
  host.AddFile("F.TXT", "0123456789");
  const auto handle = static_cast<std::uint16_t>(host.Open("F.TXT", 2).value);
  std::array<char, 8> buffer{};
  EXPECT_EQ(host.Read(handle, buffer.data(), 4).value, 4u);
  // A move by 0 from the current position changes nothing and tells where the 4 bytes read have
  // left it.
  EXPECT_EQ(host.Seek(handle, SeekMethod::FromCurrent, 0).value, 4u);
  // The end is at 10, so -2 leads to 8, and the read of 8 that follows finds just 2 bytes.
  EXPECT_EQ(host.Seek(handle, SeekMethod::FromEnd, -2).value, 8u);
  EXPECT_EQ(host.Read(handle, buffer.data(), 8).value, 2u);
  EXPECT_EQ(host.Read(handle, buffer.data(), 8).value, 0u);  // the end
  // Moving past the end is allowed and does not lengthen the file; the write that follows does,
  // and fills bytes 10 and 11 with zeros.
  EXPECT_EQ(host.Seek(handle, SeekMethod::FromStart, 12).value, 12u);
  EXPECT_EQ(host.Write(handle, "ab", 2).value, 2u);
  // The length 14 is given because the string would otherwise end at the first zero byte.
  EXPECT_EQ(host.FileBytes("F.TXT"), std::string("0123456789\0\0ab", 14));
  host.Seek(handle, SeekMethod::FromStart, 3);
  EXPECT_TRUE(host.Write(handle, "", 0).ok());  // 0 bytes: the end is here
  EXPECT_EQ(host.FileBytes("F.TXT"), "012");
  // From position 3, a move by -4 would lead to -1, before the start of the file.
  EXPECT_EQ(host.Seek(handle, SeekMethod::FromCurrent, -4).error, 5);
  EXPECT_TRUE(host.Close(handle).ok());

  // A handle that is not open, and one opened for the other direction.
  EXPECT_EQ(host.Read(handle, buffer.data(), 1).error, 6);
  EXPECT_EQ(host.Write(handle, "a", 1).error, 6);
  EXPECT_EQ(host.Seek(handle, SeekMethod::FromStart, 0).error, 6);
  EXPECT_EQ(host.Close(handle).error, 6);
  const auto reader = static_cast<std::uint16_t>(host.Open("F.TXT", 0).value);
  const auto writer = static_cast<std::uint16_t>(host.Open("F.TXT", 1).value);
  // Both handles are open, so the answer is 5 for access denied, not the 6 that the closed handle
  // got above.
  EXPECT_EQ(host.Write(reader, "a", 1).error, 5);
  EXPECT_EQ(host.Read(writer, buffer.data(), 1).error, 5);
}

TEST(FakeHostTest, CreateEmptiesOrMakesAndHonoursReadOnly) {
  FakeHost host;
  host.AddFile("D\\OLD.TXT", "old");
  host.AddFile("D\\RO.TXT", "ro", /*readOnly=*/true);
  const DosReply emptied = host.Create("D\\OLD.TXT", 0);
  ASSERT_TRUE(emptied.ok());
  // The file is emptied by the call itself, before anything is written to it.
  EXPECT_EQ(host.FileBytes("D\\OLD.TXT"), "");
  const DosReply made = host.Create("D\\NEW.TXT", attribute::kReadOnly);
  ASSERT_TRUE(made.ok());
  // Open for both directions, whatever the new attribute says.
  EXPECT_EQ(host.Write(static_cast<std::uint16_t>(made.value), "n", 1).value,
            1u);
  // The attribute counts from the next open on: the handle from Create could write, but a new open
  // for both directions is refused.
  EXPECT_EQ(host.Open("D\\NEW.TXT", 2).error, 5);
  EXPECT_EQ(host.Create("D\\RO.TXT", 0).error, 5);
  EXPECT_EQ(host.Create("X\\A.TXT", 0).error, 3);
  EXPECT_EQ(host.Create("D", 0).error, 5);
}

TEST(FakeHostTest, CreateNewMakesOnlyWhatIsNotThere) {
  FakeHost host;
  host.AddFile("D\\OLD.TXT", "keep");
  // The name is given in small letters to show that the check for an existing file ignores case
  // too.
  EXPECT_EQ(host.CreateNew("d\\old.txt", 0).error, dos_error::kFileExists);
  EXPECT_EQ(*host.FileBytes("D\\OLD.TXT"), "keep");
  const DosReply made = host.CreateNew("D\\NEW.TXT", 0);
  ASSERT_TRUE(made.ok());
  EXPECT_EQ(host.Write(static_cast<std::uint16_t>(made.value), "ab", 2).value,
            2u);
  host.Close(static_cast<std::uint16_t>(made.value));
  EXPECT_EQ(*host.FileBytes("D\\NEW.TXT"), "ab");
  EXPECT_EQ(host.CreateNew("NODIR\\X", 0).error, dos_error::kPathNotFound);
}

// The identity of a file, as a second portable host over the same tree
// sees it: one file, one identity; a file made anew under the name, another.
TEST(FakeHostTest, FilesHaveIdentitiesAndLockTestsTakeNoLock) {
  FakeHost host;
  host.AddFile("D\\A.MSG", std::string(40, 'a'));
  host.AddFile("D\\B.MSG", std::string(40, 'b'));
  // The test needs a portable host of its own, because the one inside the FakeHost cannot be
  // reached from here. Both work on the same tree, but each has its own handles.
  PortableHost second(host.system(), {});
  const auto open = [&](const char* name) {
    return static_cast<std::uint16_t>(second.Open(name, 2).value);
  };
  const std::uint16_t a = open("D\\A.MSG");
  const std::uint16_t again = open("d\\a.msg");
  const std::uint16_t b = open("D\\B.MSG");
  EXPECT_TRUE(second.IdentityOf(a).known());
  EXPECT_EQ(second.IdentityOf(a), second.IdentityOf(again));
  EXPECT_NE(second.IdentityOf(a), second.IdentityOf(b));
  // A handle that is not open has no identity, and asking for one is no error.
  EXPECT_FALSE(second.IdentityOf(99).known());
  host.AddFile("D\\B.MSG", std::string(40, 'b'));  // made anew
  const std::uint16_t new_b = open("D\\B.MSG");
  // The old handle must still tell the identity it had when it was opened, although the name now
  // leads to another file.
  EXPECT_NE(second.IdentityOf(b), second.IdentityOf(new_b));

  for (const std::uint16_t handle : {a, again, b, new_b}) second.Close(handle);
}

// Calls the tree directly, without a portable host between, as the lock test belongs to the system
// interface. Two opens of A.MSG play two processes, and B.MSG is held by one outside the tree.
TEST(FakeHostTest, LockTestsAnswerAsALockWouldAndTakeNone) {
  FakeHost host;
  host.AddFile("D\\A.MSG", std::string(40, 'a'));
  host.AddFile("D\\B.MSG", std::string(40, 'b'));
  host.lockedElsewhere.insert("D\\B.MSG");
  HostSystem& tree = host.system();
  const auto open = [&](const char* name) {
    return tree.OpenFile(ParseDosPath(name), SystemAccess::ReadWrite, 0).handle;
  };
  const SystemHandle x = open("D\\A.MSG");
  const SystemHandle y = open("D\\A.MSG");
  const SystemHandle b = open("D\\B.MSG");
  EXPECT_EQ(tree.TestLock(y, true, 0, 36), 0);
  // Had the test before it taken the region for y, this lock by x would be refused.
  EXPECT_EQ(tree.LockRegion(x, true, true, 0, 36), 0);  // none was taken
  EXPECT_EQ(tree.TestLock(y, true, 0, 36), dos_error::kLockViolation);
  // Starts right behind the locked bytes 0 to 35, so the two do not overlap.
  EXPECT_EQ(tree.TestLock(y, true, 36, 4), 0);
  EXPECT_EQ(tree.TestLock(x, true, 0, 36), 0);  // its own lock
  EXPECT_EQ(tree.TestLock(b, true, 0, 36), dos_error::kLockViolation);
  for (const SystemHandle handle : {x, y, b}) tree.CloseFile(handle);
}

TEST(FakeHostTest, FindWritesTheBlockAtTheCurrentTransferArea) {
  FakeHost host;
  // 70000 does not fit in 16 bits, so the size comes out right just when all four bytes of the
  // field are written.
  host.AddFile("D\\B.TXT", std::string(70000, 'b'), /*readOnly=*/true);
  host.AddFile("D\\A.TXT", "a");
  host.FindFile("D\\A.TXT")->time = 0x6DBD;
  host.FindFile("D\\A.TXT")->date = 0x1E69;
  std::array<std::uint8_t, 128> area{};
  // The filler makes any byte written behind the block show up; zeros could hide it.
  area.fill(0xEE);
  host.SetTransferArea(area.data());
  ASSERT_TRUE(host.FindFirst("D\\*.TXT", 0).ok());
  // B.TXT was added first, so this also shows that finds go by name and not by order of creation.
  EXPECT_EQ(NameAt(area.data()), "A.TXT");
  EXPECT_EQ(area[find_data::kAttributeOffset], attribute::kArchive);
  EXPECT_EQ(find_data::Get(&area[find_data::kTimeOffset], 2), 0x6DBDu);
  EXPECT_EQ(find_data::Get(&area[find_data::kDateOffset], 2), 0x1E69u);
  EXPECT_EQ(find_data::Get(&area[find_data::kSizeOffset], 4), 1u);
  EXPECT_EQ(area[find_data::kBlockSize], 0xEE);  // nothing past the block

  ASSERT_TRUE(host.FindNext().ok());
  EXPECT_EQ(NameAt(area.data()), "B.TXT");
  // The archive bit that A.TXT shows is absent here: a read-only file gives the read-only bit
  // alone.
  EXPECT_EQ(area[find_data::kAttributeOffset], attribute::kReadOnly);
  EXPECT_EQ(find_data::Get(&area[find_data::kSizeOffset], 4), 70000u);
}

TEST(FakeHostTest, FindGivesValidDosNamesInOrderByMask) {
  FakeHost host;
  host.AddFile("D\\B.MSG", "");
  host.AddFile("D\\A.MSG", "");
  // These two names do not fit the 8.3 form, one having 10 characters before the dot and the other
  // two dots. A find must pass over them, as DOS programs could not hold such names.
  host.AddFile("D\\LONGERNAME.MSG", "");
  host.AddFile("D\\TWO.DOTS.MSG", "");
  host.AddDirectory("D\\SUB.MSG");
  auto all = [&](std::uint16_t mask) {
    std::vector<std::string> names;
    for (DosReply reply = host.FindFirst("D\\*.MSG", mask); reply.ok();
         reply = host.FindNext()) {
      names.push_back(NameAt(host.GetTransferArea()));
    }
    return names;
  };
  EXPECT_EQ(all(0), (std::vector<std::string>{"A.MSG", "B.MSG"}));
  // The mask adds directories to the plain files and does not select them alone.
  EXPECT_EQ(all(attribute::kDirectory),
            (std::vector<std::string>{"A.MSG", "B.MSG", "SUB.MSG"}));
}

TEST(FakeHostTest, FindErrorsAre2Then3Then18ForEver) {
  FakeHost host;
  host.AddFile("D\\A.MSG", "");
  host.AddDirectory("EMPTY");
  EXPECT_EQ(host.FindFirst("D\\*.TXT", 0).error, 2);
  // The directory exists but nothing in it matches, which gives 2; a directory that is missing
  // gives 3 on the next line.
  EXPECT_EQ(host.FindFirst("EMPTY\\*.*", 0).error, 2);
  EXPECT_EQ(host.FindFirst("NODIR\\*.*", 0).error, 3);
  ASSERT_TRUE(host.FindFirst("D\\*.MSG", 0).ok());
  // Asked again after the end, a find keeps answering 18 and does not start over.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(host.FindNext().error, 18);
  // A failed find-first leaves nothing for find-next to continue.
  host.AddFile("D\\B.MSG", "");
  // B.MSG is still to come in this search, so without the failed find-first the last call would
  // succeed and return it.
  ASSERT_TRUE(host.FindFirst("D\\*.MSG", 0).ok());
  EXPECT_EQ(host.FindFirst("D\\*.TXT", 0).error, 2);
  EXPECT_EQ(host.FindNext().error, 18);
}

// Two searches take turns, each with its own transfer area. Going back to an area must continue
// the search begun there, even though another find-first has run since; programs that search
// within a search rely on this.
TEST(FakeHostTest, SearchStateTravelsWithItsTransferArea) {
  FakeHost host;
  host.AddFile("A\\1.MSG", "");
  host.AddFile("A\\2.MSG", "");
  host.AddFile("B\\7.MSG", "");
  host.AddFile("B\\8.MSG", "");
  std::array<std::uint8_t, 128> first{};
  std::array<std::uint8_t, 128> second{};
  host.SetTransferArea(first.data());
  ASSERT_TRUE(host.FindFirst("A\\*.MSG", 0).ok());
  host.SetTransferArea(second.data());
  ASSERT_TRUE(host.FindFirst("B\\*.MSG", 0).ok());
  host.SetTransferArea(first.data());
  ASSERT_TRUE(host.FindNext().ok());
  EXPECT_EQ(NameAt(first.data()), "2.MSG");
  host.SetTransferArea(second.data());
  ASSERT_TRUE(host.FindNext().ok());
  EXPECT_EQ(NameAt(second.data()), "8.MSG");
}

TEST(FakeHostTest, StandardOutputAndDeviceInformation) {
  FakeHost host;
  host.stdoutDeviceInfo = device_info::kCharacterDevice;
  EXPECT_EQ(host.Write(kStandardOutput, "hi\r\n", 4).value, 4u);
  host.DirectConsoleOutput(7);
  // Both ways of output end up in one string, in the order of the calls; byte 7 is the bell,
  // written \a.
  EXPECT_EQ(host.output, "hi\r\n\a");
  EXPECT_EQ(host.GetDeviceInfo(kStandardOutput).value,
            device_info::kCharacterDevice);
  // The value set for standard output is for that handle alone; a handle that is not open still
  // gets error 6.
  EXPECT_EQ(host.GetDeviceInfo(42).error, 6);
}

}  // namespace
}  // namespace namemend
