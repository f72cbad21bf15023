// How a DOS-style name reads: an optional drive ("C:"), a UNC start
// ("\\server"), a separator at the start, then components. Both "\" and "/"
// separate, empty components are left out, "." and ".." stay as written.
// What a drive means is each host's own business; the syntax is the same
// everywhere.
#ifndef NAMEMEND_DOSLAYER_DOS_PATH_H_
#define NAMEMEND_DOSLAYER_DOS_PATH_H_

#include <cstddef>
#include <string_view>
#include <vector>

namespace namemend {

constexpr bool IsDosSeparator(char c) { return c == '\\' || c == '/'; }

struct DosPath {
  char drive = 0;       // the drive letter as written, 0 when there is none
  bool unc = false;     // the name starts with two separators
  bool rooted = false;  // a separator follows the drive, or starts the name
  // The components in order, views into the parsed name.
  std::vector<std::string_view> components;
};

// Parses name. A drive is a letter A to Z (either case) and a colon at the
// very start; any other "x:" is part of an ordinary component.
DosPath ParseDosPath(std::string_view name);

// Where the last component of a DOS name starts: after its last separator,
// else after a drive letter and colon, else at the start. What lies before
// it is the name's directory part, as written.
std::size_t LastComponentStart(std::string_view name);

}  // namespace namemend

#endif  // NAMEMEND_DOSLAYER_DOS_PATH_H_
