/*
 * Reads a DOS name from left to right, first the drive, then a root or UNC start, then the
 * components, and finds the last component by a scan from the right.
 */
#include "doslayer/dos_path.h"

#include "doslayer/dos_names.h"

namespace namemend {
namespace {

bool StartsWithDrive(std::string_view name) {
  if (name.size() < 2 || name[1] != ':') return false;
  const char letter = AsciiUpper(name[0]);
  return letter >= 'A' && letter <= 'Z';
}

}  // namespace

DosPath ParseDosPath(std::string_view name) {
  DosPath path;
  std::size_t i = 0;
  if (StartsWithDrive(name)) {
    path.drive = name[0];
    i = 2;
  }
  if (i < name.size() && IsDosSeparator(name[i])) {
    path.rooted = true;
    path.unc =
        path.drive == 0 && i + 1 < name.size() && IsDosSeparator(name[i + 1]);
  }
  while (i < name.size()) {
    if (IsDosSeparator(name[i])) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < name.size() && !IsDosSeparator(name[i])) ++i;
    path.components.push_back(name.substr(start, i - start));
  }
  return path;
}

std::size_t LastComponentStart(std::string_view name) {
  // i is one past the byte tested, so the unsigned index can stop at 0 and is itself the answer:
  // in "a/b\c" the backslash at 3 gives 4.
  for (std::size_t i = name.size(); i > 0; --i) {
    if (IsDosSeparator(name[i - 1])) return i;
  }
  return StartsWithDrive(name) ? 2 : 0;
}

}  // namespace namemend
