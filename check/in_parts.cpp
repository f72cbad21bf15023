#include "check/in_parts.h"

#include <algorithm>
#include <thread>
#include <vector>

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
  const auto from = [&](std::size_t part) { return count * part / parts; };
  std::vector<std::jthread> others;
  others.reserve(parts - 1);
  for (std::size_t part = 1; part < parts; ++part) {
    others.emplace_back([&work, part, a = from(part), b = from(part + 1)] {
      work(part, a, b);
    });
  }
  work(0, 0, from(1));
}

}  // namespace namemend
