// For tests: a lock that another process holds on a file's name field, as a
// mail program would take it. A child process holds a plain POSIX record
// lock on bytes 0 to 35 until the LockHolder is destroyed.
#ifndef NAMEMEND_HOST_POSIX_POSIX_LOCK_HOLDER_H_
#define NAMEMEND_HOST_POSIX_POSIX_LOCK_HOLDER_H_

#include <sys/types.h>

#include <string>

namespace namemend {

class LockHolder {
 public:
  explicit LockHolder(const std::string& path);
  ~LockHolder();
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

  // True once the child holds the lock.
  bool held() const { return held_; }

 private:
  int release_[2] = {-1, -1};
  pid_t pid_ = -1;
  bool held_ = false;
};

}  // namespace namemend

#endif  // NAMEMEND_HOST_POSIX_POSIX_LOCK_HOLDER_H_
