#include "check/in_parts.h"

#include <algorithm>
#include <exception>
#include <new>
#include <system_error>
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
  // What each part raised, raised again once every part is done.
  std::vector<std::exception_ptr> raised(parts);
  const auto part_of = [&](std::size_t part) {
    try {
      work(part, from(part), from(part + 1));
    } catch (...) {
      raised[part] = std::current_exception();
    }
  };
  std::size_t started = 1;
  {
    std::vector<std::jthread> others;
    try {
      others.reserve(parts - 1);
      for (; started < parts; ++started) {
        others.emplace_back(part_of, started);
      }
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    // The parts no thread was started for are done here.
    part_of(0);
    for (std::size_t part = started; part < parts; ++part) part_of(part);
  }
  for (const std::exception_ptr& failure : raised) {
    if (failure) std::rethrow_exception(failure);
  }
}

}  // namespace namemend
