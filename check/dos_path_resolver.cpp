/*
 * Splits a DOS name in two and resolves the parts differently: the directory through SystemPathOf,
 * with the answer kept in directories_, and the last component by looking in that directory on
 * every call. A file made between two calls is therefore found, while a change to a directory
 * already looked up is not noticed. Errors are DOS codes: 2 for a missing file, 3 for a missing
 * path.
 */
#include "check/dos_path_resolver.h"

#include <system_error>
#include <utility>
#include <vector>

#include "doslayer/dos_names.h"
#include "host/system_host.h"

namespace namemend {
namespace fs = std::filesystem;
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Where the last component starts: after the last separator, else after a
// drive letter and colon, else at 0.
std::size_t LastComponentOf(std::string_view dos_name) {
  // The separator stays with the directory: MAIL\SUB/1.MSG gives 9, which splits it into MAIL\SUB/
  // and 1.MSG.
  for (std::size_t i = dos_name.size(); i > 0; --i) {
    if (IsSeparator(dos_name[i - 1])) return i;
  }
  if (dos_name.size() >= 2 && dos_name[1] == ':') return 2;
  return 0;
}

}  // namespace

std::string EntryIgnoringCase(const fs::path& directory,
                              std::string_view name) {
  std::error_code error;
  // The link itself is examined, not its target, so a dangling link still counts as an entry.
  if (fs::exists(fs::symlink_status(directory / std::string(name), error))) {
    return std::string(name);
  }
  std::string best;
  fs::directory_iterator it(directory, error);
  for (; !error && it != fs::directory_iterator(); it.increment(error)) {
    const std::string entry = it->path().filename().string();
    if (!EqualsIgnoringAsciiCase(entry, name)) continue;
    // Keeping the lowest makes the answer independent of the order in which the directory is
    // listed.
    if (best.empty() || entry < best) best = entry;
  }
  return best;
}

DosPathResolver::DosPathResolver(fs::path current_directory)
    : current_directory_(std::move(current_directory)) {}

ResolvedPath DosPathResolver::Resolve(std::string_view dos_name) {
  const std::size_t leaf_start = LastComponentOf(dos_name);
  const std::string_view directory = dos_name.substr(0, leaf_start);
  const std::string_view leaf = dos_name.substr(leaf_start);
  auto found = directories_.find(directory);
  if (found == directories_.end()) {
    found =
        directories_.emplace(std::string(directory), ResolveUncached(directory))
            .first;
  }
  // A copy, so that adding the last component leaves the kept directory as it is.
  ResolvedPath result = found->second;
  if (leaf.empty()) return result;
  if (result.error != 0) {
    result.error = 3;  // a directory component names nothing
    return result;
  }
  if (leaf == "." || leaf == "..") {
    result.host_path =
        (fs::path(result.host_path) / std::string(leaf)).string();
    return result;
  }
  const std::string entry = EntryIgnoringCase(result.host_path, leaf);
  result.host_path =
      (fs::path(result.host_path) / (entry.empty() ? std::string(leaf) : entry))
          .string();
  if (entry.empty()) result.error = 2;
  return result;
}

ResolvedPath DosPathResolver::ResolveUncached(std::string_view dos_name) const {
  const std::u8string current = current_directory_.u8string();
  const SystemPath found =
      SystemPathOf(dos_name, std::string(current.begin(), current.end()));
  return ResolvedPath{found.host_path, found.error};
}

}  // namespace namemend
