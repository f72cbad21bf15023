#include "host/posix/posix_cpu_mask.h"

#include <sched.h>

namespace namemend {

#ifdef __linux__
std::vector<int> AllowedCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::vector<int> cpus;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
  }
  return cpus;
}

bool AllowOnly(const std::vector<int>& cpus) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (const int cpu : cpus) CPU_SET(cpu, &set);
  return sched_setaffinity(0, sizeof set, &set) == 0;
}
#else
// Where the system gives no affinity mask, nothing can be told or set.
std::vector<int> AllowedCpus() { return {}; }
bool AllowOnly(const std::vector<int>& /*cpus*/) { return false; }
#endif

}  // namespace namemend
