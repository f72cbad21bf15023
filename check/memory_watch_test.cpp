/*
 * Exercises the watch by calling the installed new-handler directly, so a failure is counted
 * without the process running out of memory.
 */
#include "check/memory_watch.h"

#include <gtest/gtest.h>

#include <new>
#include <thread>

namespace namemend {
namespace {

// What operator new does when the system gives it no memory: it calls the
// handler, which raises.
void FailAnAllocation() {
  const std::new_handler handler = std::get_new_handler();
  ASSERT_NE(handler, nullptr);
  EXPECT_THROW(handler(), std::bad_alloc);
}

TEST(MemoryWatch, QuietWhileMemoryLasts) {
  const MemoryWatch watch;
  const auto bytes = std::make_unique<char[]>(4096);
  EXPECT_FALSE(watch.RanShort());
}

TEST(MemoryWatch, SeesAFailureThatWasCaught) {
  const MemoryWatch watch;
  FailAnAllocation();
  EXPECT_TRUE(watch.RanShort());
}

TEST(MemoryWatch, SeesAFailureOnAnotherThread) {
  const MemoryWatch watch;
  // The join orders the thread's count before the read in RanShort, which relaxed atomics alone
  // would not.
  std::thread(FailAnAllocation).join();
  EXPECT_TRUE(watch.RanShort());
}

TEST(MemoryWatch, ALaterWatchStartsQuietAndTheHandlerIsPutBack) {
  const std::new_handler before = std::get_new_handler();
  {
    const MemoryWatch first;
    FailAnAllocation();
  }
  EXPECT_EQ(std::get_new_handler(), before);
  // The process-wide count keeps the failure first saw; second takes that count as its start, so
  // the two compare equal.
  const MemoryWatch second;
  EXPECT_FALSE(second.RanShort());
}

}  // namespace
}  // namespace namemend
