// DOS names spelled for the wide Win32 calls. The drive, a UNC start and
// the components keep their meaning (Windows has drives of its own, and
// letter case is the file system's business); a component that is not
// valid UTF-8 or that names a device never reaches a call.
#ifndef NAMEMEND_HOST_WIN32_WIN32_PATH_H_
#define NAMEMEND_HOST_WIN32_WIN32_PATH_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "doslayer/dos_path.h"

namespace namemend {

// The wide name of the file path names into out. Errors: 5 when a
// component is a device's name, 3 when a directory component is not valid
// UTF-8, 2 when the last one is not or there is none.
std::uint16_t WideFilePath(const DosPath& path, std::wstring& out);

// The wide name of the directory path names, as a prefix to which an entry
// name (or "*") is appended: it ends in a separator, or is a drive ("C:")
// or empty for the current directory. Errors: 5 for a device's name, 3
// for a component that is not valid UTF-8.
std::uint16_t WideDirectoryPrefix(const DosPath& path, std::wstring& out);

// prefix followed by the entry name. Errors as for the last component of
// WideFilePath, and 2 for a name holding a separator.
std::uint16_t WideEntryPath(std::wstring_view prefix, std::string_view name,
                            std::wstring& out);

}  // namespace namemend

#endif  // NAMEMEND_HOST_WIN32_WIN32_PATH_H_
