#include "host/win32/win32_path.h"

#include "doslayer/dos_formats.h"
#include "doslayer/dos_names.h"
#include "host/win32/win32_text.h"

namespace namemend {
namespace {

// Appends the components of path but the last `leave` ones, each followed
// by a separator, after the drive or UNC start. missing: the error for a
// component that does not convert.
std::uint16_t AppendPrefix(const DosPath& path, std::size_t leave,
                           std::wstring& out) {
  out.clear();
  if (path.drive != 0) {
    out += static_cast<wchar_t>(static_cast<unsigned char>(path.drive));
    out += L':';
  }
  if (path.unc) {
    out += L"\\\\";
  } else if (path.rooted) {
    out += L'\\';
  }
  std::wstring wide;
  for (std::size_t i = 0; i + leave < path.components.size(); ++i) {
    const std::string_view component = path.components[i];
    if (IsDosDeviceName(component)) return dos_error::kAccessDenied;
    if (!WideFromUtf8(component, wide)) return dos_error::kPathNotFound;
    out += wide;
    out += L'\\';
  }
  return 0;
}

}  // namespace

std::uint16_t WideFilePath(const DosPath& path, std::wstring& out) {
  if (path.components.empty()) return dos_error::kFileNotFound;
  std::wstring prefix;
  if (const std::uint16_t error = AppendPrefix(path, 1, prefix)) return error;
  return WideEntryPath(prefix, path.components.back(), out);
}

std::uint16_t WideDirectoryPrefix(const DosPath& path, std::wstring& out) {
  return AppendPrefix(path, 0, out);
}

std::uint16_t WideEntryPath(std::wstring_view prefix, std::string_view name,
                            std::wstring& out) {
  if (IsDosDeviceName(name)) return dos_error::kAccessDenied;
  std::wstring wide;
  if (name.empty() || name.find_first_of("\\/") != std::string_view::npos ||
      !WideFromUtf8(name, wide)) {
    return dos_error::kFileNotFound;
  }
  out.assign(prefix);
  out += wide;
  return 0;
}

}  // namespace namemend
