// The prediction of namemend-check against the run itself, on the fake
// host: a map and a message area are built from the input, the run is
// predicted over a RecordingSystem on one fake host's tree and made for
// real on an identical one, and the predicted writes must be exactly the
// writes made (the same files, the same final bytes, the same sizes and
// name fields in the changes the report shows, the same transcript), with
// the predicted-over tree left as it was and every handle and lock
// released.
//
// Input: one byte of settings (bits 0-2: the number of files), then the
// map up to the first FFh byte, then for each file a name byte (which of
// kNames), a flags byte (bit 0 read-only, bit 1 locked by another program,
// bit 2 a name field taken from the map's first match name) and a length
// byte, then that many bytes of content.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "app/run.h"
#include "check/map_review.h"
#include "check/recording_system.h"
#include "core/run_context.h"
#include "doslayer/portable_host.h"
#include "fuzz/fuzz_check.h"
#include "namemap/config_reader.h"
#include "namemap/name_map_loader.h"
#include "testing/fake_host.h"

namespace {

using namemend::FakeHost;

constexpr const char* kNames[] = {
    "1.MSG",     "2.MSG", "012.MSG", "0.MSG", "3.msg",    "README.MSG",
    "40000.MSG", "7.MSG", "-1.MSG",  "5.MSG", "&H10.MSG", "1E2.MSG"};
constexpr std::size_t kNameCount = sizeof(kNames) / sizeof(kNames[0]);

struct Area {
  std::string config;
  std::vector<std::string> paths;  // canonical
};

void Build(const std::uint8_t* data, std::size_t size, FakeHost& host,
           Area& area) {
  std::size_t at = 0;
  const std::size_t files = size > 0 ? (data[at++] & 7u) : 0;
  while (at < size && data[at] != 0xFF)
    area.config.push_back(static_cast<char>(data[at++]));
  if (at < size) ++at;
  host.AddFile("NAMEMEND.CFG", area.config);
  host.commandTail = " msgs";  // the real run's; the predicted one's below
  const std::size_t equals = area.config.find('=');
  const std::string match =
      equals == std::string::npos
          ? ""
          : area.config.substr(
                equals + 1,
                area.config.find_first_of(",\r", equals) - equals - 1);
  for (std::size_t i = 0; i < files && at + 3 <= size; ++i) {
    const std::string path = FakeHost::Canonical(std::string("MSGS\\") +
                                                 kNames[data[at] % kNameCount]);
    const std::uint8_t flags = data[at + 1];
    const std::size_t length = data[at + 2];
    at += 3;
    std::string bytes;
    if ((flags & 4u) != 0) {
      // A name field holding the match name, filled with NULs.
      bytes = match;
      if (bytes.size() < 36) bytes.resize(36, '\0');
    }
    for (std::size_t taken = 0; taken < length && at < size; ++taken) {
      bytes.push_back(static_cast<char>(data[at++]));
    }
    host.AddFile(path, bytes, (flags & 1u) != 0);
    if ((flags & 2u) != 0) host.lockedElsewhere.insert(path);
    area.paths.push_back(path);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  FakeHost predicted_over;
  FakeHost real;
  Area area;
  Area same;
  Build(data, size, predicted_over, area);
  Build(data, size, real, same);

  std::vector<std::string> original;
  std::vector<namemend::FileIdentity> identities;
  {
    namemend::PortableHost look(predicted_over.system(), {});
    for (const std::string& path : area.paths) {
      original.push_back(*predicted_over.FileBytes(path));
      const namemend::DosReply opened = look.Open(path.c_str(), 0);
      const auto handle = static_cast<std::uint16_t>(opened.value);
      identities.push_back(look.IdentityOf(handle));
      look.Close(handle);
    }
  }
  {
    namemend::RecordingSystem recording(predicted_over.system());
    {
      namemend::PortableHost host(recording, {"msgs"});
      namemend::Run(host);
    }
    namemend::Run(real);

    FUZZ_CHECK(recording.transcript() == real.output);
    FUZZ_CHECK(predicted_over.output.empty());
    FUZZ_CHECK(recording.locksHeld() == 0);
    std::set<namemend::FileIdentity> changed;  // a name given twice: one file
    for (std::size_t i = 0; i < area.paths.size(); ++i) {
      const std::string& path = area.paths[i];
      FUZZ_CHECK(*predicted_over.FileBytes(path) == original[i]);
      const auto final_content =
          recording.FinalContent(identities[i], original[i]);
      FUZZ_CHECK(final_content.value_or(original[i]) == *real.FileBytes(path));
      if (final_content) changed.insert(identities[i]);
    }
    FUZZ_CHECK(changed.size() == recording.changedFiles());
    // What the report shows of each change is the file the run leaves.
    for (const namemend::FileChange& change : recording.Changes()) {
      bool found = false;
      for (std::size_t i = 0; i < area.paths.size() && !found; ++i) {
        if (identities[i] != change.identity) continue;
        found = true;
        const std::string after = *real.FileBytes(area.paths[i]);
        FUZZ_CHECK(change.sizeBefore == original[i].size());
        FUZZ_CHECK(change.fieldBefore == original[i].substr(0, 36));
        FUZZ_CHECK(change.sizeAfter == after.size());
        FUZZ_CHECK(change.fieldAfter == after.substr(0, 36));
      }
      FUZZ_CHECK(found);
    }
  }
  FUZZ_CHECK(predicted_over.OpenHandles() == 0);

  // The entries the review reports are the ones the loader loads.
  FakeHost loading;
  loading.AddFile("NAMEMEND.CFG", area.config);
  namemend::RunContext context(loading);
  namemend::ConfigReader reader(loading);
  namemend::NameMap loaded;
  try {
    namemend::LoadNameMap(context, reader, loaded);
  } catch (...) {
  }
  const namemend::MapReview review = namemend::ReviewMap(area.config);
  FUZZ_CHECK(review.entries.size() == loaded.entryCount());
  for (std::size_t i = 0; i < loaded.entryCount(); ++i) {
    FUZZ_CHECK(review.entries[i].replacement() ==
               loaded.entry(i).replacementName);
    FUZZ_CHECK(review.entries[i].match() == loaded.entry(i).matchName);
  }
  return 0;
}
