/*
 * Packs a calendar moment into the two 16-bit words of a directory entry, answering years outside
 * the seven-bit year field with fixed values.
 */
#include "doslayer/dos_formats.h"

namespace namemend {

DosTimeAndDate PackDosTime(const LocalTime& when) {
  if (when.year < 1980) return {0, (1 << 5) | 1};
  // Without this, 2108 would give 128 << 9, which wraps to 0 and reads as 1980.
  if (when.year > 2107) {
    return {(23 << 11) | (59 << 5) | 29, (127 << 9) | (12 << 5) | 31};
  }
  return {static_cast<std::uint16_t>(((when.hour & 0x1F) << 11) |
                                     ((when.minute & 0x3F) << 5) |
                                     ((when.second / 2) & 0x1F)),
          static_cast<std::uint16_t>(((when.year - 1980) << 9) |
                                     ((when.month & 0x0F) << 5) |
                                     (when.day & 0x1F))};
}

}  // namespace namemend
