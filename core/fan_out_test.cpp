#include "core/fan_out.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "doslayer/thread_safety.h"

namespace namemend {
namespace {

// Which thread each index was called on, and in what order, as seen by
// the calls themselves.
class Calls {
 public:
  explicit Calls(std::size_t count) : threads_(count) {}

  void Note(std::size_t index) EXCLUDES(mutex_) {
    const MutexLock lock(mutex_);
    threads_[index].push_back(std::this_thread::get_id());
    order_.push_back(index);
  }

  std::vector<std::vector<std::thread::id>> Threads() EXCLUDES(mutex_) {
    const MutexLock lock(mutex_);
    return threads_;
  }

  std::vector<std::size_t> Order() EXCLUDES(mutex_) {
    const MutexLock lock(mutex_);
    return order_;
  }

 private:
  Mutex mutex_;
  std::vector<std::vector<std::thread::id>> threads_ GUARDED_BY(mutex_);
  std::vector<std::size_t> order_ GUARDED_BY(mutex_);
};

// A thread start that starts most threads and then fails as the system
// does when it has no more threads, or no memory, to give.
ThreadStart StartingAtMost(std::size_t most, bool forWantOfMemory) {
  return [most, forWantOfMemory,
          started = std::size_t{0}](std::function<void()> run) mutable {
    if (started == most) {
      if (forWantOfMemory) throw std::bad_alloc();
      throw std::system_error(
          std::make_error_code(std::errc::resource_unavailable_try_again));
    }
    ++started;
    return std::jthread(std::move(run));
  };
}

struct FailingStart {
  const char* name;
  std::size_t starts;
  bool forWantOfMemory;
};

class FanOutStartTest : public ::testing::TestWithParam<FailingStart> {};

// Every index is called once; those with no thread of their own run on the
// calling thread, after index 0 and in order.
TEST_P(FanOutStartTest, CallsWithoutAThreadRunOnTheCallersInOrder) {
  const FailingStart failing = GetParam();
  constexpr std::size_t kCount = 5;
  Calls calls(kCount);
  FanOut(
      kCount, [&](std::size_t index) { calls.Note(index); },
      StartingAtMost(failing.starts, failing.forWantOfMemory));
  const std::thread::id caller = std::this_thread::get_id();
  const auto threads = calls.Threads();
  for (std::size_t index = 0; index < kCount; ++index) {
    ASSERT_EQ(threads[index].size(), 1U) << index;
    const bool onCaller = index == 0 || index > failing.starts;
    EXPECT_EQ(threads[index][0] == caller, onCaller) << index;
  }
  // The caller's own calls, in the order it made them.
  std::vector<std::size_t> callersOrder;
  for (const std::size_t index : calls.Order()) {
    if (threads[index][0] == caller) callersOrder.push_back(index);
  }
  std::vector<std::size_t> expected{0};
  for (std::size_t index = failing.starts + 1; index < kCount; ++index) {
    expected.push_back(index);
  }
  EXPECT_EQ(callersOrder, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Starts, FanOutStartTest,
    ::testing::Values(FailingStart{"Every", 4, false},
                      FailingStart{"NoneForWantOfThreads", 0, false},
                      FailingStart{"TwoForWantOfThreads", 2, false},
                      FailingStart{"OneForWantOfMemory", 1, true}),
    [](const ::testing::TestParamInfo<FailingStart>& info) {
      return std::string(info.param.name);
    });

TEST(FanOut, NothingToDoCallsNothing) {
  bool called = false;
  FanOut(0, [&](std::size_t) { called = true; });
  EXPECT_FALSE(called);
}

// A call that raises, on a thread of its own or on the caller's, stops no
// other; the lowest index's exception reaches the caller once all are done,
// also where it ran last, on the caller's thread for want of threads.
TEST(FanOut, EveryCallRunsAndTheLowestIndexsFailureIsRaised) {
  struct Case {
    std::size_t starts;  // threads the system starts besides the caller's
    std::vector<std::size_t> raising;
    std::size_t raised;
  };
  const Case cases[] = {
      {3, {0}, 0},    {3, {2}, 2},       {3, {3, 1}, 1},
      {3, {0, 3}, 0}, {0, {3, 2, 1}, 1}, {1, {3, 1}, 1},
  };
  for (const Case& c : cases) {
    constexpr std::size_t kCount = 4;
    Calls calls(kCount);
    try {
      FanOut(
          kCount,
          [&](std::size_t index) {
            calls.Note(index);
            for (const std::size_t raising : c.raising) {
              if (raising == index) {
                throw std::runtime_error(std::to_string(index));
              }
            }
          },
          StartingAtMost(c.starts, false));
      ADD_FAILURE() << "nothing was raised";
    } catch (const std::runtime_error& failure) {
      EXPECT_EQ(std::string(failure.what()), std::to_string(c.raised));
    }
    for (const auto& threads : calls.Threads()) EXPECT_EQ(threads.size(), 1U);
  }
}

}  // namespace
}  // namespace namemend
