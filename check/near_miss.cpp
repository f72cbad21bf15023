#include "check/near_miss.h"

#include <algorithm>
#include <cstdint>

#include "doslayer/dos_names.h"

namespace namemend {

std::string_view WithoutTrailingBlanks(std::string_view name) {
  while (name.ends_with(' ')) name.remove_suffix(1);
  return name;
}

namespace {

// size bytes from bytes (at most 8) as a little-endian number.
std::uint64_t LoadWord(const char* bytes, std::size_t size) {
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < size; ++i) {
    word |= std::uint64_t{static_cast<unsigned char>(bytes[i])} << (8 * i);
  }
  return word;
}

// word with its ASCII letters in capitals: each byte from 'a' to 'z'
// loses 20h.
std::uint64_t UpperWord(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
  const std::uint64_t low = word & ~kHighBits;
  // The high bit of each byte: set where its low seven bits are 'a' or
  // more, and where they are more than 'z'; a letter has the one alone.
  const std::uint64_t fromA = low + kOnes * (0x80 - 'a');
  const std::uint64_t pastZ = low + kOnes * (0x80 - 'z' - 1);
  const std::uint64_t letters = (fromA & ~pastZ & ~word) & kHighBits;
  return word - (letters >> 2);
}

}  // namespace

// It reads eight bytes at a time and copies nothing.
std::uint32_t NearMissHash(std::string_view name) {
  constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ULL;
  name = WithoutTrailingBlanks(name);
  const char* const bytes = name.data();
  const std::size_t size = name.size();
  std::uint64_t hash = size * kMultiplier;
  const auto mix = [&hash](std::uint64_t word) {
    hash = (hash ^ UpperWord(word)) * kMultiplier;
    hash ^= hash >> 29;
  };
  std::size_t at = 0;
  for (; size - at >= 8; at += 8) mix(LoadWord(bytes + at, 8));
  if (at == size) return static_cast<std::uint32_t>(hash ^ (hash >> 32));
  // The last bytes: the eight that end the name, less those mixed in
  // already, where the name has eight.
  const std::size_t left = size - at;
  mix(size >= 8 ? LoadWord(bytes + size - 8, 8) >> (8 * (8 - left))
                : LoadWord(bytes + at, left));
  return static_cast<std::uint32_t>(hash ^ (hash >> 32));
}

bool NearlyEqual(std::string_view a, std::string_view b) {
  return EqualsIgnoringAsciiCase(WithoutTrailingBlanks(a),
                                 WithoutTrailingBlanks(b));
}

}  // namespace namemend
