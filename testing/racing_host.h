// A fake host on which another program changes 1.MSG right after the first
// read of it: the race that the name field's lock and second read guard
// against.
#ifndef NAMEMEND_TESTING_RACING_HOST_H_
#define NAMEMEND_TESTING_RACING_HOST_H_

#include <cstdint>
#include <string>
#include <utility>

#include "testing/fake_host.h"

namespace namemend {

class RacingHost : public FakeHost {
 public:
  // changed: the bytes of 1.MSG from the first read on; empty leaves the
  // file as it is.
  explicit RacingHost(std::string changed) : changed_(std::move(changed)) {}
  DosReply Read(std::uint16_t handle, void* buffer,
                std::uint16_t count) override {
    const DosReply reply = FakeHost::Read(handle, buffer, count);
    if (reads_++ == 0 && !changed_.empty()) {
      FindFile("1.MSG")->bytes = changed_;
    }
    return reply;
  }

 private:
  std::string changed_;
  int reads_ = 0;
};

}  // namespace namemend

#endif  // NAMEMEND_TESTING_RACING_HOST_H_
