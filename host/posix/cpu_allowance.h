// The CPUs a process may use on a Linux host: the CPUs its affinity mask
// lets it run on, and the share of CPU time a cgroup's quota allows it,
// read from the text the kernel gives in /proc and /sys.
#ifndef NAMEMEND_HOST_POSIX_CPU_ALLOWANCE_H_
#define NAMEMEND_HOST_POSIX_CPU_ALLOWANCE_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// The cpu.max files that bound a process of the cgroup of that path (as
// UnifiedCgroupOf gives it): its own and those of every cgroup above it,
// up to the root, under /sys/fs/cgroup.
std::vector<std::string> QuotaFilesOf(std::string_view cgroup);

// The smaller of two CPU counts, where 0 means not known: the known one
// when only one is known, 0 when neither is.
unsigned FewerCpus(unsigned a, unsigned b);

// The CPUs this process may use now: the fewest of those its affinity mask
// allows (the CPUs online where the mask cannot be read) and those each
// quota file of its cgroup (QuotaFilesOf) allows; 0 when nothing can be
// told.
unsigned UsableCpus();

}  // namespace namemend

#endif  // NAMEMEND_HOST_POSIX_CPU_ALLOWANCE_H_
