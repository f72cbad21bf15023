// Saving the name fields of a message area and putting them back. The file
// of saved names is line-based text:
//
//   namemend-check names 1
//   SIZE MTIME FIELD PATH
//
// one line per message file after the first: its size in bytes, its
// modification time (nanoseconds since 1970, UTC), its
// first 36 bytes (fewer for a shorter file) as lower-case hex ("-" for
// none), and its
// absolute host path, written as "hex:" and the path's bytes in hex when it
// is no plain UTF-8 text (controls, or bytes of no UTF-8 character). Lines
// starting with "#" are notes. A restore writes bytes 0 to 35 only, through
// the program's own file access, and only into the same regular file.
#ifndef NAMEMEND_CHECK_NAME_BACKUP_H_
#define NAMEMEND_CHECK_NAME_BACKUP_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "doslayer/host.h"

namespace namemend {

struct SavedName {
  std::string path;
  std::uint64_t size = 0;
  std::int64_t mtime = 0;
  std::string field;  // the first 36 bytes
};

// The saved state of each file; false, with error set, when one cannot be
// read.
bool SaveNames(const std::vector<std::string>& paths,
               std::vector<SavedName>& names, std::string& error);

std::string FormatSavedNames(const std::vector<SavedName>& names);
// false, with error naming the line, for text that is no file of saved
// names.
bool ParseSavedNames(std::string_view text, std::vector<SavedName>& names,
                     std::string& error);

struct RestoreResult {
  std::string path;
  bool restored = false;
  std::string note;  // why it was refused, or what else is worth knowing
};

// Writes each saved field back over its file, through host. A file that is
// gone, is now a link or no regular file, whose size changed, or on whose
// bytes 0 to 35 another process holds a lock is refused and left alone.
std::vector<RestoreResult> RestoreNames(Host& host,
                                        const std::vector<SavedName>& names);

}  // namespace namemend

#endif  // NAMEMEND_CHECK_NAME_BACKUP_H_
