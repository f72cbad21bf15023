// Fuzzes the configuration reader and the loading of the name map: the
// input is the whole of NAMEMEND.CFG on a fake host. Every outcome (a map,
// a rejection, a failure of the run) is allowed; what must hold is:
//  - no name holds a NUL or has a blank at either end, and the field a
//    replacement is written as is its first 36 bytes, NUL-filled;
//  - the names hold no more bytes than the file gave;
//  - nothing is printed unless the file is rejected, and then exactly the
//    two rejection lines;
//  - no byte after the first 0x1A is used: the file cut there loads the
//    same way, entry for entry;
//  - the file is read in 512-byte blocks and closed again by Close;
//  - a UTF-8 byte order mark put before a file that does not open with
//    one changes nothing: the file loads the same way, entry for entry.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/run_context.h"
#include "core/run_failure.h"
#include "fuzz/fuzz_check.h"
#include "namemap/config_reader.h"
#include "namemap/name_field.h"
#include "namemap/name_map_loader.h"
#include "testing/fake_host.h"

namespace {

using namemend::ConfigReader;
using namemend::FakeHost;
using namemend::kNameFieldSize;
using namemend::NameMap;
using namemend::RunContext;
using namemend::RunFailure;

enum class Outcome { Loaded, Rejected, Failed };

// An entry as loaded, kept beyond the map's life.
struct Entry {
  std::string replacementName;
  std::string matchName;
};

struct Load {
  Outcome outcome = Outcome::Loaded;
  std::vector<Entry> entries;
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
    const namemend::MapEntry entry = nameMap.entry(i);
    load.entries.push_back(
        {std::string(entry.replacementName), std::string(entry.matchName)});
  }
  load.output = host.output;
  for (const std::string& call : host.calls) {
    if (call.rfind("Read ", 0) == 0) {
      FUZZ_CHECK(call.size() > 4 && call.substr(call.size() - 4) == " 512");
    }
  }
  reader.Close();
  FUZZ_CHECK(host.OpenHandles() == 0);
  return load;
}

bool HasBlankAtAnEnd(std::string_view name) {
  return !name.empty() && (name.front() == ' ' || name.back() == ' ');
}

void CheckEntry(const Entry& entry) {
  const std::string& replacement = entry.replacementName;
  FUZZ_CHECK(replacement.find('\0') == std::string::npos);
  FUZZ_CHECK(!HasBlankAtAnEnd(replacement));
  FUZZ_CHECK(entry.matchName.find('\0') == std::string::npos);
  FUZZ_CHECK(!HasBlankAtAnEnd(entry.matchName));
  std::string field;
  namemend::FillNameField(replacement, field);
  const std::size_t kept = std::min(replacement.size(), kNameFieldSize);
  FUZZ_CHECK(field.size() == kNameFieldSize);
  FUZZ_CHECK(field.compare(0, kept, replacement, 0, kept) == 0);
  FUZZ_CHECK(field.find_first_not_of('\0', kept) == std::string::npos);
}

bool SameEntries(const std::vector<Entry>& a, const std::vector<Entry>& b) {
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
  for (const Entry& entry : load.entries) {
    CheckEntry(entry);
    used += entry.replacementName.size() + entry.matchName.size();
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

  const std::string mark = "\xEF\xBB\xBF";
  if (bytes.rfind(mark, 0) != 0) {
    const Load marked = LoadFrom(mark + bytes);
    FUZZ_CHECK(marked.outcome == load.outcome);
    FUZZ_CHECK(marked.output == load.output);
    FUZZ_CHECK(SameEntries(marked.entries, load.entries));
  }
  return 0;
}
