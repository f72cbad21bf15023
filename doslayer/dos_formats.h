// The numbers and records DOS programs see: error codes, device
// information bits, directory-entry attributes, the find data block, and the
// packed time and date of a directory entry.
#ifndef NAMEMEND_DOSLAYER_DOS_FORMATS_H_
#define NAMEMEND_DOSLAYER_DOS_FORMATS_H_

#include <cstddef>
#include <cstdint>

namespace namemend {

// DOS error codes, as DOS numbers them.
namespace dos_error {
inline constexpr std::uint16_t kFileNotFound = 2;
inline constexpr std::uint16_t kPathNotFound = 3;
inline constexpr std::uint16_t kTooManyOpenFiles = 4;
inline constexpr std::uint16_t kAccessDenied = 5;
inline constexpr std::uint16_t kInvalidHandle = 6;
inline constexpr std::uint16_t kNotEnoughMemory = 8;
inline constexpr std::uint16_t kInvalidAccess = 12;
inline constexpr std::uint16_t kNoMoreFiles = 18;
inline constexpr std::uint16_t kSharingViolation = 32;
inline constexpr std::uint16_t kLockViolation = 33;
inline constexpr std::uint16_t kFileExists = 80;
}  // namespace dos_error

// True iff the error says the system ran short of descriptors or memory
// (4 or 8): a limit of the machine, not a fault of the file.
inline constexpr bool IsWantOfResources(std::uint16_t error) {
  return error == dos_error::kTooManyOpenFiles ||
         error == dos_error::kNotEnoughMemory;
}

// Bits of the device information word (function 44h, subfunction 0).
namespace device_info {
inline constexpr std::uint16_t kConsoleInput = 0x01;
inline constexpr std::uint16_t kConsoleOutput = 0x02;
inline constexpr std::uint16_t kCharacterDevice = 0x80;
}  // namespace device_info

// Directory-entry attribute bits, as in a find data block and a mask.
namespace attribute {
inline constexpr std::uint8_t kReadOnly = 0x01;
inline constexpr std::uint8_t kHidden = 0x02;
inline constexpr std::uint8_t kSystem = 0x04;
inline constexpr std::uint8_t kVolumeLabel = 0x08;
inline constexpr std::uint8_t kDirectory = 0x10;
inline constexpr std::uint8_t kArchive = 0x20;
}  // namespace attribute

// The standard handles DOS gives every program.
inline constexpr std::uint16_t kStandardOutput = 1;

// The find data block that find-first and find-next write at the start of
// the transfer area: 43 bytes, little-endian.
namespace find_data {
inline constexpr std::size_t kReservedOffset = 0;  // 21 bytes of search state
inline constexpr std::size_t kReservedSize = 21;
inline constexpr std::size_t kAttributeOffset = 21;  // 1 byte
inline constexpr std::size_t kTimeOffset = 22;       // 16 bits
inline constexpr std::size_t kDateOffset = 24;       // 16 bits
inline constexpr std::size_t kSizeOffset = 26;       // 32 bits
inline constexpr std::size_t kNameOffset = 30;       // 13 bytes, NUL-ended
inline constexpr std::size_t kNameSize = 13;
inline constexpr std::size_t kBlockSize = 43;

// Reads the little-endian field of the given width (1 to 4 bytes) at at.
inline std::uint32_t Get(const std::uint8_t* at, std::size_t bytes) {
  std::uint32_t value = 0;
  for (std::size_t i = bytes; i > 0; --i) value = (value << 8) | at[i - 1];
  return value;
}

// Stores the low bytes (1 to 4) of value at at, little-endian.
inline void Put(std::uint8_t* at, std::uint32_t value, std::size_t bytes) {
  for (std::size_t i = 0; i < bytes; ++i) {
    at[i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}
}  // namespace find_data

// A moment in local time, as a host's clock gives it.
struct LocalTime {
  int year = 1980;
  int month = 1;  // 1 to 12
  int day = 1;    // 1 to 31
  int hour = 0;
  int minute = 0;
  int second = 0;  // 0 to 59
};

// The packed time and date of a directory entry (bits 15-11 hour, 10-5
// minute, 4-0 seconds / 2; bits 15-9 years since 1980, 8-5 month, 4-0 day).
struct DosTimeAndDate {
  std::uint16_t time = 0;
  std::uint16_t date = 0;
};

// Packs when. A moment before 1980 reads as 1 January 1980 00:00:00 and
// one after 2107 as the last second DOS can hold; the other fields are
// taken as they are, each cut to its bits (seconds halved).
DosTimeAndDate PackDosTime(const LocalTime& when);

}  // namespace namemend

#endif  // NAMEMEND_DOSLAYER_DOS_FORMATS_H_
