// The CPUs a process may use on a Linux host: the CPUs its affinity mask
// lets it run on, and the share of CPU time a cgroup's quota allows it,
// read from the text the kernel gives in /proc and /sys.
#ifndef NAMEMEND_HOST_POSIX_CPU_ALLOWANCE_H_
#define NAMEMEND_HOST_POSIX_CPU_ALLOWANCE_H_

#include <optional>
#include <string>
#include <string_view>

namespace namemend {

// The path of the process's cgroup in the unified (v2) hierarchy, from the
// text of /proc/self/cgroup: what follows "0::" on the line that starts so
// ("/" for the root, or "/a/b"); none when no such line names a path from
// the root that stays under it.
std::optional<std::string> UnifiedCgroupOf(std::string_view procSelfCgroup);

// The CPUs a cgroup's cpu.max allows ("QUOTA PERIOD", in microseconds): the
// quota over the period, rounded up; 0 for no limit ("max") and for text
// that is not two such numbers greater than 0.
unsigned CpusOfQuota(std::string_view cpuMax);

// The CPUs a process may use: the count of its affinity mask, or fewer
// where a quota allows fewer. 0 stands for what is not known, and is given
// when neither is.
unsigned UsableCpusOf(unsigned affinity, unsigned quota);

// The CPUs this process may use now, as UsableCpusOf gives them from its
// affinity mask (the CPUs online where the mask cannot be had) and the
// fewest any quota allows of its cgroup and every cgroup above it, under
// /sys/fs/cgroup; 0 when nothing can be told.
unsigned UsableCpus();

}  // namespace namemend

#endif  // NAMEMEND_HOST_POSIX_CPU_ALLOWANCE_H_
