// Tells whether memory ran out while a piece of work ran, even where the
// work caught the failure and went on (a run that meets a want of memory
// ends in trouble, a worker leaves its file to another): a check that met
// one cannot say what a run with room would do.
//
// Threads: every thread's failed allocations are counted in one atomic
// count; a watch may be asked from any thread.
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
