// Times the loading of a NAMEMEND.CFG of 100,000 entries into the name map,
// from a real file through the system host and from memory through the
// fake host, and the lookup of every match name in the loaded map. Prints
// the best and the median of several rounds; exits 1 when a load does not
// give every entry.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/run_context.h"
#include "core/run_failure.h"
#include "host/system_host.h"
#include "namemap/config_reader.h"
#include "namemap/name_map_loader.h"
#include "testing/fake_host.h"

namespace {

using namemend::ConfigReader;
using namemend::FakeHost;
using namemend::Host;
using namemend::LoadNameMap;
using namemend::NameMap;
using namemend::RunContext;
using namemend::RunFailure;

constexpr int kEntries = 100000;
constexpr int kRounds = 7;

// One line per entry with CR LF ends; every tenth entry is quoted and
// holds a comma.
std::string MakeConfig() {
  std::string bytes;
  for (int k = 0; k < kEntries; ++k) {
    const std::string n = std::to_string(k);
    if (k % 10 == 0) {
      bytes.append("\"Sysop, Number ").append(n).append(" = OLD, NAME ");
      bytes.append(n).append("\"\r\n");
    } else {
      bytes.append("  Replacement Name ").append(n).append("  =  MATCH NAME ");
      bytes.append(n).append("\r\n");
    }
  }
  return bytes;
}

struct Timing {
  double best_ms = 0;
  double median_ms = 0;
};

Timing Time(const std::function<void()>& round) {
  std::vector<double> ms;
  for (int r = 0; r < kRounds; ++r) {
    const auto start = std::chrono::steady_clock::now();
    round();
    const auto stop = std::chrono::steady_clock::now();
    ms.push_back(
        std::chrono::duration<double, std::milli>(stop - start).count());
  }
  std::sort(ms.begin(), ms.end());
  return {ms.front(), ms[ms.size() / 2]};
}

// Loads NAMEMEND.CFG through host; true when every entry arrived. The map
// goes to keep when one is given.
bool LoadAll(Host& host, NameMap* keep = nullptr) {
  RunContext context(host);
  ConfigReader reader(host);
  NameMap nameMap;
  try {
    if (!LoadNameMap(context, reader, nameMap)) return false;
  } catch (const RunFailure&) {
    return false;
  }
  if (nameMap.entryCount() != kEntries) return false;
  if (keep != nullptr) *keep = std::move(nameMap);
  return true;
}

}  // namespace

int main() {
  const std::string config = MakeConfig();
  bool ok = true;

  // From a real file in a directory of its own, through the system host.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / "namemend_name_map_bench";
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "NAMEMEND.CFG", std::ios::binary) << config;
  const std::filesystem::path home = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  const bool file_loads = LoadAll(*namemend::MakeSystemHost({}));
  Timing file;
  if (file_loads) {
    file = Time([&] {
      const auto host = namemend::MakeSystemHost({});
      ok = LoadAll(*host) && ok;
    });
  }
  std::filesystem::current_path(home);
  std::filesystem::remove_all(dir);

  // From memory, through the fake host (its call log included).
  const Timing memory = Time([&] {
    FakeHost host;
    host.AddFile("NAMEMEND.CFG", config);
    ok = LoadAll(host) && ok;
  });

  // Every match name looked up in the loaded map.
  FakeHost host;
  host.AddFile("NAMEMEND.CFG", config);
  NameMap loaded;
  ok = LoadAll(host, &loaded) && ok;
  std::vector<std::string> names;
  for (std::size_t i = 0; i < loaded.entryCount(); ++i) {
    names.emplace_back(loaded.entry(i).matchName);
  }
  std::size_t found = 0;
  const Timing lookups = Time([&] {
    found = 0;
    for (const std::string& name : names) {
      found += loaded.Matches(name).size();
    }
  });
  ok = ok && file_loads && found == names.size();

  std::printf("NAMEMEND.CFG of %d entries, %zu bytes\n", kEntries,
              config.size());
  if (file_loads) {
    std::printf("load from file (system host): best %.1f ms, median %.1f ms\n",
                file.best_ms, file.median_ms);
  } else {
    std::printf("load from file (system host): FAILED to load the file\n");
  }
  std::printf("load from memory (fake host): best %.1f ms, median %.1f ms\n",
              memory.best_ms, memory.median_ms);
  std::printf("%zu lookups in the loaded map: best %.1f ms, median %.1f ms\n",
              names.size(), lookups.best_ms, lookups.median_ms);
  if (!ok) std::printf("FAILED: a load or a lookup lost entries\n");
  return ok ? 0 : 1;
}
