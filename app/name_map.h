// The name map: the name-rewriting rules of a run, in the order of the
// configuration file, with an index that finds every entry whose match name
// equals a given name at a cost that does not grow with the map's size.
#ifndef NAMEMEND_APP_NAME_MAP_H_
#define NAMEMEND_APP_NAME_MAP_H_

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

struct MapEntry {
  std::string replacementName;  // at least 36 bytes: the name, then NULs
  std::string matchName;        // compared byte for byte
};

class NameMap {
 public:
  // Appends an entry after the others; duplicates are kept.
  void Append(MapEntry entry);

  // The number of entries.
  std::size_t entryCount() const { return entries_.size(); }
  // Entry i, counted from 0 in file order.
  const MapEntry& entry(std::size_t i) const { return entries_[i]; }

  // The positions (from 0, ascending) of every entry whose matchName equals
  // name byte for byte; empty when none does. Valid until the next Append.
  std::span<const std::uint32_t> Matches(std::string_view name) const;

 private:
  std::vector<MapEntry> entries_;
  // The index, maintained by Append (its shape is the implementation's).
  std::vector<std::uint32_t> positions_;
};

}  // namespace namemend

#endif  // NAMEMEND_APP_NAME_MAP_H_
