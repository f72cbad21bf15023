// Work shared among threads: one function called for each of a few
// indexes at once, each call on a thread of its own, the caller's among
// them, with one policy for threads that cannot start and calls that raise.
//
// Threads: the calls run at once. They may read what they all share; what
// each writes must be its own (a slot for its index, say) or be locked.
#ifndef NAMEMEND_CORE_FAN_OUT_H_
#define NAMEMEND_CORE_FAN_OUT_H_

#include <cstddef>
#include <functional>
#include <thread>

namespace namemend {

using FanOutWork = std::function<void(std::size_t index)>;

// Starts a thread that runs run, as the std::jthread constructor does
// (throwing std::system_error or std::bad_alloc where it cannot).
using ThreadStart = std::function<std::jthread(std::function<void()> run)>;

// Calls work(0) to work(count - 1), each exactly once, and returns when
// every call has returned. work(0) runs on the calling thread and each
// other call on a thread of its own. Where the system will start no more
// threads, the calls left run on the calling thread after work(0), in
// index order. A call that raises stops no other; once all have returned,
// the exception of the lowest index that raised is raised again.
void FanOut(std::size_t count, const FanOutWork& work);

// The same, with threads started by start (which tests make fail); an
// empty start starts a std::jthread.
void FanOut(std::size_t count, const FanOutWork& work,
            const ThreadStart& start);

}  // namespace namemend

#endif  // NAMEMEND_CORE_FAN_OUT_H_
