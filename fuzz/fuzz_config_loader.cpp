// Fuzzes the configuration reader and the loading of the name map: the
// input is the whole of NAMEMEND.CFG on a fake host. Every outcome (a map,
// a rejection, a failure of the run) is allowed; what must hold is:
//  - every replacementName is at least 36 bytes, has no blank at either end
//    of its name, and holds no NUL before its fill (and none at all when it
//    is longer than 36 bytes);
//  - no matchName holds a NUL or has a blank at either end;
//  - the names hold no more bytes than the file gave;
//  - nothing is printed unless the file is rejected, and then exactly the
//    two rejection lines;
//  - no byte after the first 0x1A is used: the file cut there loads the
//    same way, entry for entry;
//  - the file is read in 512-byte blocks and closed again by Close.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/run_context.h"
#include "core/run_failure.h"
#include "fuzz/fuzz_check.h"
#include "namemap/config_reader.h"
#include "namemap/name_map_loader.h"
#include "testing/fake_host.h"

namespace {

using namemend::ConfigReader;
using namemend::FakeHost;
using namemend::kNameFieldSize;
using namemend::MapEntry;
using namemend::NameMap;
using namemend::RunContext;
using namemend::RunFailure;

enum class Outcome { Loaded, Rejected, Failed };

struct Load {
  Outcome outcome = Outcome::Loaded;
  std::vector<MapEntry> entries;
  std::string output;
};

Load LoadFrom(const std::string& bytes) {
  FakeHost host;
  host.AddFile("NAMEMEND.CFG", bytes);
  RunContext context(host);
  ConfigReader reader(host);
  NameMap nameMap;
  Load load;
  try {
    load.outcome = LoadNameMap(context, reader, nameMap) ? Outcome::Loaded
                                                         : Outcome::Rejected;
  } catch (const RunFailure&) {
    load.outcome = Outcome::Failed;
  }
  for (std::size_t i = 0; i < nameMap.entryCount(); ++i) {
    load.entries.push_back(nameMap.entry(i));
  }
  load.output = host.output;
  for (const std::string& call : host.calls) {
    if (call.rfind("Read ", 0) == 0) {
      FUZZ_CHECK(call.size() > 4 && call.substr(call.size() - 4) == " 512");
    }
  }
  reader.Close();
  FUZZ_CHECK(host.open_handles() == 0);
  return load;
}

bool HasBlankAtAnEnd(std::string_view name) {
  return !name.empty() && (name.front() == ' ' || name.back() == ' ');
}

void CheckEntry(const MapEntry& entry) {
  const std::string& replacement = entry.replacementName;
  FUZZ_CHECK(replacement.size() >= kNameFieldSize);
  const std::size_t nul = replacement.find('\0');
  if (nul != std::string::npos) {
    FUZZ_CHECK(replacement.size() == kNameFieldSize);
    FUZZ_CHECK(replacement.find_first_not_of('\0', nul) == std::string::npos);
  }
  FUZZ_CHECK(!HasBlankAtAnEnd(std::string_view(replacement).substr(0, nul)));
  FUZZ_CHECK(entry.matchName.find('\0') == std::string::npos);
  FUZZ_CHECK(!HasBlankAtAnEnd(entry.matchName));
}

std::size_t NameBytes(const MapEntry& entry) {
  const std::size_t nul = entry.replacementName.find('\0');
  const std::size_t replacement =
      nul == std::string::npos ? entry.replacementName.size() : nul;
  return replacement + entry.matchName.size();
}

bool SameEntries(const std::vector<MapEntry>& a,
                 const std::vector<MapEntry>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].replacementName != b[i].replacementName ||
        a[i].matchName != b[i].matchName) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const Load load = LoadFrom(bytes);

  std::size_t used = 0;
  for (const MapEntry& entry : load.entries) {
    CheckEntry(entry);
    used += NameBytes(entry);
  }
  FUZZ_CHECK(used <= size);

  switch (load.outcome) {
    case Outcome::Loaded:
    case Outcome::Failed:
      FUZZ_CHECK(load.output.empty());
      break;
    case Outcome::Rejected:
      FUZZ_CHECK(load.output == "\r\n\aError in config file - aborting.\r\n");
      break;
  }

  const std::size_t ctrl_z = bytes.find('\x1A');
  if (ctrl_z != std::string::npos) {
    const Load cut = LoadFrom(bytes.substr(0, ctrl_z));
    FUZZ_CHECK(cut.outcome == load.outcome);
    FUZZ_CHECK(cut.output == load.output);
    FUZZ_CHECK(SameEntries(cut.entries, load.entries));
  }
  return 0;
}
