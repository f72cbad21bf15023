// Where a DOS name lands on the host file system: the directory part as the
// host itself resolves it (SystemPathOf), the last component the entry that
// spells it exactly, else the lowest in byte order of those equal to it
// without regard to ASCII letter case (on a file system that ignores case
// itself, the one it finds).
// namemend-check places every write with it: by the host's rules rather
// than by what a search found, so that any name a run opens is placed,
// whether a search returned it or not.
#ifndef NAMEMEND_CHECK_DOS_PATH_RESOLVER_H_
#define NAMEMEND_CHECK_DOS_PATH_RESOLVER_H_

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace namemend {

struct ResolvedPath {
  std::string host_path;  // absolute; the last component as written if absent
  // 0 when every component names an entry, 2 when all but the last do, 3
  // when a directory component names nothing (or another drive is named).
  std::uint16_t error = 0;
};

class DosPathResolver {
 public:
  // Relative DOS names read from current_directory, an absolute host path.
  explicit DosPathResolver(std::filesystem::path current_directory);

  // The host path of the DOS name. The directory part of each name is
  // looked up once and kept: the tree is taken not to change meanwhile.
  ResolvedPath Resolve(std::string_view dos_name);

 private:
  ResolvedPath ResolveUncached(std::string_view dos_name) const;

  std::filesystem::path current_directory_;
  std::map<std::string, ResolvedPath, std::less<>> directories_;
};

// The entry of directory equal to name without regard to ASCII case that
// the host takes (the exact spelling if there is one, else the lowest in
// byte order); empty when there is none or the directory cannot be read.
std::string EntryIgnoringCase(const std::filesystem::path& directory,
                              std::string_view name);

}  // namespace namemend

#endif  // NAMEMEND_CHECK_DOS_PATH_RESOLVER_H_
