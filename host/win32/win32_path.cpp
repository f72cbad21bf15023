/*
 * Turns a parsed DOS path and a starting directory into the "\\?\" name that the wide Windows
 * calls take. Windows resolves nothing behind that start, so ".", ".." and separators are settled
 * here. A file's path is split: its directory goes through Resolve to become a prefix ending in a
 * separator, and the last component is then checked and appended. The functions that can fail
 * return 0 or a DOS error code, and their output counts only when they return 0.
 */
#include "host/win32/win32_path.h"

#include <vector>

#include "doslayer/dos_formats.h"
#include "doslayer/dos_names.h"
#include "host/win32/win32_text.h"

namespace namemend {
namespace {

constexpr std::wstring_view kLongStart = L"\\\\?\\";
constexpr std::wstring_view kLongUncStart = L"\\\\?\\UNC\\";

bool IsWideSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// The components of a wide name, empty ones left out.
std::vector<std::wstring> WideComponents(std::wstring_view name) {
  std::vector<std::wstring> components;
  std::size_t i = 0;
  while (i < name.size()) {
    if (IsWideSeparator(name[i])) {
      ++i;
      continue;
    }
    const std::size_t begin = i;
    while (i < name.size() && !IsWideSeparator(name[i])) ++i;
    components.emplace_back(name.substr(begin, i - begin));
  }
  return components;
}

// An absolute name taken apart: its root in the long form ("\\?\C:" or
// "\\?\UNC\server\share", no separator at the end) and the components
// below it.
struct WideRoot {
  std::wstring root;
  std::vector<std::wstring> components;
};

// start read as an absolute directory; false when it is none.
bool ReadStart(std::wstring_view start, WideRoot& out) {
  // The long start comes off first, so that "\\?\UNC\srv\share\a" and "\\srv\share\a" take the
  // same branch below.
  const std::wstring known(WithoutLongStart(start));
  std::wstring_view name = known;
  if (name.size() >= 2 && IsWideSeparator(name[0]) &&
      IsWideSeparator(name[1])) {
    std::vector<std::wstring> components = WideComponents(name);
    // A network root needs both a server and a share.
    if (components.size() < 2) return false;
    out.root =
        std::wstring(kLongUncStart) + components[0] + L'\\' + components[1];
    out.components.assign(components.begin() + 2, components.end());
    return true;
  }
  // "C:" and "C:\a" pass; "C:a" is relative to the drive's current directory and so is no absolute
  // start.
  if (name.size() < 2 || name[1] != L':' ||
      (name.size() > 2 && !IsWideSeparator(name[2]))) {
    return false;
  }
  out.root = std::wstring(kLongStart) + name[0] + L':';
  out.components = WideComponents(name.substr(2));
  return true;
}

// The long-form name of the directory path names, as a root and the
// components below it, "." and ".." resolved.
std::uint16_t Resolve(const DosPath& path, std::wstring_view start,
                      WideRoot& out) {
  out = WideRoot{};
  // Index of the first component below the root; the branches for names with their own root move
  // it past the parts they use up.
  std::size_t first = 0;
  const std::vector<std::string_view>& parts = path.components;
  if (path.unc && !parts.empty() && parts[0] == "?") {
    // A name written in the long form already: "\\?\C:\..." or
    // "\\?\UNC\server\share\...".
    if (parts.size() >= 2 && parts[1].size() == 2 && parts[1][1] == ':' &&
        AsciiUpper(parts[1][0]) >= 'A' && AsciiUpper(parts[1][0]) <= 'Z') {
      out.root = std::wstring(kLongStart) +
                 static_cast<wchar_t>(static_cast<unsigned char>(parts[1][0])) +
                 L':';
      out.components.clear();
      first = 2;
    } else if (parts.size() >= 2 && EqualsIgnoringAsciiCase(parts[1], "UNC")) {
      first = 2;
    } else {
      return dos_error::kPathNotFound;
    }
  }
  if (path.unc && out.root.empty()) {
    // For "\\?\UNC\srv\share\x" first is 2, so four parts are needed; it then moves to 4 and only
    // x remains below the root. For "\\srv\share\x" it goes from 0 to 2.
    if (parts.size() < first + 2) return dos_error::kPathNotFound;
    std::wstring server;
    std::wstring share;
    for (std::size_t i = 0; i < 2; ++i) {
      const std::string_view component = parts[first + i];
      // Dots cannot stand for a server or share, and here they would end up in the root
      // unresolved.
      if (component == "." || component == ".." ||
          !WideFromUtf8(component, i == 0 ? server : share)) {
        return dos_error::kPathNotFound;
      }
    }
    out.root = std::wstring(kLongUncStart) + server + L'\\' + share;
    out.components.clear();
    first += 2;
  } else if (!path.unc) {
    // Read even for a rooted path, since that still takes its drive or share from start.
    if (!ReadStart(start, out)) return dos_error::kPathNotFound;
    if (path.drive != 0) {
      // A drive of its own: start is that drive's current directory.
      out.root.resize(kLongStart.size());
      out.root += static_cast<wchar_t>(static_cast<unsigned char>(path.drive));
      out.root += L':';
    }
    // "\x" keeps the root and drops the current directory's components.
    if (path.rooted) out.components.clear();
  }
  std::wstring wide;
  for (std::size_t i = first; i < path.components.size(); ++i) {
    const std::string_view component = path.components[i];
    // Behind the long start a device's name would be an ordinary file name, so it is refused here
    // for every directory on the way.
    if (IsDosDeviceName(component)) return dos_error::kAccessDenied;
    if (component == ".") continue;
    if (component == "..") {
      // At the root ".." stays there: from "C:\a", "..\..\b" gives "C:\b".
      if (!out.components.empty()) out.components.pop_back();
      continue;
    }
    if (!WideFromUtf8(component, wide)) return dos_error::kPathNotFound;
    out.components.push_back(wide);
  }
  return 0;
}

}  // namespace

std::uint16_t WideFilePath(const DosPath& path, std::wstring_view start,
                           std::wstring& out) {
  if (path.components.empty()) return dos_error::kFileNotFound;
  const std::string_view name = path.components.back();
  std::wstring prefix;
  if (name == "." || name == "..") {
    // The directory itself, or its parent, named as a file.
    if (const std::uint16_t error = WideDirectoryPrefix(path, start, prefix)) {
      return error;
    }
    out = DirectoryItself(prefix);
    return 0;
  }
  // Works on a copy without the last component: "sub\1.MSG" from "C:\area" gives the prefix
  // "\\?\C:\area\sub\", and 1.MSG is left for WideEntryPath to check.
  DosPath directory = path;
  directory.components.pop_back();
  if (const std::uint16_t error =
          WideDirectoryPrefix(directory, start, prefix)) {
    return error;
  }
  return WideEntryPath(prefix, name, out);
}

std::uint16_t WideDirectoryPrefix(const DosPath& path, std::wstring_view start,
                                  std::wstring& out) {
  WideRoot resolved;
  if (const std::uint16_t error = Resolve(path, start, resolved)) {
    return error;
  }
  out = resolved.root;
  // The prefix ends in a separator even for a bare root, so an entry's name can be appended
  // directly.
  out += L'\\';
  for (const std::wstring& component : resolved.components) {
    out += component;
    out += L'\\';
  }
  if (out.size() > kLongPathLimit) return dos_error::kPathNotFound;
  return 0;
}

std::uint16_t WideEntryPath(std::wstring_view prefix, std::string_view name,
                            std::wstring& out) {
  // Tested before the other rules, so a device's name gives "access denied" rather than "not
  // found".
  if (IsDosDeviceName(name)) return dos_error::kAccessDenied;
  std::wstring wide;
  // The name must be one real entry of the directory; with a separator or dots in it, it could
  // point elsewhere or be taken literally.
  if (name.empty() || name == "." || name == ".." ||
      name.find_first_of("\\/") != std::string_view::npos ||
      !WideFromUtf8(name, wide)) {
    return dos_error::kFileNotFound;
  }
  if (prefix.size() + wide.size() > kLongPathLimit) {
    return dos_error::kPathNotFound;
  }
  out.assign(prefix);
  out += wide;
  return 0;
}

std::wstring DirectoryItself(std::wstring_view prefix) {
  std::wstring directory(prefix);
  // "\\?\C:\a\" loses its last separator, but "\\?\C:\" keeps it, as without it the name would
  // mean the volume and not its root directory.
  if (directory.size() > 1 && directory.back() == L'\\' &&
      directory[directory.size() - 2] != L':') {
    directory.pop_back();
  }
  return directory;
}

std::wstring WithoutLongStart(std::wstring_view name) {
  // The UNC start has to be tested first because it begins with the shorter one; otherwise
  // "\\?\UNC\srv\share" would become "UNC\srv\share".
  if (name.starts_with(kLongUncStart)) {
    return L"\\\\" + std::wstring(name.substr(kLongUncStart.size()));
  }
  if (name.starts_with(kLongStart)) {
    return std::wstring(name.substr(kLongStart.size()));
  }
  return std::wstring(name);
}

}  // namespace namemend
