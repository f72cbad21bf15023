// The name map as namemend reads it, entry by entry with the lines each
// spans, and what in NAMEMEND.CFG deserves a warning. The entries, and where
// they lie, come from the program's own configuration reader in one pass,
// split and trimmed by the map loader's own rule.
#ifndef NAMEMEND_CHECK_MAP_REVIEW_H_
#define NAMEMEND_CHECK_MAP_REVIEW_H_

#include <cstdint>
#include <string_view>
#include <vector>

#include "check/check_warning.h"
#include "namemap/name_map.h"

namespace namemend {

// One entry of the map as reviewed, kept small (32 bytes): a large map has
// hundreds of thousands, made while the run goes on beside the review and
// competes with it for the processor's caches.
struct ReviewedEntry {
  int line = 0;              // the line of the entry's first byte
  int lastLine = 0;          // the line of its last byte
  bool mergesLines = false;  // bare LFs made several lines one entry
  // What the entry is judged by against the names the run reads, made as
  // the map is reviewed, beside the run, rather than after it: the name a
  // field holds once the replacement is written over it (its bytes from
  // writtenStart on, writtenSize of them), whether that field holds the
  // name and NULs alone, and the near-miss hashes of match and written().
  bool writtenWhole = false;
  std::uint8_t writtenStart = 0;
  std::uint8_t writtenSize = 0;
  std::uint32_t matchHash = 0;
  std::uint32_t writtenHash = 0;

  // Both view the names of the review's map that holds the entry, which
  // stand one after the other there.
  std::string_view replacement() const { return {names_, replacementSize_}; }
  std::string_view match() const {
    return {names_ + replacementSize_, matchSize_};
  }
  std::string_view written() const {
    return replacement().substr(writtenStart, writtenSize);
  }
  // Views the names of entry, as a NameMap gives them.
  void ViewNames(const MapEntry& entry);

 private:
  std::uint16_t replacementSize_ = 0;  // an entry text is at most 32,767
  std::uint16_t matchSize_ = 0;
  const char* names_ = nullptr;
};

struct MapReview {
  std::vector<ReviewedEntry> entries;  // the entries loaded, in file order
  std::vector<CheckWarning> warnings;  // in line order
  bool rejected = false;               // an entry without "=" rejects the map
  bool trouble = false;                // reading ended in the trouble ending
  // The same entries as the run's map holds them: entry i of names is
  // entries[i]. Its names stay where they are when the review is moved.
  NameMap names;
};

// Reviews the bytes of NAMEMEND.CFG; configName is the file's name as the
// user gave it (for the commands the warnings suggest). Every entry
// without "=" is warned about, not only the first, which is the one that
// rejects the map; the entries are the ones loaded before it.
MapReview ReviewMap(std::string_view config,
                    std::string_view configName = "NAMEMEND.CFG");

}  // namespace namemend

#endif  // NAMEMEND_CHECK_MAP_REVIEW_H_
