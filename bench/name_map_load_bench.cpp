// Times the loading of NAMEMEND.CFG into the name map, and the lookups in
// the loaded map; bench/map_load_bench.sh puts the numbers beside the
// floor's (bench/map_load_floor.c) and adds the peak memory of a run.
//
// Usage:
//   name_map_load_bench
//     for maps of 10, 1,000, 100,000 and 1,000,000 entries: the load from
//     a real file through the system host, from memory through the fake
//     host, and the lookup of every match name; best and median of several
//     rounds. Exits 1 when a load or a lookup loses entries.
//   name_map_load_bench --write ENTRIES FILE
//     writes the benchmark's NAMEMEND.CFG of ENTRIES entries to FILE.
//   name_map_load_bench --time DIRECTORY ROUNDS
//     loads DIRECTORY/NAMEMEND.CFG through the system host ROUNDS times and
//     prints the best and the median time of one load.
//   name_map_load_bench --dump DIRECTORY
//     loads DIRECTORY/NAMEMEND.CFG once and prints every entry and the
//     outcome in the form of the floor's --dump.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <new>
#include <optional>
#include <string>
#include <string_view>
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

constexpr int kSizes[] = {10, 1000, 100000, 1000000};

// One line per entry with CR LF ends; every tenth entry is quoted and
// holds a comma, the others have blanks to trim around both names.
std::string MakeConfig(int entries) {
  std::string bytes;
  for (int k = 0; k < entries; ++k) {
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
  double bestMs = 0;
  double medianMs = 0;
};

// Times round, rounds times; setup runs before each round, untimed.
Timing Time(
    int rounds, const std::function<void()>& round,
    const std::function<void()>& setup = [] {}) {
  std::vector<double> ms;
  for (int r = 0; r < rounds; ++r) {
    setup();
    const auto start = std::chrono::steady_clock::now();
    round();
    const auto stop = std::chrono::steady_clock::now();
    ms.push_back(
        std::chrono::duration<double, std::milli>(stop - start).count());
  }
  std::sort(ms.begin(), ms.end());
  return {ms.front(), ms[ms.size() / 2]};
}

enum class Outcome { Loaded, Rejected, Trouble };

// Loads NAMEMEND.CFG through host into nameMap.
Outcome Load(Host& host, NameMap& nameMap) {
  RunContext context(host);
  ConfigReader reader(host);
  try {
    return LoadNameMap(context, reader, nameMap) ? Outcome::Loaded
                                                 : Outcome::Rejected;
  } catch (const RunFailure&) {
  } catch (const std::bad_alloc&) {
  }
  return Outcome::Trouble;
}

// The rounds for a map of so many entries: fewer for the large ones.
int RoundsFor(int entries) { return entries >= 1000000 ? 5 : 9; }

bool RunAllSizes() {
  bool ok = true;
  std::printf("%9s %10s %16s %16s %16s\n", "entries", "bytes", "file load ms",
              "memory load ms", "lookups ms");
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / "namemend_name_map_bench";
  const std::filesystem::path home = std::filesystem::current_path();
  for (const int entries : kSizes) {
    const std::string config = MakeConfig(entries);
    const int rounds = RoundsFor(entries);
    std::optional<NameMap> kept;

    // From a real file in a directory of its own, through the system host.
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "NAMEMEND.CFG", std::ios::binary) << config;
    std::filesystem::current_path(dir);
    const auto host = namemend::MakeSystemHost({});
    const Timing file = Time(
        rounds,
        [&] {
          ok = Load(*host, kept.emplace()) == Outcome::Loaded &&
               kept->entryCount() == static_cast<std::size_t>(entries) && ok;
        },
        [&] { kept.reset(); });
    std::filesystem::current_path(home);
    std::filesystem::remove_all(dir);

    // From memory, through the fake host (its call log included).
    std::optional<FakeHost> fake;
    const Timing memory = Time(
        rounds,
        [&] {
          ok = Load(*fake, kept.emplace()) == Outcome::Loaded &&
               kept->entryCount() == static_cast<std::size_t>(entries) && ok;
        },
        [&] {
          kept.reset();
          fake.emplace().AddFile("NAMEMEND.CFG", config);
        });

    // Every match name looked up in the loaded map.
    std::vector<std::string> names;
    for (std::size_t i = 0; i < kept->entryCount(); ++i) {
      names.emplace_back(kept->entry(i).matchName);
    }
    std::size_t found = 0;
    const Timing lookups = Time(rounds, [&] {
      found = 0;
      for (const std::string& name : names) found += kept->Matches(name).size();
    });
    ok = ok && found == names.size();

    std::printf("%9d %10zu %7.2f /%7.2f %7.2f /%7.2f %7.2f /%7.2f\n", entries,
                config.size(), file.bestMs, file.medianMs, memory.bestMs,
                memory.medianMs, lookups.bestMs, lookups.medianMs);
  }
  std::printf("(best / median of %d rounds, 5 for 1,000,000 entries)\n",
              RoundsFor(0));
  if (!ok) std::printf("FAILED: a load or a lookup lost entries\n");
  return ok;
}

// The bytes of a name as the floor's --dump prints them.
void PrintName(std::string_view name) {
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte >= 0x7F || c == '\\') {
      std::printf("\\x%02X", byte);
    } else {
      std::putchar(c);
    }
  }
}

// Through the fake host, so that a rejection prints nothing to the dump.
int Dump(const char* directory) {
  std::ifstream file(std::filesystem::path(directory) / "NAMEMEND.CFG",
                     std::ios::binary);
  const std::string config((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
  FakeHost host;
  host.AddFile("NAMEMEND.CFG", config);
  NameMap nameMap;
  const Outcome outcome = Load(host, nameMap);
  for (std::size_t i = 0; i < nameMap.entryCount(); ++i) {
    PrintName(nameMap.entry(i).replacementName);
    std::putchar('\t');
    PrintName(nameMap.entry(i).matchName);
    std::putchar('\n');
  }
  const char* const names[] = {"loaded", "rejected", "trouble"};
  std::printf("%s %zu\n", names[static_cast<int>(outcome)],
              nameMap.entryCount());
  return 0;
}

int TimeLoads(const char* directory, int rounds) {
  std::filesystem::current_path(directory);
  const auto host = namemend::MakeSystemHost({});
  std::optional<NameMap> kept;
  bool loaded = true;
  const Timing timing = Time(
      rounds,
      [&] {
        loaded = Load(*host, kept.emplace()) == Outcome::Loaded && loaded;
      },
      [&] { kept.reset(); });
  std::printf("load ms: best %.4f median %.4f\n", timing.bestMs,
              timing.medianMs);
  return loaded ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.empty()) return RunAllSizes() ? 0 : 1;
  if (args.size() == 3 && args[0] == "--write") {
    std::ofstream(argv[3], std::ios::binary) << MakeConfig(std::atoi(argv[2]));
    return 0;
  }
  if (args.size() == 3 && args[0] == "--time" && std::atoi(argv[3]) > 0) {
    return TimeLoads(argv[2], std::atoi(argv[3]));
  }
  if (args.size() == 2 && args[0] == "--dump") return Dump(argv[2]);
  std::fprintf(stderr,
               "usage: %s [--write ENTRIES FILE | --time DIRECTORY ROUNDS | "
               "--dump DIRECTORY]\n",
               argv[0]);
  return 2;
}
