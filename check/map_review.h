// The name map as namemend reads it, entry by entry with the line each
// starts on, and what in NAMEMEND.CFG deserves a warning. The entries come
// from the program's own configuration reader, split and trimmed by the map
// loader's own rule, in one pass over the bytes.
#ifndef NAMEMEND_CHECK_MAP_REVIEW_H_
#define NAMEMEND_CHECK_MAP_REVIEW_H_

#include <memory>
#include <string_view>
#include <vector>

#include "check/check_warning.h"

namespace namemend {

struct ReviewedEntry {
  int line = 0;              // the line of the entry's first byte
  int lastLine = 0;          // the line of its last byte
  bool mergesLines = false;  // bare LFs made several lines one entry
  // Both in the bytes of the review that holds the entry.
  std::string_view replacement;  // whole, as the map loads it
  std::string_view match;
};

struct MapReview {
  std::vector<ReviewedEntry> entries;  // the entries loaded, in file order
  std::vector<CheckWarning> warnings;  // in line order
  bool rejected = false;               // an entry without "=" rejects the map
  bool trouble = false;                // reading ended in the trouble ending
  // The bytes of the entries' names, in blocks that stay where they are
  // when the review is moved: a million entries cost a few allocations,
  // not two million.
  std::vector<std::unique_ptr<char[]>> bytes;
};

// Reviews the bytes of NAMEMEND.CFG; config_name is the file's name as the
// user gave it (for the commands the warnings suggest). Every entry
// without "=" is warned about, not only the first, which is the one that
// rejects the map; the entries are the ones loaded before it.
MapReview ReviewMap(std::string_view config,
                    std::string_view config_name = "NAMEMEND.CFG");

// The line (from 1) that the byte at offset lies on: LF, CR LF and a lone
// CR each end a line.
int LineOf(std::string_view text, std::size_t offset);

}  // namespace namemend

#endif  // NAMEMEND_CHECK_MAP_REVIEW_H_
