/*
 * Maps a Win32 error number to a DOS one in a single switch that keeps no state; several Win32
 * codes may share one result.
 */
#include "host/win32/win32_errors.h"

#include "doslayer/dos_formats.h"
#include "host/win32/win32_api.h"

namespace namemend {

std::uint16_t DosErrorFromWin32(std::uint32_t error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
      return dos_error::kFileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_FILENAME_EXCED_RANGE:
      return dos_error::kPathNotFound;
    case ERROR_TOO_MANY_OPEN_FILES:
      return dos_error::kTooManyOpenFiles;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return dos_error::kNotEnoughMemory;
    case ERROR_INVALID_HANDLE:
      return dos_error::kInvalidHandle;
    case ERROR_INVALID_ACCESS:
      return dos_error::kInvalidAccess;
    case ERROR_NO_MORE_FILES:
      return dos_error::kNoMoreFiles;
    case ERROR_SHARING_VIOLATION:
      return dos_error::kSharingViolation;
    case ERROR_LOCK_VIOLATION:
      return dos_error::kLockViolation;
    // Zero lands here as well, so even success comes back as an error: ask for a code only after a
    // call has failed.
    default:
      return dos_error::kAccessDenied;
  }
}

}  // namespace namemend
