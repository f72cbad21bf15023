/*
 * Turns an item count into a number of parts and hands each part its stretch of the items through
 * FanOut.
 */
#include "check/in_parts.h"

#include <algorithm>

#include "core/fan_out.h"

namespace namemend {
namespace {

constexpr std::size_t kMostParts = 16;

}  // namespace

std::size_t PartsFor(std::size_t count, std::size_t least, unsigned cpus) {
  const std::size_t most = std::clamp<std::size_t>(cpus, 1, kMostParts);
  return std::clamp<std::size_t>(count / std::max<std::size_t>(least, 1), 1,
                                 most);
}

void InParts(std::size_t parts, std::size_t count,
             const std::function<void(std::size_t part, std::size_t from,
                                      std::size_t to)>& work) {
  parts = std::max<std::size_t>(parts, 1);
  // Neighbouring parts work out their shared border from one formula, so no item is skipped or
  // done twice: 10 items in 3 parts start at 0, 3 and 6.
  const auto from = [&](std::size_t part) { return count * part / parts; };
  FanOut(parts,
         [&](std::size_t part) { work(part, from(part), from(part + 1)); });
}

}  // namespace namemend
