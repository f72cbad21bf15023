#include "core/fan_out.h"

#include <exception>
#include <limits>
#include <new>
#include <system_error>
#include <utility>
#include <vector>

#include "doslayer/thread_safety.h"

namespace namemend {
namespace {

// The exception of the lowest index that raised, kept while other calls
// still run. It takes no memory of its own, so that a call that raised
// for want of memory is still reported.
class LowestFailure {
 public:
  void Note(std::size_t index, const std::exception_ptr& failure)
      EXCLUDES(mutex_) {
    const MutexLock lock(mutex_);
    if (index < index_) {
      index_ = index;
      failure_ = failure;
    }
  }

  // Raises the kept exception again, if there is one.
  void RaiseIfAny() EXCLUDES(mutex_) {
    std::exception_ptr failure;
    {
      const MutexLock lock(mutex_);
      failure = failure_;
    }
    if (failure) std::rethrow_exception(failure);
  }

 private:
  Mutex mutex_;
  std::size_t index_ GUARDED_BY(mutex_) =
      std::numeric_limits<std::size_t>::max();
  std::exception_ptr failure_ GUARDED_BY(mutex_);
};

}  // namespace

void FanOut(std::size_t count, const FanOutWork& work) {
  FanOut(count, work, ThreadStart{});
}

void FanOut(std::size_t count, const FanOutWork& work,
            const ThreadStart& start) {
  if (count == 0) return;
  LowestFailure failure;
  const auto call = [&](std::size_t index) {
    try {
      work(index);
    } catch (...) {
      failure.Note(index, std::current_exception());
    }
  };
  std::size_t started = 1;
  {
    std::vector<std::jthread> threads;
    try {
      threads.reserve(count - 1);
      for (; started < count; ++started) {
        std::function<void()> run = [&call, started] { call(started); };
        threads.push_back(start ? start(std::move(run))
                                : std::jthread(std::move(run)));
      }
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    call(0);
    for (std::size_t index = started; index < count; ++index) call(index);
  }  // every thread started is joined here
  failure.RaiseIfAny();
}

}  // namespace namemend
