#include "check/memory_watch.h"

#include <atomic>

namespace namemend {
namespace {

std::atomic<std::uint64_t> failures{0};

// Called by operator new when the system gives no memory: the failure is
// counted, then raised as it would be with no handler.
void CountFailure() {
  failures.fetch_add(1, std::memory_order_relaxed);
  throw std::bad_alloc();
}

}  // namespace

MemoryWatch::MemoryWatch()
    : before_(std::set_new_handler(CountFailure)),
      startFailures_(failures.load(std::memory_order_relaxed)) {}

MemoryWatch::~MemoryWatch() { std::set_new_handler(before_); }

bool MemoryWatch::RanShort() const {
  return failures.load(std::memory_order_relaxed) != startFailures_;
}

}  // namespace namemend
