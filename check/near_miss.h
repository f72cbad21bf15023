// Names that are equal but for ASCII letter case and the blanks at their
// end: the hash that brings them together, and the test that tells them.
#ifndef NAMEMEND_CHECK_NEAR_MISS_H_
#define NAMEMEND_CHECK_NEAR_MISS_H_

#include <cstdint>
#include <string_view>

namespace namemend {

// name without the blanks (20h) at its end.
std::string_view WithoutTrailingBlanks(std::string_view name);

// A 32-bit hash of the name with the blanks at its end left out and its
// ASCII letters in capitals: names that NearlyEqual says are equal hash
// alike.
std::uint32_t NearMissHash(std::string_view name);

// True when a and b are equal but for ASCII letter case and the blanks at
// their end.
bool NearlyEqual(std::string_view a, std::string_view b);

}  // namespace namemend

#endif  // NAMEMEND_CHECK_NEAR_MISS_H_
