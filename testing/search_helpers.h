// Helpers for tests of the directory search: the found name as a string,
// every name of a search, and a caller's transfer area that a find must
// leave alone.
#ifndef NAMEMEND_TESTING_SEARCH_HELPERS_H_
#define NAMEMEND_TESTING_SEARCH_HELPERS_H_

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "doslayer/directory_search.h"

namespace namemend {

using Names = std::vector<std::string>;

// The found name, cut to the length FoundName gives.
inline std::string NameOf(const DirectorySearch& search) {
  std::string buffer(12, ' ');
  std::int16_t length = -5;
  search.FoundName(buffer, length);
  // A string first: GCC 12 at -O3 takes "<" + a temporary string for an
  // overlapping copy (-Wrestrict).
  return length < 0 ? std::string("<") + std::to_string(length) + ">"
                    : buffer.substr(0, static_cast<std::size_t>(length));
}

// Every name the search gives from pattern, and the status that ended it.
inline Names SearchAll(DirectorySearch& search, const std::string& pattern,
                       std::int16_t attributes, FileStatus& last) {
  Names names;
  search.FindFirst(pattern, attributes, last);
  while (last == 0) {
    names.push_back(NameOf(search));
    search.FindNext(last);
  }
  return names;
}

// A caller's own transfer area, filled with a mark that a find must not
// disturb.
struct CallersArea {
  CallersArea() { bytes.fill(0xA5); }
  bool Untouched() const {
    for (std::uint8_t b : bytes) {
      if (b != 0xA5) return false;
    }
    return true;
  }
  std::array<std::uint8_t, 128> bytes{};
};

}  // namespace namemend

#endif  // NAMEMEND_TESTING_SEARCH_HELPERS_H_
