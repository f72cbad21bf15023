// The name map: the name-rewriting rules of a run, in the order of the
// configuration file, with an index that finds every entry whose match name
// equals a given name at a cost that does not grow with the map's size.
#ifndef NAMEMEND_NAMEMAP_NAME_MAP_H_
#define NAMEMEND_NAMEMAP_NAME_MAP_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace namemend {

// One entry of the map. Both names view bytes the map holds; they stay
// valid, unchanged, as long as the map lives (an Append moves none).
struct MapEntry {
  std::string_view replacementName;  // whole, any length, no fill
  std::string_view matchName;        // compared byte for byte
};

class NameMap {
 public:
  // The most entries a map holds.
  static constexpr std::size_t kMaxEntries = 0x7FFFFFFE;

  NameMap() = default;
  // A map moved from is empty, and takes entries again.
  NameMap(NameMap&& other) noexcept;
  NameMap& operator=(NameMap&& other) noexcept;
  NameMap(const NameMap&) = delete;
  NameMap& operator=(const NameMap&) = delete;
  ~NameMap() = default;

  // Appends an entry after the others, keeping a copy of both names;
  // duplicates are kept. Gives what Matches(matchName) gives now, this
  // entry last. Raises std::bad_alloc, and leaves the map as it was, when
  // memory runs out, when the map holds kMaxEntries already, or when a name
  // is 4 GiB or longer.
  std::span<const std::uint32_t> Append(std::string_view replacementName,
                                        std::string_view matchName);

  // Makes room for entries in all, each with a match name of its own, so
  // that Appends up to them grow nothing but the names' blocks. Raises
  // std::bad_alloc, and leaves the map as it was, when memory runs out.
  void Reserve(std::size_t entries);

  // Tells the map that matchName is to be appended or sought soon, so that
  // the slot of the index it needs is fetched from memory meanwhile; it
  // changes nothing. A large map filled a few entries behind its Expects
  // costs far less than one whose every Append waits on that memory.
  void Expect(std::string_view matchName) const;

  // The number of entries.
  std::size_t entryCount() const { return entries_.size(); }
  // Entry i, counted from 0 in file order. Its match name starts where its
  // replacement name ends.
  MapEntry entry(std::size_t i) const {
    const Stored& stored = entries_[i];
    return {{stored.text, stored.replacementSize},
            {stored.text + stored.replacementSize, stored.matchSize}};
  }

  // The positions (from 0, ascending) of every entry whose matchName equals
  // name byte for byte; empty when none does. Valid until the next Append.
  // Allocates nothing; its cost does not depend on the number of entries.
  std::span<const std::uint32_t> Matches(std::string_view name) const;

 private:
  // An entry: its two names stand one after the other at text.
  struct Stored {
    const char* text;
    std::uint32_t replacementSize;
    std::uint32_t matchSize;
  };
  // One slot of the index. Empty when ref is kEmptySlot; otherwise ref is
  // the position of the one entry of its match name, or kRunFlag plus the
  // index in runs_ of the positions of a name that has several.
  struct Slot {
    std::uint32_t tag;  // the high half of the name's hash
    std::uint32_t ref;
  };
  static constexpr std::uint32_t kEmptySlot = 0xFFFFFFFF;
  static constexpr std::uint32_t kRunFlag = 0x80000000;

  std::string_view MatchNameAt(std::uint32_t position) const;
  // The position of the first entry that slot's name belongs to.
  std::uint32_t FirstPosition(const Slot& slot) const;
  // The slot of the name, or the empty slot where it belongs.
  std::size_t FindSlot(std::string_view name, std::uint64_t hash) const;
  // Makes the index size slots (a power of two, more than the names) and
  // puts every name back in it.
  void ResizeIndex(std::size_t size);
  // Room for size bytes of names, which the next Append takes.
  char* NameRoom(std::size_t size);

  // The bytes of the names, in blocks that never move.
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* free_ = nullptr;  // the unused end of the last block
  std::size_t room_ = 0;  // its size

  std::vector<Stored> entries_;
  // Open addressing with linear probing; a power of two in size, at least
  // twice the number of distinct match names.
  std::vector<Slot> slots_;
  int shift_ = 0;  // 32 - log2 of its size: a tag's home is tag >> shift_
  std::size_t names_ = 0;  // distinct match names
  // The positions of each match name that several entries share.
  std::vector<std::vector<std::uint32_t>> runs_;
};

}  // namespace namemend

#endif  // NAMEMEND_NAMEMAP_NAME_MAP_H_
