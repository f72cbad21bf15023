// Times a search of a directory of 32,767 regular files and the open and
// close of every file found, through the POSIX host, against plain C loops
// making the system calls that work needs (bench/host_search_floor.c).
// Prints the median and the best of several rounds and host / floor;
// exits 1 when a run does not find and open every file.
//
// The files lie in SCRATCH/home/sysop/mail, SCRATCH being a directory made
// and removed under $TMPDIR (or /tmp). The host is given that directory
// spelled as on disk, and spelled SCRATCH\HOME\SYSOP\MAIL as the program
// hands it on after turning the scan directory into capitals; the run
// waits until the tree has settled, as a message area has, so that the
// host may remember how it resolved the directory.
//
// Usage: host_search_bench
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/host_search_floor.h"
#include "host/system_host.h"

namespace {

constexpr long kFiles = 32767;
constexpr int kRounds = 9;

// FindFirst and FindNext over "*.MSG", Open (access 2) and Close of each.
long HostOpenEach(namemend::Host& host, const std::string& directory) {
  const std::string pattern = directory + "\\*.MSG";
  std::string path = directory + "\\";
  const std::size_t stem = path.size();
  const std::uint8_t* block = host.GetTransferArea();
  long opened = 0;
  for (namemend::DosReply found = host.FindFirst(pattern.c_str(), 0);
       found.ok(); found = host.FindNext()) {
    path.resize(stem);
    path +=
        reinterpret_cast<const char*>(block + namemend::find_data::kNameOffset);
    const namemend::DosReply handle = host.Open(path.c_str(), 2);
    if (!handle.ok()) continue;
    host.Close(static_cast<std::uint16_t>(handle.value));
    ++opened;
  }
  return opened;
}

struct Timing {
  double medianMs = 0;
  double bestMs = 0;
  bool complete = true;
};

Timing Time(const std::function<long()>& run) {
  std::vector<double> ms;
  Timing timing;
  run();  // warms the caches
  for (int round = 0; round < kRounds; ++round) {
    const auto start = std::chrono::steady_clock::now();
    const long opened = run();
    const auto end = std::chrono::steady_clock::now();
    if (opened != kFiles) timing.complete = false;
    ms.push_back(
        std::chrono::duration<double, std::milli>(end - start).count());
  }
  std::sort(ms.begin(), ms.end());
  timing.medianMs = ms[ms.size() / 2];
  timing.bestMs = ms.front();
  return timing;
}

bool MakeFiles(const std::string& directory) {
  for (long k = 1; k <= kFiles; ++k) {
    const std::string path = directory + "/" + std::to_string(k) + ".MSG";
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    const bool written = write(fd, "x", 1) == 1;
    close(fd);
    if (!written) return false;
  }
  return true;
}

}  // namespace

int main() {
  const char* tmp = std::getenv("TMPDIR");
  std::string scratch = std::string(tmp != nullptr && *tmp ? tmp : "/tmp") +
                        "/namemend-search-bench-XXXXXX";
  if (mkdtemp(scratch.data()) == nullptr) return 1;
  const std::string directory = scratch + "/home/sysop/mail";
  std::error_code error;
  std::filesystem::create_directories(directory, error);
  if (error || !MakeFiles(directory)) {
    std::fprintf(stderr, "cannot make the files in %s\n", directory.c_str());
    std::filesystem::remove_all(scratch, error);
    return 1;
  }
  sleep(4);

  const auto host = namemend::MakeSystemHost({});
  const std::string capitals = scratch + "\\HOME\\SYSOP\\MAIL";
  const Timing exact = Time([&] { return HostOpenEach(*host, directory); });
  const Timing upper = Time([&] { return HostOpenEach(*host, capitals); });
  const Timing floor = Time([&] { return FloorOpenEach(directory.c_str()); });
  const Timing floor_status =
      Time([&] { return FloorOpenEachWithStatus(directory.c_str()); });
  std::filesystem::remove_all(scratch, error);

  std::printf("search and open of %ld files, %d rounds (median, best)\n",
              kFiles, kRounds);
  const auto row = [&](const char* what, const Timing& t) {
    std::printf("  %-42s %8.2f ms %8.2f ms  x%.2f x%.2f\n", what, t.medianMs,
                t.bestMs, t.medianMs / floor.medianMs,
                t.medianMs / floor_status.medianMs);
  };
  std::printf("  %-42s %11s %11s  %s\n", "", "median", "best",
              "/floor /floor+status");
  row("host, directory spelled exactly", exact);
  row("host, directory as HOME\\SYSOP\\MAIL", upper);
  row("floor: opendir/readdir/open/close", floor);
  row("floor + fstatat/fstat as the host makes", floor_status);
  const bool complete = exact.complete && upper.complete && floor.complete &&
                        floor_status.complete;
  if (!complete) std::printf("a run did not open every file\n");
  return complete ? 0 : 1;
}
