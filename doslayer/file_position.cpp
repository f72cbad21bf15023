/*
 * Computes the target in signed 64 bits, so that a move before the start shows as a negative
 * number.
 */
#include "doslayer/file_position.h"

namespace namemend {

std::optional<std::uint64_t> MovedPosition(SeekMethod method,
                                           std::int32_t distance,
                                           std::uint64_t position,
                                           std::uint64_t length) {
  std::int64_t target = 0;
  switch (method) {
    case SeekMethod::FromStart:
      // The cast makes -1 into 4,294,967,295; sign extension would have it refused as a move
      // before the start.
      target = static_cast<std::uint32_t>(distance);
      break;
    case SeekMethod::FromCurrent:
      target = static_cast<std::int64_t>(position) + distance;
      break;
    case SeekMethod::FromEnd:
      target = static_cast<std::int64_t>(length) + distance;
      break;
    default:
      return std::nullopt;
  }
  if (target < 0) return std::nullopt;
  return static_cast<std::uint64_t>(target);
}

}  // namespace namemend
