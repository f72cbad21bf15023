#include "check/whole_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "doslayer/portable_host.h"
#include "testing/fake_host.h"

namespace namemend {
namespace {

// The calls of the fake's system that touched the disk's state, in order.
std::vector<std::string> DiskCalls(const FakeHost& fake) {
  std::vector<std::string> calls;
  for (const std::string& call : fake.calls) {
    if (call.starts_with("FlushFile") || call.starts_with("RenameFile") ||
        call.starts_with("FlushDirectory") || call.starts_with("RemoveFile")) {
      calls.push_back(call);
    }
  }
  return calls;
}

// A save is written beside its name, flushed, given its name and the
// directory flushed, all before it says it worked.
TEST(WriteNewFile, IsFlushedAndPlacedWithItsDirectoryFlushed) {
  FakeHost fake;
  fake.AddDirectory("SAVES");
  PortableHost host(fake.system(), {});
  std::string words;
  ASSERT_EQ(WriteNewFile(host, "SAVES\\NAMES.TXT", "saved", false, words), 0)
      << words;
  EXPECT_EQ(DiskCalls(fake),
            (std::vector<std::string>{
                "FlushFile SAVES\\NMC00000.TMP",
                "RenameFile SAVES\\NMC00000.TMP SAVES\\NAMES.TXT",
                "FlushDirectory SAVES"}));
  EXPECT_EQ(*fake.FileBytes("SAVES\\NAMES.TXT"), "saved");
  EXPECT_FALSE(fake.FileBytes("SAVES\\NMC00000.TMP"));
  EXPECT_EQ(host.OpenFileCount(), 0);
}

// Whatever stops a save, it leaves nothing of its own behind and the file
// it was to replace as it was.
TEST(WriteNewFile, FailureLeavesNothingBehind) {
  const struct {
    const char* name;
    bool exists;          // NAMES.TXT is there already
    bool replace;         // --force
    bool flushFails;      // the disk refuses the flush
    bool temporaryTaken;  // a leftover holds the first temporary name
    std::uint16_t error;
    std::string after;  // NAMES.TXT after it ("" for none)
  } cases[] = {
      {"NameTaken", true, false, false, false, dos_error::kFileExists, "old"},
      {"FlushFails", false, false, true, false, dos_error::kAccessDenied, ""},
      {"FlushFailsOverAnOldSave", true, true, true, false,
       dos_error::kAccessDenied, "old"},
      {"ReplacedWithForce", true, true, false, false, 0, "new"},
      {"LeftoverTemporaryIsPassedOver", false, false, false, true, 0, "new"},
  };
  for (const auto& c : cases) {
    FakeHost fake;
    fake.AddDirectory("SAVES");
    if (c.exists) fake.AddFile("SAVES\\NAMES.TXT", "old");
    if (c.temporaryTaken) fake.AddFile("SAVES\\NMC00000.TMP", "leftover");
    if (c.flushFails) fake.flushError = dos_error::kAccessDenied;
    PortableHost host(fake.system(), {});
    std::string words;
    EXPECT_EQ(WriteNewFile(host, "SAVES\\NAMES.TXT", "new", c.replace, words),
              c.error)
        << c.name;
    if (c.error != 0) {
      EXPECT_NE(words, "") << c.name;
    }
    const auto after = fake.FileBytes("SAVES\\NAMES.TXT");
    EXPECT_EQ(after.value_or(""), c.after) << c.name;
    EXPECT_FALSE(fake.FileBytes("SAVES\\NMC00001.TMP")) << c.name;
    EXPECT_EQ(fake.FileBytes("SAVES\\NMC00000.TMP").has_value(),
              c.temporaryTaken)
        << c.name;
    EXPECT_EQ(host.OpenFileCount(), 0) << c.name;
  }
}

// Bytes that come in pieces are written in order, as one file. (A disk
// that fills up on the way is tried on a real small file system by the
// program's tests.)
TEST(WriteNewFile, PiecesAreWrittenInOrder) {
  FakeHost fake;
  fake.AddDirectory("SAVES");
  PortableHost host(fake.system(), {});
  std::string words;
  const std::string large(100000, 'x');  // more than one write takes
  ASSERT_EQ(WriteNewFile(
                host, "SAVES\\NAMES.TXT",
                [&](const std::function<void(std::string_view)>& part) {
                  part("first ");
                  part("");
                  part(large);
                  part(" last");
                },
                false, words),
            0)
      << words;
  EXPECT_EQ(*fake.FileBytes("SAVES\\NAMES.TXT"), "first " + large + " last");
  EXPECT_FALSE(fake.FileBytes("SAVES\\NMC00000.TMP"));
  EXPECT_EQ(host.OpenFileCount(), 0);
}

}  // namespace
}  // namespace namemend
