// A scratch directory that can also hold the entries only a POSIX host has:
// FIFOs and sockets.
#ifndef NAMEMEND_HOST_POSIX_POSIX_SCRATCH_TREE_H_
#define NAMEMEND_HOST_POSIX_POSIX_SCRATCH_TREE_H_

#include <string>

#include "testing/scratch_directory.h"

namespace namemend {

class PosixScratchTree : public ScratchDirectory {
 public:
  // Each makes the entry at the relative path (its directory must exist)
  // and throws std::runtime_error when the host refuses.
  void Fifo(const std::string& relative) const;
  void Socket(const std::string& relative) const;
};

}  // namespace namemend

#endif  // NAMEMEND_HOST_POSIX_POSIX_SCRATCH_TREE_H_
