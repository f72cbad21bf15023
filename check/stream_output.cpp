#include "check/stream_output.h"

#include <algorithm>
#include <cstdint>

namespace namemend {
namespace {

constexpr std::size_t kBlock = 65536;

}  // namespace

StreamOutput::StreamOutput(HostSystem& system, int stream)
    : system_(system), stream_(stream) {}

StreamOutput::~StreamOutput() { Flush(); }

void StreamOutput::Write(std::string_view text) {
  if (failed_) return;
  if (pending_.size() + text.size() < kBlock) {
    pending_.append(text);
    return;
  }
  // A text of a block or more goes out as it is, not through pending_.
  Flush();
  if (text.size() >= kBlock) {
    WriteOut(text);
  } else {
    pending_.append(text);
  }
}

void StreamOutput::Flush() {
  WriteOut(pending_);
  pending_.clear();
}

void StreamOutput::WriteOut(std::string_view text) {
  std::size_t at = 0;
  while (!failed_ && at < text.size()) {
    const auto count = static_cast<std::uint32_t>(
        std::min<std::size_t>(text.size() - at, kBlock));
    const SystemReply written =
        system_.WriteStream(stream_, text.data() + at, count);
    if (written.error != 0 || written.value == 0) {
      failed_ = true;
      failure_ = written;
      break;
    }
    at += written.value;
  }
}

std::string StreamOutput::FailureWords() const {
  // A write that took nothing and named no error is a full device.
  if (failure_.error == 0) return "it takes no more bytes";
  return system_.ErrorText(failure_.error, failure_.systemError);
}

}  // namespace namemend
