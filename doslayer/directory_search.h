// The directory search: find-first and find-next, and accessors for the
// entry the last successful find returned. Each find makes the search's own
// buffer the transfer area and puts the caller's back after it, so a search
// survives any other file operation between its steps. A pattern is copied
// as the file handle operations copy a name: cut at a NUL, never for
// length.
#ifndef NAMEMEND_DOSLAYER_DIRECTORY_SEARCH_H_
#define NAMEMEND_DOSLAYER_DIRECTORY_SEARCH_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "doslayer/file_access.h"
#include "doslayer/host.h"

namespace namemend {

class DirectorySearch {
 public:
  explicit DirectorySearch(Host& host);

  // Starts a search for pattern with the attribute mask (the whole 16-bit
  // value), abandoning any search before it. status = 0 when an entry was
  // found, else the DOS error code; -1 for an empty pattern (the search
  // buffer is then left as it was); 3 for a pattern longer than the host
  // takes, which is never cut and reaches no host service.
  void FindFirst(const std::string& pattern, std::int16_t attributes,
                 FileStatus& status);
  // Continues the search the last FindFirst started. status = 0 when an
  // entry was found, else the DOS error code (18 at the end, and after).
  void FindNext(FileStatus& status);

  // Copies the found name over buffer's first characters and gives its
  // length (0 to 12); the rest of buffer keeps its values. A buffer shorter
  // than 12 gives length -1 and is not touched. Before any find the length
  // is 0. The accessors read the entry of the last successful find.
  void FoundName(std::string& buffer, std::int16_t& length) const;
  // The attribute byte, sign-extended.
  void FoundAttribute(std::int16_t& attribute) const;
  // The size in bytes, as a signed 32-bit value (2 GiB and more is negative).
  void FoundSize(std::int32_t& size) const;
  // The size's low and high 16 bits, each as stored.
  void FoundSizeWords(std::int16_t& low, std::int16_t& high) const;
  // Hour, minute and second (twice the stored seconds field: 0 to 62).
  void FoundTime(std::int16_t& hour, std::int16_t& minute,
                 std::int16_t& second) const;
  // Month, day, and year (1980 plus the stored years).
  void FoundDate(std::int16_t& month, std::int16_t& day,
                 std::int16_t& year) const;

 private:
  // Reads the little-endian field of the given width at offset in the
  // search buffer, after asking the host to fill the entry's fields.
  std::uint32_t Field(std::size_t offset, std::size_t bytes) const;

  Host& host_;
  // Mutable because the host may fill an entry's fields only when an
  // accessor asks for them: a const accessor completes the block, which
  // changes nothing the caller sees.
  mutable std::array<std::uint8_t, 128> searchBuffer_{};
  std::vector<char> patternBuffer_;  // the last pattern copied, NUL-ended
};

}  // namespace namemend

#endif  // NAMEMEND_DOSLAYER_DIRECTORY_SEARCH_H_
