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
  pending_.append(text);
  if (pending_.size() >= kBlock) Flush();
}

void StreamOutput::Flush() {
  std::size_t at = 0;
  while (!failed_ && at < pending_.size()) {
    const auto count = static_cast<std::uint32_t>(
        std::min<std::size_t>(pending_.size() - at, kBlock));
    const SystemReply written =
        system_.WriteStream(stream_, pending_.data() + at, count);
    if (written.error != 0 || written.value == 0) {
      failed_ = true;
      break;
    }
    at += written.value;
  }
  pending_.clear();
}

}  // namespace namemend
