// The DOS rules the portable host keeps over a system's calls, on a system
// whose one directory holds entries of every kind a listing can report.
// (The fake host runs the same rules over its in-memory tree: see
// testing/fake_host_test.cpp.)
#include "doslayer/portable_host.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace namemend {
namespace {

constexpr SystemHandle kDirectoryHandle = 7;

// One directory "D" of entries; every other call fails or does nothing.
class OneDirectorySystem : public HostSystem {
 public:
  struct Entry {
    // What the listing says (Missing: only a look tells).
    EntryKind listed = EntryKind::Missing;
    EntryFacts facts;  // what a look finds
    bool factsInListing = false;
  };
  std::map<std::string, Entry> entries;
  int looks = 0;
  int fullPathOpens = 0;

  SystemOpen OpenFile(const DosPath&, SystemAccess, std::uint8_t) override {
    ++fullPathOpens;
    return Refused(dos_error::kFileNotFound);
  }
  SystemOpen OpenFileIn(SystemHandle, std::string_view, SystemAccess,
                        std::uint8_t) override {
    return Refused(dos_error::kFileNotFound);
  }
  SystemOpen CreateFile(const DosPath&, const CreateOptions&) override {
    return Refused(dos_error::kAccessDenied);
  }
  void CloseFile(SystemHandle) override {}
  SystemReply ReadAt(SystemHandle, void*, std::uint32_t,
                     std::uint64_t) override {
    return {dos_error::kInvalidHandle, 0};
  }
  SystemReply WriteAt(SystemHandle, const void*, std::uint32_t,
                      std::uint64_t) override {
    return {dos_error::kInvalidHandle, 0};
  }
  SystemReply FlushFile(SystemHandle) override {
    return SystemReply{dos_error::kAccessDenied, 0};
  }
  SystemReply RenameFile(const DosPath&, const DosPath&, bool) override {
    return SystemReply{dos_error::kAccessDenied, 0};
  }
  SystemReply RemoveFile(const DosPath&) override {
    return SystemReply{dos_error::kAccessDenied, 0};
  }
  std::string ErrorText(std::uint16_t, std::uint32_t) override { return ""; }
  SystemReply FileLength(SystemHandle) override {
    return {dos_error::kInvalidHandle, 0};
  }
  std::uint16_t SetFileLength(SystemHandle, std::uint64_t) override {
    return dos_error::kInvalidHandle;
  }
  std::uint16_t LockRegion(SystemHandle, bool, bool, std::uint64_t,
                           std::uint64_t) override {
    return dos_error::kInvalidHandle;
  }
  std::uint16_t TestLock(SystemHandle, bool, std::uint64_t,
                         std::uint64_t) override {
    return dos_error::kInvalidHandle;
  }
  SystemOpen OpenDirectory(const DosPath& path) override {
    if (path.components.size() != 1 || path.components[0] != "D") {
      return Refused(dos_error::kPathNotFound);
    }
    SystemOpen opened;
    opened.handle = kDirectoryHandle;
    opened.facts.kind = EntryKind::Directory;
    return opened;
  }
  std::uint16_t ListDirectory(
      SystemHandle,
      const std::function<void(const ListedEntry&)>& visit) override {
    for (const auto& [name, entry] : entries) {
      visit(ListedEntry{name, entry.listed,
                        entry.factsInListing ? &entry.facts : nullptr});
    }
    return 0;
  }
  EntryFacts EntryFactsIn(SystemHandle, std::string_view name) override {
    ++looks;
    const auto it = entries.find(std::string(name));
    return it == entries.end() ? EntryFacts{} : it->second.facts;
  }
  void CloseDirectory(SystemHandle) override {}
  StreamKind StandardStreamKind(int) override { return StreamKind::Closed; }
  SystemReply WriteStream(int, const void*, std::uint32_t count) override {
    return {0, count};
  }
  SystemReply ReadStream(int, void*, std::uint32_t) override { return {0, 0}; }
  int ConsoleWidth() override { return 0; }
  std::size_t PathLimit() override { return 260; }
  unsigned UsableCpus() override { return 0; }
  ShownDirectory ShowDirectory(const DosPath&) override { return {}; }
  std::string CurrentDirectory() override { return ""; }
  void PrepareWorker(std::span<const SystemHandle> kept) override {
    keptByWorker.assign(kept.begin(), kept.end());
  }
  std::vector<SystemHandle> keptByWorker;

