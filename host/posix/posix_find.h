// Find-first and find-next on a POSIX host: the entries of one host
// directory that DOS can see and that match a pattern and an attribute
// mask, handed out one find data block at a time. The state of a search
// lives behind the reserved bytes of its find data block (a search number
// and the place in its list), so searches in different transfer areas run
// side by side and survive any other file operation between their steps.
#ifndef NAMEMEND_HOST_POSIX_POSIX_FIND_H_
#define NAMEMEND_HOST_POSIX_POSIX_FIND_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "doslayer/host.h"
#include "host/posix/posix_path_resolver.h"

namespace namemend {

class PosixFinder {
 public:
  // The most searches kept at once; starting one more drops the oldest,
  // whose next find-next then gives 18.
  static constexpr std::size_t kMaxSearches = 32;

  PosixFinder() = default;
  PosixFinder(const PosixFinder&) = delete;
  PosixFinder& operator=(const PosixFinder&) = delete;
  ~PosixFinder();

  // Starts a search for the DOS pattern (directory part, then a mask in
  // the last component) and writes the first match's find data block at
  // block, abandoning the search that block held. Mask 0 finds regular
  // files (a link counts as what it points to); bit 16 adds directories.
  // Errors: 3 when the directory does not exist (or for a drive other than
  // C:), 2 when nothing matches (the reserved bytes are then cleared, so
  // that a find-next gives 18), or the DOS code of another host error.
  // Matches come in byte order of their host names; the list is fixed
  // here. Nothing but block's 43 bytes is written.
  DosReply FindFirst(std::string_view pattern, std::uint16_t attributes,
                     std::uint8_t* block);

  // Writes the next match of the search that block's reserved bytes name.
  // Error 18 when none is left, and on every call after; an entry that has
  // gone or changed its kind since the search started is passed over.
  DosReply FindNext(std::uint8_t* block);

  // The directory that the newest live search reads whose pattern had a
  // directory part written exactly as dos_directory: a descriptor that
  // stays the finder's, or -1 when no live search has it.
  int DirectoryOfSearch(std::string_view dos_directory) const;

 private:
  // A host name of at most 12 bytes, NUL-filled: memcmp order is byte
  // order of the names.
  using Name = std::array<char, 13>;

  struct Search {
    std::uint32_t id = 0;
    int directory_fd = -1;
    std::string dos_directory;  // the pattern's directory part, as written
    bool with_directories = false;
    std::vector<Name> names;
  };

  // Reads the directory at directory_fd into search's list, sorted.
  // Returns 0 or a DOS error code.
  std::uint16_t ListDirectory(std::string_view mask, Search& search);
  // Writes the block of the first entry at or after cursor that still
  // qualifies. False when none is left.
  bool WriteMatch(const Search& search, std::uint32_t cursor,
                  std::uint8_t* block);
  Search* FindSearch(std::uint32_t id);
  void Drop(std::uint32_t id);

  std::vector<Search> searches_;  // oldest first
  std::uint32_t next_id_ = 1;
  std::string path_;
};

}  // namespace namemend

#endif  // NAMEMEND_HOST_POSIX_POSIX_FIND_H_
