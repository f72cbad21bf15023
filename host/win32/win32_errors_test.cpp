/*
 * Checks the mapping of Win32 error codes to DOS codes against a table of pairs.
 */
#include "host/win32/win32_errors.h"

#include <gtest/gtest.h>

#include "host/win32/win32_api.h"

namespace namemend {
namespace {

// The expected codes are written as plain numbers rather than by the names in dos_error, so a
// changed constant fails the test too. The last rows cover the default case, zero included.
TEST(DosErrorFromWin32Test, KeepsTheSharedNumbersAndMapsTheRestOntoFive) {
  const struct {
    std::uint32_t error;
    std::uint16_t dos;
  } cases[] = {
      {ERROR_FILE_NOT_FOUND, 2},
      {ERROR_PATH_NOT_FOUND, 3},
      {ERROR_FILENAME_EXCED_RANGE, 3},
      {ERROR_TOO_MANY_OPEN_FILES, 4},
      {ERROR_NOT_ENOUGH_MEMORY, 8},
      {ERROR_OUTOFMEMORY, 8},
      {ERROR_ACCESS_DENIED, 5},
      {ERROR_INVALID_HANDLE, 6},
      {ERROR_INVALID_ACCESS, 12},
      {ERROR_NO_MORE_FILES, 18},
      {ERROR_SHARING_VIOLATION, 32},
      {ERROR_LOCK_VIOLATION, 33},
      // Codes of DOS's own range that mean something else here.
      {ERROR_INVALID_DRIVE, 5},
      {ERROR_WRITE_PROTECT, 5},
      {ERROR_HANDLE_EOF, 5},
      {ERROR_INVALID_PARAMETER, 5},
      {ERROR_INVALID_NAME, 5},
      {ERROR_BAD_NETPATH, 5},
      {ERROR_DISK_FULL, 5},
      {ERROR_FILE_EXISTS, 5},
      {0, 5},
  };
  // EXPECT lets the remaining rows run after a failure, and the message tells which code failed.
  for (const auto& c : cases) {
    EXPECT_EQ(DosErrorFromWin32(c.error), c.dos) << "error " << c.error;
  }
}

}  // namespace
}  // namespace namemend
