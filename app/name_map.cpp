/*
 * Entries are moved to the back, so an index equals arrival order.
 */
#include "app/name_map.h"

namespace namemend {

void NameMap::Append(MapEntry entry) { entries_.push_back(std::move(entry)); }

std::span<const std::uint32_t> NameMap::Matches(std::string_view) const {
  return {};
}

}  // namespace namemend
