// One listing rule on every host: the same area gives the same search and
// the same run on POSIX and on Windows. The table is built into each host's
// tests (host/posix and host/win32); a case that needs a mark the host
// cannot give (hidden or system on POSIX) is reported as skipped there.
//
// A read-only message is found and left alone; an entry under a DOS
// device's name (NUL.MSG, con.msg) is found and counted, and never opened
// (its base name is no message number, and on Windows the open refuses it
// with error 5 besides); hidden and system messages are not in the scan.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "doslayer/dos_formats.h"
#include "doslayer/lazy_find_data.h"
#include "host/host_test_support.h"
#include "host/system_host.h"
#include "testing/name_field.h"
#include "testing/scratch_directory.h"

namespace namemend {
namespace {

struct Entry {
  std::string name;  // in the area msgs/
  FileMark mark = FileMark::None;
};

struct Found {
  std::string name;
  std::uint8_t attribute = 0;
  bool operator==(const Found&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Found& found) {
  return out << found.name << "/" << int{found.attribute};
}

struct ListingCase {
  const char* name;
  std::vector<Entry> entries;  // each holds a message from JBLOGGS
  std::vector<Found> scan;     // msgs/*.MSG with mask 0, as the scan asks
  std::vector<Found> withHiddenAndSystem;  // the same with mask 06h
  std::string tail;  // the transcript after "Scanning MSGS\ ..."
  std::vector<std::string> rewritten;  // the entries the run rewrites
};

void PrintTo(const ListingCase& c, std::ostream* os) { *os << c.name; }

const std::string kSender = NameField("JBLOGGS") + "Hello\r\n";
const std::string kRewritten = NameField("X") + "Hello\r\n";
const std::string kHeader = "\r\nScanning MSGS\\ ...\r\n\r\n";
const std::string kTally0 = "\r\n\r\n 0 messages adjusted\r\n";
const std::string kTally1 = "\r\n\r\n 1 messages adjusted\r\n";
const std::string kNoFiles =
    "\r\n\a             ** No Files **\r\n\r\n\r\n 0 messages adjusted\r\n";

constexpr std::uint8_t kArchive = attribute::kArchive;
constexpr std::uint8_t kReadOnly = attribute::kReadOnly;

class ListingRulesTest : public ::testing::TestWithParam<ListingCase> {
 protected:
  void TearDown() override {
    for (const Entry& entry : GetParam().entries) {
      RemoveAnyFile(dir_, "msgs/" + entry.name);
    }
  }

  std::vector<Found> Search(std::uint16_t mask) {
    std::vector<Found> found;
    const std::unique_ptr<Host> host = MakeSystemHost({});
    const std::string pattern = dir_ / "msgs/*.MSG";
    DosReply reply = host->FindFirst(pattern.c_str(), mask);
    while (reply.ok()) {
      std::uint8_t* block = host->GetTransferArea();
      CompleteFindData(*host, block);  // the attribute comes when asked for
      found.push_back(
          Found{reinterpret_cast<const char*>(block + find_data::kNameOffset),
                block[find_data::kAttributeOffset]});
      reply = host->FindNext();
    }
    return found;
  }

  ScratchDirectory dir_;
};

TEST_P(ListingRulesTest, SameSearchAndRunOnEveryHost) {
  const ListingCase& c = GetParam();
  dir_.File("NAMEMEND.CFG", "X=JBLOGGS\r\n");
  dir_.Directory("msgs");
  for (const Entry& entry : c.entries) {
    if (!MakeMarkedFile(dir_, "msgs/" + entry.name, kSender, entry.mark)) {
      GTEST_SKIP() << "this host cannot mark " << entry.name
                   << " hidden or system";
    }
  }
  EXPECT_EQ(Search(0), c.scan);
  EXPECT_EQ(Search(attribute::kHidden | attribute::kSystem),
            c.withHiddenAndSystem);

  const NamemendRun run = RunNamemend(dir_.root(), {"msgs"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(run.output, kHeader + c.tail);
  for (const Entry& entry : c.entries) {
    const bool rewritten = std::find(c.rewritten.begin(), c.rewritten.end(),
                                     entry.name) != c.rewritten.end();
    EXPECT_EQ(ReadAnyFile(dir_, "msgs/" + entry.name),
              rewritten ? kRewritten : kSender)
        << entry.name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Areas, ListingRulesTest,
    ::testing::Values(ListingCase{"PlainMessageIsRewritten",
                                  {{"1.MSG"}},
                                  {{"1.MSG", kArchive}},
                                  {{"1.MSG", kArchive}},
                                  kTally1,
                                  {"1.MSG"}},
                      ListingCase{"ReadOnlyMessageIsFoundAndLeftAlone",
                                  {{"1.MSG", FileMark::ReadOnly}, {"2.MSG"}},
                                  {{"1.MSG", kReadOnly}, {"2.MSG", kArchive}},
                                  {{"1.MSG", kReadOnly}, {"2.MSG", kArchive}},
                                  kTally1,
                                  {"2.MSG"}},
                      // The area whose only entry is a device's name is outcome
                      // A, not "No Files".
                      ListingCase{"OnlyEntryUnderADeviceNameIsFound",
                                  {{"NUL.MSG"}},
                                  {{"NUL.MSG", kArchive}},
                                  {{"NUL.MSG", kArchive}},
                                  kTally0,
                                  {}},
                      ListingCase{"DeviceNamesInAnyCaseAreFoundAndNeverOpened",
                                  {{"con.msg"},
                                   {"COM1.MSG"},
                                   {"aux.MSG", FileMark::ReadOnly},
                                   {"LPT9.MSG"},
                                   {"1.MSG"}},
                                  {{"1.MSG", kArchive},
                                   {"COM1.MSG", kArchive},
                                   {"LPT9.MSG", kArchive},
                                   {"aux.MSG", kReadOnly},
                                   {"con.msg", kArchive}},
                                  {{"1.MSG", kArchive},
                                   {"COM1.MSG", kArchive},
                                   {"LPT9.MSG", kArchive},
                                   {"aux.MSG", kReadOnly},
                                   {"con.msg", kArchive}},
                                  kTally1,
                                  {"1.MSG"}},
                      ListingCase{"HiddenMessageIsNotInTheScan",
                                  {{"1.MSG"}, {"2.MSG", FileMark::Hidden}},
                                  {{"1.MSG", kArchive}},
                                  {{"1.MSG", kArchive},
                                   {"2.MSG", kArchive | attribute::kHidden}},
                                  kTally1,
                                  {"1.MSG"}},
                      ListingCase{"SystemMessageIsNotInTheScan",
                                  {{"1.MSG"}, {"2.MSG", FileMark::System}},
                                  {{"1.MSG", kArchive}},
                                  {{"1.MSG", kArchive},
                                   {"2.MSG", kArchive | attribute::kSystem}},
                                  kTally1,
                                  {"1.MSG"}},
                      ListingCase{"OnlyHiddenAndSystemMessagesGiveNoFiles",
                                  {{"1.MSG", FileMark::Hidden},
                                   {"2.MSG", FileMark::System}},
                                  {},
                                  {{"1.MSG", kArchive | attribute::kHidden},
                                   {"2.MSG", kArchive | attribute::kSystem}},
                                  kNoFiles,
                                  {}}),
    [](const ::testing::TestParamInfo<ListingCase>& info) {
      return std::string(info.param.name);
    });

}  // namespace
}  // namespace namemend
