// Tells whether an allocation failed while a piece of work ran, even one
// the work caught and got past (a run short of memory ends in trouble; a
// worker leaves its file to another). A check that met one cannot tell
// what a run with enough memory would do.
//
// Threads: the failed allocations of every thread are counted in one
// atomic count, and no lock is held; any thread may ask a watch.
#ifndef NAMEMEND_CHECK_MEMORY_WATCH_H_
#define NAMEMEND_CHECK_MEMORY_WATCH_H_

#include <cstdint>
#include <new>

namespace namemend {

class MemoryWatch {
 public:
  // From now until it ends, an allocation that fails anywhere in the
  // process is counted before it raises std::bad_alloc.
  MemoryWatch();
  ~MemoryWatch();  // puts back the handler it found
  MemoryWatch(const MemoryWatch&) = delete;
  MemoryWatch& operator=(const MemoryWatch&) = delete;

  // Returns true iff an allocation failed since the watch began.
  bool RanShort() const;

 private:
  std::new_handler before_;
  std::uint64_t startFailures_;
};

}  // namespace namemend

#endif  // NAMEMEND_CHECK_MEMORY_WATCH_H_
