/*
 * Folds the many errno values into a few DOS codes through one switch that keeps no state.
 */
#include "host/posix/posix_errors.h"

#include <cerrno>

#include "doslayer/host.h"

namespace namemend {

std::uint16_t DosErrorFromErrno(int error) {
  switch (error) {
    case ENOENT:
      return dos_error::kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return dos_error::kPathNotFound;
    case EMFILE:
    case ENFILE:
      return dos_error::kTooManyOpenFiles;
    case ENOMEM:
      return dos_error::kInsufficientMemory;
    case EBADF:
      return dos_error::kInvalidHandle;
    // An errno of 0 lands here too, so the result is an error code for every input.
    default:
      return dos_error::kAccessDenied;
  }
}

}  // namespace namemend
