/*
 * Keeps the entries in the order they were appended and finds them by match name through a hash
 * table. A slot leads to a group and a group to entry positions, so GrowTable can move slots
 * without touching the other two. Append and Matches share HashName and FindSlot, whose probing
 * needs an empty slot to stop at.
 */
#include "namemap/name_map.h"

#include <utility>

namespace namemend {
namespace {

constexpr std::size_t kInitialSlots = 16;

// FNV-1a over the bytes of the name, 64 bits.
std::uint64_t HashName(std::string_view name) {
  std::uint64_t hash = 14695981039346656037ULL;
  for (const char byte : name) {
    hash ^= static_cast<unsigned char>(byte);
    hash *= 1099511628211ULL;
  }
  return hash;
}

}  // namespace

std::string_view TrimBlanks(std::string_view text) {
  const std::size_t begin = text.find_first_not_of(' ');
  // Empty or all-blank text ends here, so the search from the back always finds a byte.
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, text.find_last_not_of(' ') - begin + 1);
}

std::size_t NameMap::FindSlot(std::string_view name, std::uint64_t hash) const {
  // The size is a power of two, so the mask acts as a remainder: with 16 slots, hash 37 starts at
  // slot 5.
  const std::size_t mask = slots_.size() - 1;
  std::size_t slot = static_cast<std::size_t>(hash) & mask;
  while (slots_[slot] != 0) {
    const Group& group = groups_[slots_[slot] - 1];
    // The cheap hash comparison comes first; the name itself settles equal hashes.
    if (group.hash == hash && entries_[group.first].matchName == name) {
      return slot;
    }
    slot = (slot + 1) & mask;
  }
  return slot;
}

void NameMap::GrowTable() {
  std::vector<std::uint32_t> old = std::move(slots_);
  slots_.assign(old.empty() ? kInitialSlots : old.size() * 2, 0);
  const std::size_t mask = slots_.size() - 1;
  for (const std::uint32_t index : old) {
    if (index == 0) continue;
    std::size_t slot = static_cast<std::size_t>(groups_[index - 1].hash) & mask;
    while (slots_[slot] != 0) slot = (slot + 1) & mask;
    slots_[slot] = index;
  }
}

void NameMap::Append(MapEntry entry) {
  // With 16 slots, 8 groups fit; the next Append sees 18 > 16 and doubles the table first.
  if ((groups_.size() + 1) * 2 > slots_.size()) GrowTable();
  const auto position = static_cast<std::uint32_t>(entries_.size());
  const std::uint64_t hash = HashName(entry.matchName);
  entries_.push_back(std::move(entry));
  const std::size_t slot = FindSlot(entries_.back().matchName, hash);
  if (slots_[slot] == 0) {
    groups_.push_back(Group{hash, position, {}});
    slots_[slot] = static_cast<std::uint32_t>(groups_.size());
    return;
  }
  Group& group = groups_[slots_[slot] - 1];
  // The second entry of a name also copies the first position, so that all is complete and
  // ascending.
  if (group.all.empty()) group.all.push_back(group.first);
  group.all.push_back(position);
}

std::span<const std::uint32_t> NameMap::Matches(std::string_view name) const {
  if (slots_.empty()) return {};
  const std::size_t slot = FindSlot(name, HashName(name));
  if (slots_[slot] == 0) return {};
  const Group& group = groups_[slots_[slot] - 1];
  if (group.all.empty()) return {&group.first, 1};
  return group.all;
}

}  // namespace namemend
