// For tests of what depends on the CPUs a process may use: the CPUs this
// process may run on, and confining it to some of them, as taskset does.
#ifndef NAMEMEND_HOST_POSIX_POSIX_CPU_MASK_H_
#define NAMEMEND_HOST_POSIX_POSIX_CPU_MASK_H_

#include <vector>

namespace namemend {

// The CPUs this process may run on now, in order; empty when the system
// cannot tell (on Linux it can).
std::vector<int> AllowedCpus();

// Lets this process run only on these CPUs. Returns true iff it may.
bool AllowOnly(const std::vector<int>& cpus);

}  // namespace namemend

#endif  // NAMEMEND_HOST_POSIX_POSIX_CPU_MASK_H_
