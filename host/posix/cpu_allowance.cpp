#include "host/posix/cpu_allowance.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <vector>

namespace namemend {
namespace {

// Where the unified hierarchy is mounted.
constexpr std::string_view kCgroupRoot = "/sys/fs/cgroup";
// More than any of the files read here holds.
constexpr std::size_t kMostRead = std::size_t{64} * 1024;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Returns the next word of text from at, skipping the blanks before it, and
// moves at past it; empty at the end.
std::string_view NextWord(std::string_view text, std::size_t& at) {
  while (at < text.size() && IsBlank(text[at])) ++at;
  const std::size_t start = at;
  while (at < text.size() && !IsBlank(text[at])) ++at;
  return text.substr(start, at - start);
}

// The value of word as a decimal number, when it is one above 0 that fits
// in 64 bits; 0 otherwise.
std::uint64_t PositiveNumber(std::string_view word) {
  if (word.empty()) return 0;
  std::uint64_t value = 0;
  for (const char c : word) {
    if (c < '0' || c > '9') return 0;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) return 0;
    value = value * 10 + digit;
  }
  return value;
}

// The whole of a small file, or nothing when it cannot be read.
std::optional<std::string> ReadSmallFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buffer[4096];
  while (text.size() < kMostRead) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      close(fd);
      return std::nullopt;
    }
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  close(fd);
  return text;
}

// The CPUs of this process's affinity mask; 0 when it cannot be had.
unsigned AffinityCpus() {
#ifdef __linux__
  // A mask as large as it takes: systems with more CPUs than cpu_set_t
  // holds refuse a smaller one with EINVAL.
  for (int cpus = CPU_SETSIZE; cpus <= (1 << 20); cpus *= 2) {
    cpu_set_t* set = CPU_ALLOC(static_cast<std::size_t>(cpus));
    if (set == nullptr) return 0;
    const std::size_t size = CPU_ALLOC_SIZE(static_cast<std::size_t>(cpus));
    CPU_ZERO_S(size, set);
    const int got = sched_getaffinity(0, size, set);
    const int count = got == 0 ? CPU_COUNT_S(size, set) : 0;
    const int error = errno;
    CPU_FREE(set);
    if (got == 0) return static_cast<unsigned>(count);
    if (error != EINVAL) return 0;
  }
#endif
  return 0;
}

}  // namespace

std::vector<std::string> QuotaFilesOf(std::string_view cgroup) {
  std::vector<std::string> files;
  std::string at(cgroup);
  while (true) {
    files.push_back(std::string(kCgroupRoot)
                        .append(at == "/" ? "" : at)
                        .append("/cpu.max"));
    if (at == "/") return files;
    const std::size_t slash = at.rfind('/');
    at.resize(slash == 0 ? 1 : slash);
  }
}

std::optional<std::string> UnifiedCgroupOf(std::string_view procSelfCgroup) {
  std::size_t start = 0;
  while (start < procSelfCgroup.size()) {
    std::size_t end = procSelfCgroup.find('\n', start);
    if (end == std::string_view::npos) end = procSelfCgroup.size();
    const std::string_view line = procSelfCgroup.substr(start, end - start);
    start = end + 1;
    if (!line.starts_with("0::")) continue;
    std::string path(line.substr(3));
    // A path from the root, none of whose parts leads up out of it (as the
    // cgroup of a process outside this namespace's root reads).
    if (!path.starts_with('/')) return std::nullopt;
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    if (path.find("//") != std::string::npos) return std::nullopt;
    const std::string closed = path + "/";
    if (closed.find("/../") != std::string::npos ||
        closed.find("/./") != std::string::npos) {
      return std::nullopt;
    }
    return path;
  }
  return std::nullopt;
}

unsigned CpusOfQuota(std::string_view cpuMax) {
  std::size_t at = 0;
  const std::string_view quotaWord = NextWord(cpuMax, at);
  const std::string_view periodWord = NextWord(cpuMax, at);
  if (!NextWord(cpuMax, at).empty()) return 0;
  const std::uint64_t quota = PositiveNumber(quotaWord);
  const std::uint64_t period = PositiveNumber(periodWord);
  if (quota == 0 || period == 0) return 0;
  const std::uint64_t cpus = quota / period + (quota % period != 0 ? 1 : 0);
  return static_cast<unsigned>(std::min<std::uint64_t>(cpus, UINT_MAX));
}

unsigned FewerCpus(unsigned a, unsigned b) {
  if (a == 0) return b;
  if (b == 0) return a;
  return std::min(a, b);
}

unsigned UsableCpus() {
  unsigned affinity = AffinityCpus();
  if (affinity == 0) {
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    affinity =
        online > 0 ? static_cast<unsigned>(std::min<long>(online, INT_MAX)) : 0;
  }
  const std::optional<std::string> cgroups = ReadSmallFile("/proc/self/cgroup");
  const std::optional<std::string> cgroup =
      cgroups ? UnifiedCgroupOf(*cgroups) : std::nullopt;
  if (!cgroup) return affinity;
  unsigned usable = affinity;
  for (const std::string& file : QuotaFilesOf(*cgroup)) {
    if (const std::optional<std::string> text = ReadSmallFile(file)) {
      usable = FewerCpus(usable, CpusOfQuota(*text));
    }
  }
  return usable;
}

}  // namespace namemend
