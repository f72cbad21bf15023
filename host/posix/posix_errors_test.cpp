/*
 * Checks the errno mapping against literal DOS numbers rather than the named constants, so a
 * changed constant shows up too.
 */
#include "host/posix/posix_errors.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace namemend {
namespace {

TEST(DosErrorFromErrnoTest, MapsHostErrorsOntoDosCodes) {
  // EIO, ENOSPC, EINVAL and 0 have no case of their own and exercise the fallback to 5.
  const struct {
    int error;
    std::uint16_t dos;
  } cases[] = {
      {ENOENT, 2},  {ENOTDIR, 3}, {ENAMETOOLONG, 3}, {ELOOP, 3},
      {EMFILE, 4},  {ENFILE, 4},  {ENOMEM, 8},       {EACCES, 5},
      {EPERM, 5},   {EROFS, 5},   {EISDIR, 5},       {ENXIO, 5},
      {ETXTBSY, 5}, {EBADF, 6},   {EIO, 5},          {ENOSPC, 5},
      {EINVAL, 5},  {0, 5},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DosErrorFromErrno(c.error), c.dos) << "errno " << c.error;
  }
}

}  // namespace
}  // namespace namemend
