// The directory search: find-first and find-next over a private search
// buffer that is the transfer area only during a find, and accessors that
// read the entry the last successful find returned. A search survives any
// other file operation between its steps; the caller's transfer area is put
// back after every find.
#ifndef NAMEMEND_DOSLAYER_DIRECTORY_SEARCH_H_
#define NAMEMEND_DOSLAYER_DIRECTORY_SEARCH_H_

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "doslayer/file_access.h"
#include "doslayer/host.h"

namespace namemend {

class DirectorySearch {
 public:
  explicit DirectorySearch(Host& host);

  // Starts a search for pattern with the attribute mask. status = 0 when an
  // entry was found, else the DOS error code; -1 for an empty pattern
  // (the search buffer is then left as it was); 3 for a pattern longer than
  // the host takes, which is never cut.
  void FindFirst(const std::string& pattern, std::int16_t attributes,
                 FileStatus& status);
  // Continues the search the last FindFirst started. status = 0 when an
  // entry was found, else the DOS error code (18 at the end, and after).
  void FindNext(FileStatus& status);

  // Copies the found name over buffer's first characters and gives its
  // length (0 to 12); the rest of buffer keeps its values. A buffer shorter
  // than 12 gives length -1 and is not touched.
  void FoundName(std::string& buffer, std::int16_t& length) const;
  // The attribute byte, sign-extended.
  void FoundAttribute(std::int16_t& attribute) const;
  void FoundSize(std::int32_t& size) const;
  void FoundSizeWords(std::int16_t& low, std::int16_t& high) const;
  void FoundTime(std::int16_t& hour, std::int16_t& minute,
                 std::int16_t& second) const;
  void FoundDate(std::int16_t& month, std::int16_t& day,
                 std::int16_t& year) const;

 private:
  Host& host_;
  std::array<std::uint8_t, 128> search_buffer_{};
  std::vector<char> pattern_buffer_;  // the last pattern copied, NUL-ended
};

}  // namespace namemend

#endif  // NAMEMEND_DOSLAYER_DIRECTORY_SEARCH_H_
