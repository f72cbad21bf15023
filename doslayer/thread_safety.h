// Lock rules that Clang checks at compile time (-Wthread-safety): a member
// is GUARDED_BY the mutex that must be held to touch it, and a function
// that REQUIRES one says so. For other compilers the marks are empty.
//
// Mutex and SharedMutex are the standard ones, marked as capabilities so
// that the rules can name them; MutexLock, ReaderLock and WriterLock hold
// one for a scope.
#ifndef NAMEMEND_DOSLAYER_THREAD_SAFETY_H_
#define NAMEMEND_DOSLAYER_THREAD_SAFETY_H_

#include <mutex>
#include <shared_mutex>

#if defined(__clang__)
#define NAMEMEND_THREAD_ATTRIBUTE(x) __attribute__((x))
#else
#define NAMEMEND_THREAD_ATTRIBUTE(x)
#endif

#define CAPABILITY(x) NAMEMEND_THREAD_ATTRIBUTE(capability(x))
#define SCOPED_CAPABILITY NAMEMEND_THREAD_ATTRIBUTE(scoped_lockable)
#define GUARDED_BY(x) NAMEMEND_THREAD_ATTRIBUTE(guarded_by(x))
#define PT_GUARDED_BY(x) NAMEMEND_THREAD_ATTRIBUTE(pt_guarded_by(x))
#define REQUIRES(...) \
  NAMEMEND_THREAD_ATTRIBUTE(requires_capability(__VA_ARGS__))
#define REQUIRES_SHARED(...) \
  NAMEMEND_THREAD_ATTRIBUTE(requires_shared_capability(__VA_ARGS__))
#define EXCLUDES(...) NAMEMEND_THREAD_ATTRIBUTE(locks_excluded(__VA_ARGS__))
#define ACQUIRE(...) NAMEMEND_THREAD_ATTRIBUTE(acquire_capability(__VA_ARGS__))
#define ACQUIRE_SHARED(...) \
  NAMEMEND_THREAD_ATTRIBUTE(acquire_shared_capability(__VA_ARGS__))
#define RELEASE(...) NAMEMEND_THREAD_ATTRIBUTE(release_capability(__VA_ARGS__))
#define RELEASE_SHARED(...) \
  NAMEMEND_THREAD_ATTRIBUTE(release_shared_capability(__VA_ARGS__))
#define RELEASE_GENERIC(...) \
  NAMEMEND_THREAD_ATTRIBUTE(release_generic_capability(__VA_ARGS__))
#define RETURN_CAPABILITY(x) NAMEMEND_THREAD_ATTRIBUTE(lock_returned(x))
#define NO_THREAD_SAFETY_ANALYSIS \
  NAMEMEND_THREAD_ATTRIBUTE(no_thread_safety_analysis)

namespace namemend {

// A std::mutex that the lock rules can name.
class CAPABILITY("mutex") Mutex {
 public:
  void lock() ACQUIRE() { mutex_.lock(); }
  void unlock() RELEASE() { mutex_.unlock(); }
  bool try_lock() NAMEMEND_THREAD_ATTRIBUTE(try_acquire_capability(true)) {
    return mutex_.try_lock();
  }

  // The mutex itself, for a condition variable; hold it as the rules say.
  std::mutex& Native() { return mutex_; }

 private:
  std::mutex mutex_;
};

// A std::shared_mutex that the lock rules can name.
class CAPABILITY("shared mutex") SharedMutex {
 public:
  void lock() ACQUIRE() { mutex_.lock(); }
  void unlock() RELEASE() { mutex_.unlock(); }
  void lock_shared() ACQUIRE_SHARED() { mutex_.lock_shared(); }
  void unlock_shared() RELEASE_SHARED() { mutex_.unlock_shared(); }

 private:
  std::shared_mutex mutex_;
};

// Holds a mutex alone from its making to its end (MutexLock for a Mutex,
// WriterLock for a SharedMutex).
template <typename Capability>
class SCOPED_CAPABILITY ExclusiveLock {
 public:
  explicit ExclusiveLock(Capability& mutex) ACQUIRE(mutex) : mutex_(mutex) {
    mutex_.lock();
  }
  ~ExclusiveLock() RELEASE() { mutex_.unlock(); }
  ExclusiveLock(const ExclusiveLock&) = delete;
  ExclusiveLock& operator=(const ExclusiveLock&) = delete;

 private:
  Capability& mutex_;
};
using MutexLock = ExclusiveLock<Mutex>;
using WriterLock = ExclusiveLock<SharedMutex>;

// Holds a SharedMutex shared (with other readers) for its life.
class SCOPED_CAPABILITY ReaderLock {
 public:
  explicit ReaderLock(SharedMutex& mutex) ACQUIRE_SHARED(mutex)
      : mutex_(mutex) {
    mutex_.lock_shared();
  }
  ~ReaderLock() RELEASE() { mutex_.unlock_shared(); }
  ReaderLock(const ReaderLock&) = delete;
  ReaderLock& operator=(const ReaderLock&) = delete;

 private:
  SharedMutex& mutex_;
};

}  // namespace namemend

#endif  // NAMEMEND_DOSLAYER_THREAD_SAFETY_H_
