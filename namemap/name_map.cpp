#include "namemap/name_map.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

namespace namemend {
namespace {

constexpr std::size_t kInitialSlots = 16;
// The size of a block of names; a longer pair of names gets one of its own.
constexpr std::size_t kBlockSize = std::size_t{64} * 1024;
constexpr std::size_t kLongestName = std::numeric_limits<std::uint32_t>::max();

constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ULL;
constexpr std::uint64_t kFinalMultiplier = 0xD6E8FEB86659FD93ULL;

// size bytes from bytes (at most 8) as a little-endian number.
std::uint64_t LoadWord(const char* bytes, std::size_t size) {
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < size; ++i) {
    word |= std::uint64_t{static_cast<unsigned char>(bytes[i])} << (8 * i);
  }
  return word;
}

std::uint64_t Mix(std::uint64_t hash, std::uint64_t word) {
  hash = (hash ^ word) * kMultiplier;
  return hash ^ (hash >> 32);
}

// A 64-bit hash of the bytes of the name, eight at a time; the same on
// every host. Its high bits are the ones the index uses.
std::uint64_t HashName(std::string_view name) {
  const char* bytes = name.data();
  std::size_t left = name.size();
  std::uint64_t hash = Mix(kFinalMultiplier, left);
  for (; left >= 8; left -= 8, bytes += 8) hash = Mix(hash, LoadWord(bytes, 8));
  if (left != 0) hash = Mix(hash, LoadWord(bytes, left));
  hash *= kFinalMultiplier;
  return hash ^ (hash >> 29);
}

}  // namespace

NameMap::NameMap(NameMap&& other) noexcept { *this = std::move(other); }

NameMap& NameMap::operator=(NameMap&& other) noexcept {
  if (this == &other) return *this;
  blocks_ = std::move(other.blocks_);
  free_ = std::exchange(other.free_, nullptr);
  room_ = std::exchange(other.room_, 0);
  entries_ = std::move(other.entries_);
  slots_ = std::move(other.slots_);
  shift_ = std::exchange(other.shift_, 0);
  names_ = std::exchange(other.names_, 0);
  runs_ = std::move(other.runs_);
  other.blocks_.clear();
  other.entries_.clear();
  other.slots_.clear();
  other.runs_.clear();
  return *this;
}

std::string_view NameMap::MatchNameAt(std::uint32_t position) const {
  const Stored& stored = entries_[position];
  return {stored.text + stored.replacementSize, stored.matchSize};
}

std::uint32_t NameMap::FirstPosition(const Slot& slot) const {
  if ((slot.ref & kRunFlag) == 0) return slot.ref;
  return runs_[slot.ref & ~kRunFlag].front();
}

std::size_t NameMap::FindSlot(std::string_view name, std::uint64_t hash) const {
  const auto tag = static_cast<std::uint32_t>(hash >> 32);
  const std::size_t mask = slots_.size() - 1;
  std::size_t index = tag >> shift_;
  for (;; index = (index + 1) & mask) {
    const Slot& slot = slots_[index];
    if (slot.ref == kEmptySlot) return index;
    if (slot.tag == tag && MatchNameAt(FirstPosition(slot)) == name) {
      return index;
    }
  }
}

void NameMap::Expect(std::string_view matchName) const {
  if (slots_.empty()) return;
  const auto tag = static_cast<std::uint32_t>(HashName(matchName) >> 32);
  __builtin_prefetch(&slots_[tag >> shift_]);
}

void NameMap::ResizeIndex(std::size_t size) {
  std::vector<Slot> grown(size, Slot{0, kEmptySlot});
  const int shift = 32 - std::countr_zero(size);
  const std::size_t mask = size - 1;
  for (const Slot& slot : slots_) {
    if (slot.ref == kEmptySlot) continue;
    std::size_t index = slot.tag >> shift;
    while (grown[index].ref != kEmptySlot) index = (index + 1) & mask;
    grown[index] = slot;
  }
  slots_ = std::move(grown);
  shift_ = shift;
}

void NameMap::Reserve(std::size_t entries) {
  if (entries > kMaxEntries) throw std::bad_alloc();
  entries_.reserve(entries);
  const std::size_t slots = std::bit_ceil(std::max(kInitialSlots, entries * 2));
  if (slots > slots_.size()) ResizeIndex(slots);
}

char* NameMap::NameRoom(std::size_t size) {
  if (size > room_) {
    const std::size_t blockSize = std::max(kBlockSize, size);
    auto block = std::make_unique_for_overwrite<char[]>(blockSize);
    blocks_.push_back(std::move(block));
    free_ = blocks_.back().get();
    room_ = blockSize;
  }
  return free_;
}

std::span<const std::uint32_t> NameMap::Append(std::string_view replacementName,
                                               std::string_view matchName) {
  if (entries_.size() >= kMaxEntries || replacementName.size() > kLongestName ||
      matchName.size() > kLongestName) {
    throw std::bad_alloc();
  }
  if ((names_ + 1) * 2 > slots_.size()) {
    ResizeIndex(slots_.empty() ? kInitialSlots : slots_.size() * 2);
  }
  const std::size_t size = replacementName.size() + matchName.size();
  char* const text = NameRoom(size);
  std::copy(replacementName.begin(), replacementName.end(), text);
  std::copy(matchName.begin(), matchName.end(), text + replacementName.size());

  const auto position = static_cast<std::uint32_t>(entries_.size());
  const std::uint64_t hash = HashName(matchName);
  const std::size_t index = FindSlot(matchName, hash);
  entries_.push_back(Stored{text,
                            static_cast<std::uint32_t>(replacementName.size()),
                            static_cast<std::uint32_t>(matchName.size())});
  Slot& slot = slots_[index];
  try {
    if (slot.ref == kEmptySlot) {
      slot = Slot{static_cast<std::uint32_t>(hash >> 32), position};
      ++names_;
    } else if ((slot.ref & kRunFlag) == 0) {
      runs_.push_back({slot.ref, position});
      slot.ref = kRunFlag | static_cast<std::uint32_t>(runs_.size() - 1);
    } else {
      runs_[slot.ref & ~kRunFlag].push_back(position);
    }
  } catch (...) {
    entries_.pop_back();
    throw;
  }
  free_ += size;
  room_ -= size;
  if ((slot.ref & kRunFlag) != 0) return runs_[slot.ref & ~kRunFlag];
  return {&slot.ref, 1};
}

std::span<const std::uint32_t> NameMap::Matches(std::string_view name) const {
  if (slots_.empty()) return {};
  const Slot& slot = slots_[FindSlot(name, HashName(name))];
  if (slot.ref == kEmptySlot) return {};
  if ((slot.ref & kRunFlag) != 0) return runs_[slot.ref & ~kRunFlag];
  return {&slot.ref, 1};
}

}  // namespace namemend
