/*
 * Forks a child that tries for the lock and reports y or n through one pipe; the constructor waits
 * for that byte, so held_ is settled when it returns. The child then blocks on the second pipe
 * until the destructor writes to it, and waitpid makes sure the child is gone before the
 * destructor ends.
 */
#include "host/posix/posix_lock_holder.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace namemend {

LockHolder::LockHolder(const std::string& path) {
  int ready[2];
  if (pipe(ready) != 0) return;
  if (pipe(release_) != 0) {
    close(ready[0]);
    close(ready[1]);
    return;
  }
  pid_ = fork();
  if (pid_ == 0) {
    const int fd = open(path.c_str(), O_RDWR);
    struct flock region {};
    region.l_type = F_WRLCK;
    region.l_whence = SEEK_SET;
    region.l_len = 36;
    const char held = fd >= 0 && fcntl(fd, F_SETLK, &region) == 0 ? 'y' : 'n';
    (void)!write(ready[1], &held, 1);
    char byte;
    (void)!read(release_[0], &byte, 1);
    _exit(0);
  }
  char held = 'n';
  if (pid_ > 0) (void)!read(ready[0], &held, 1);
  held_ = held == 'y';
  close(ready[0]);
  close(ready[1]);
}

LockHolder::~LockHolder() {
  if (pid_ > 0) {
    (void)!write(release_[1], "x", 1);
    waitpid(pid_, nullptr, 0);
  }
  if (release_[0] >= 0) close(release_[0]);
  if (release_[1] >= 0) close(release_[1]);
}

}  // namespace namemend