 private:
  // A reply with the error set and its other fields left at their defaults.
  static SystemOpen Refused(std::uint16_t error) {
    SystemOpen refused;
    refused.error = error;
    return refused;
  }
};

EntryFacts Facts(EntryKind kind, bool hidden = false, bool system = false) {
  EntryFacts facts;
  facts.kind = kind;
  facts.hidden = hidden;
  facts.system = system;
  return facts;
}

// Runs one whole search and returns the names in the order the host gives them. Any failing reply
// ends the loop, so a search that is refused looks the same as one that finds nothing. Each name
// is copied out, up to its zero byte, before FindNext puts the next entry in the transfer area.
std::vector<std::string> Found(PortableHost& host, std::uint16_t mask) {
  std::vector<std::string> names;
  for (DosReply reply = host.FindFirst("D\\*.*", mask); reply.ok();
       reply = host.FindNext()) {
    names.emplace_back(reinterpret_cast<const char*>(host.GetTransferArea() +
                                                     find_data::kNameOffset));
  }
  return names;
}

TEST(PortableHostSearchTest, MaskDecidesHiddenSystemAndDirectoryEntries) {
  OneDirectorySystem system;
  const auto file = EntryKind::RegularFile;
  system.entries = {
      {"PLAIN.MSG", {file, Facts(file), true}},
      {"HIDDEN.MSG", {file, Facts(file, /*hidden=*/true), true}},
      {"SYSTEM.MSG", {file, Facts(file, false, /*system=*/true), true}},
      {"SUB", {EntryKind::Directory, Facts(EntryKind::Directory), true}},
      {"FIFO", {EntryKind::Other, Facts(EntryKind::Other), true}},
  };
  PortableHost host(system, {});
  using Names = std::vector<std::string>;
  EXPECT_EQ(Found(host, 0), (Names{"PLAIN.MSG"}));
  EXPECT_EQ(Found(host, attribute::kHidden),
            (Names{"HIDDEN.MSG", "PLAIN.MSG"}));
  EXPECT_EQ(Found(host, attribute::kHidden | attribute::kSystem |
                            attribute::kDirectory),
            (Names{"HIDDEN.MSG", "PLAIN.MSG", "SUB", "SYSTEM.MSG"}));
  ASSERT_TRUE(host.FindFirst("D\\HIDDEN.MSG", attribute::kHidden).ok());
  EXPECT_EQ(host.GetTransferArea()[find_data::kAttributeOffset],
            attribute::kArchive | attribute::kHidden);
}

TEST(PortableHostSearchTest, EntryOfUntoldKindCountsAsWhatALookFinds) {
  OneDirectorySystem system;
  // Links: to a file, to a directory, to nothing.
  system.entries = {
      {"TOFILE.MSG", {EntryKind::Missing, Facts(EntryKind::RegularFile)}},
      {"TODIR.MSG", {EntryKind::Missing, Facts(EntryKind::Directory)}},
      {"NOWHERE.MSG", {EntryKind::Missing, Facts(EntryKind::Missing)}},
  };
  PortableHost host(system, {});
  using Names = std::vector<std::string>;
  EXPECT_EQ(Found(host, 0), (Names{"TOFILE.MSG"}));
  EXPECT_EQ(Found(host, attribute::kDirectory),
            (Names{"TODIR.MSG", "TOFILE.MSG"}));
}

TEST(PortableHostSearchTest, OnlyValidDosNamesInByteOrder) {
  OneDirectorySystem system;
  const auto file = EntryKind::RegularFile;
  for (const char* name : {"b.msg", "B.MSG", "a.MSG", "LONGNAME1.MSG",
                           "TWO.DOT.MSG", "SP ACE.MSG", "\xe9.MSG"}) {
    system.entries[name] = {file, Facts(file), true};
  }
  PortableHost host(system, {});
  EXPECT_EQ(Found(host, 0),
            (std::vector<std::string>{"B.MSG", "a.MSG", "b.msg", "\xe9.MSG"}));
}

TEST(PortableHostSearchTest, NamesListedAreValidDosNamesThePatternMatches) {
  const DosPattern pattern("*.MSG");
  const struct {
    const char* name;
    bool listed;
  } cases[] = {{"B.MSG", true},          {"a.MSG", true},
               {"b.msg", true},          {"\xe9.MSG", true},
               {"LONGNAME1.MSG", false}, {"TWO.DOT.MSG", false},
               {"SP ACE.MSG", false},    {"B.TXT", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(SearchListsName(c.name, pattern), c.listed) << c.name;
  }
}

TEST(PortableHostSearchTest,
     FieldsATypedListingLeavesOpenCostALookOnlyWhenAsked) {
  OneDirectorySystem system;
  EntryFacts big = Facts(EntryKind::RegularFile);
  big.size = std::uint64_t{5} << 30;
  big.readOnly = true;
  big.modified = LocalTime{1995, 3, 9, 13, 45, 58};
  // The listing tells only the kind, as a POSIX directory read does.
  system.entries = {{"1.MSG", {EntryKind::RegularFile, big}},
                    {"2.MSG", {EntryKind::RegularFile, big}},
                    {"3.MSG", {EntryKind::RegularFile, big}}};
  PortableHost host(system, {});
  EXPECT_EQ(Found(host, 0),
            (std::vector<std::string>{"1.MSG", "2.MSG", "3.MSG"}));
  // Names alone need no look at each entry; only the last one found is
  // looked at as its search ends, so that it keeps answering.
  EXPECT_EQ(system.looks, 1);

  std::uint8_t* const block = host.GetTransferArea();
  ASSERT_TRUE(host.FindFirst("D\\*.MSG", 0).ok());
  ASSERT_TRUE(host.FindNext().ok());
  host.CompleteFindData(block);
  host.CompleteFindData(block);  // once filled, no second look
  EXPECT_EQ(system.looks, 2);
  EXPECT_EQ(block[find_data::kAttributeOffset], attribute::kReadOnly);
  EXPECT_EQ(find_data::Get(block + find_data::kSizeOffset, 4), 0xFFFFFFFFu);
  EXPECT_EQ(find_data::Get(block + find_data::kTimeOffset, 2), 0x6DBDu);
  EXPECT_EQ(find_data::Get(block + find_data::kDateOffset, 2), 0x1E69u);
  // The last entry still answers after the search has ended.
  ASSERT_TRUE(host.FindNext().ok());
  EXPECT_EQ(host.FindNext().error, dos_error::kNoMoreFiles);
  host.CompleteFindData(block);
  EXPECT_EQ(system.looks, 3);
  EXPECT_EQ(find_data::Get(block + find_data::kSizeOffset, 4), 0xFFFFFFFFu);
}

// A name whose directory a live search lists is opened in that directory
// alone: when it is not there (gone since the listing), it is gone, and no
// lookup by its full path may find something else under the name.
// So it is for a worker's host, which opens what the host that made it
// lists, and keeps the listed directory when its system is prepared.
TEST(PortableHostTest, NameASearchListsOpensOnlyWhereItWasFound) {
  OneDirectorySystem system;
  const auto file = EntryKind::RegularFile;
  system.entries = {{"1.MSG", {file, Facts(file), true}}};
  PortableHost host(system, {});
  ASSERT_TRUE(host.FindFirst("D\\*.MSG", 0).ok());
  const std::unique_ptr<PortableHost> worker = host.MakeWorker();
  EXPECT_EQ(system.keptByWorker, std::vector<SystemHandle>{kDirectoryHandle});
  int byPath = 0;
  for (PortableHost* opener : {&host, worker.get()}) {
    EXPECT_EQ(opener->Open("D\\1.MSG", 2).error, dos_error::kFileNotFound);
    EXPECT_EQ(opener->Open("D\\GONE.MSG", 0).error, dos_error::kFileNotFound);
    EXPECT_EQ(system.fullPathOpens, byPath);
    // A name in no listed directory is looked up by its path.
    EXPECT_EQ(opener->Open("E\\1.MSG", 0).error, dos_error::kFileNotFound);
    EXPECT_EQ(system.fullPathOpens, ++byPath);
  }
}

TEST(PortableHostTest, StartsAsDosFiveWithTheBreakFlagOffAndTheTail) {
  OneDirectorySystem system;
  PortableHost host(system, {"two", "words"});
  EXPECT_EQ(host.GetVersion().major, 5);
  EXPECT_EQ(host.GetVersion().minor, 0);
  EXPECT_FALSE(host.GetBreakFlag());
  host.SetBreakFlag(true);
  EXPECT_TRUE(host.GetBreakFlag());
  // Each word is preceded by one space, so no words give an empty tail and not a lone space.
  EXPECT_EQ(host.CommandTail(), " two words");
  EXPECT_EQ(PortableHost(system, {}).CommandTail(), "");
  EXPECT_EQ(host.ConsoleWidth(), 80);  // the system cannot tell it
  // The system would answer kFileNotFound for this name, so the access error shows that the host
  // judges the mode first.
  EXPECT_EQ(host.Open("X", 3).error, dos_error::kInvalidAccess);
  // The system reports the standard streams as closed, which leaves handle 1 without a device.
  EXPECT_EQ(host.GetDeviceInfo(1).error, dos_error::kInvalidHandle);
}

}  // namespace
}  // namespace namemend
