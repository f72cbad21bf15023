// The name map: the name-rewriting rules of a run, in the order of the
// configuration file, with an index that finds every entry whose match name
// equals a given name at a cost that does not grow with the map's size.
#ifndef NAMEMEND_NAMEMAP_NAME_MAP_H_
#define NAMEMEND_NAMEMAP_NAME_MAP_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace namemend {

// The length of a message's name field, and the least length of every
// replacement name (shorter ones are filled with NUL bytes).
inline constexpr std::size_t kNameFieldSize = 36;

// text without the blanks at its start and end. Blank is the byte 20h
// alone in every trim of a name: tabs, NULs and all other bytes stay.
std::string_view TrimBlanks(std::string_view text);

struct MapEntry {
  std::string replacementName;  // at least 36 bytes: the name, then NULs
  std::string matchName;        // compared byte for byte
};

class NameMap {
 public:
  // Appends an entry after the others; duplicates are kept. Any number of
  // entries may be appended.
  void Append(MapEntry entry);

  // The number of entries.
  std::size_t entryCount() const { return entries_.size(); }
  // Entry i, counted from 0 in file order.
  const MapEntry& entry(std::size_t i) const { return entries_[i]; }

  // The positions (from 0, ascending) of every entry whose matchName equals
  // name byte for byte; empty when none does. Valid until the next Append.
  // Allocates nothing; its cost does not depend on the number of entries.
  std::span<const std::uint32_t> Matches(std::string_view name) const;

 private:
  // The entries that share one matchName.
  struct Group {
    std::uint64_t hash = 0;
    std::uint32_t first = 0;         // position of the first such entry
    std::vector<std::uint32_t> all;  // every position, once there are two
  };

  // The slot of the group for name, or the empty slot where it belongs.
  std::size_t FindSlot(std::string_view name, std::uint64_t hash) const;
  // Doubles the table and puts every group back in it.
  void GrowTable();

  std::vector<MapEntry> entries_;
  std::vector<Group> groups_;
  // Open-addressing hash table over groups_: group index + 1, 0 for empty.
  // Its size is a power of two, at least twice the number of groups.
  std::vector<std::uint32_t> slots_;
};

}  // namespace namemend

#endif  // NAMEMEND_NAMEMAP_NAME_MAP_H_
