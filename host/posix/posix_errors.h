// The DOS error code that stands for a POSIX errno value.
#ifndef NAMEMEND_HOST_POSIX_POSIX_ERRORS_H_
#define NAMEMEND_HOST_POSIX_POSIX_ERRORS_H_

#include <cstdint>

namespace namemend {

// ENOENT 2; ENOTDIR, ENAMETOOLONG, ELOOP 3; EMFILE, ENFILE 4; EBADF 6; ENOMEM
// 8; everything else (EACCES, EPERM, EROFS, EISDIR, ENXIO, ...) 5.
std::uint16_t DosErrorFromErrno(int error);

}  // namespace namemend

#endif  // NAMEMEND_HOST_POSIX_POSIX_ERRORS_H_
