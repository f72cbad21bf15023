// The DOS error code that stands for a Win32 error code.
#ifndef NAMEMEND_HOST_WIN32_WIN32_ERRORS_H_
#define NAMEMEND_HOST_WIN32_WIN32_ERRORS_H_

#include <cstdint>

namespace namemend {

// The codes DOS shares with Win32 keep their number (2, 3, 4, 5, 6, 8, 12, 18,
// 32, 33); a name too long for the system (206) is a path that is not
// there, 3; everything else is 5.
std::uint16_t DosErrorFromWin32(std::uint32_t error);

}  // namespace namemend

#endif  // NAMEMEND_HOST_WIN32_WIN32_ERRORS_H_
