// DOS names spelled for the wide Win32 calls, in the long form ("\\?\C:\..."
// and "\\?\UNC\server\share\...") that Windows neither limits to 260
// characters nor rewrites (a name ending in a blank or a dot keeps it).
// The drive, a UNC start and the components keep their meaning (Windows
// has drives of its own, and letter case is the file system's business);
// "." and ".." are resolved here, as the long form leaves them to no one;
// a component that is not valid UTF-8 or that names a device never
// reaches a call.
#ifndef NAMEMEND_HOST_WIN32_WIN32_PATH_H_
#define NAMEMEND_HOST_WIN32_WIN32_PATH_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "doslayer/dos_path.h"

namespace namemend {

// The most UTF-16 units a long-form name may have.
inline constexpr std::size_t kLongPathLimit = 32767;

// In the functions below, start is the absolute directory, in the system's
// spelling ("C:\work", "\\server\share\dir", or either in the long form),
// that a relative name is read from: the current directory of the name's
// drive. A rooted name takes only start's drive (or UNC share) from it; a
// UNC name takes nothing from it.

// Sets out to the long-form name of the file that path names. ".." never climbs
// above the drive's or share's root. Errors: 5 when a component is a
// device's name, 3 when a directory component is not valid UTF-8, when
// start is no absolute directory, a UNC name has no share or the whole
// name is past kLongPathLimit, 2 when the last component is not valid
// UTF-8 or there is none.
std::uint16_t WideFilePath(const DosPath& path, std::wstring_view start,
                           std::wstring& out);

// Sets out to the long-form name of the directory that path names, ending
// in a separator, as the prefix of an entry name (or "*"). Errors: 5 for a
// device's name, 3 for a component that is not valid UTF-8 and as above.
std::uint16_t WideDirectoryPrefix(const DosPath& path, std::wstring_view start,
                                  std::wstring& out);

// Sets out to prefix followed by the entry name. Errors as for the last
// component of WideFilePath, and 2 for a name holding a separator or "." or
// "..".
std::uint16_t WideEntryPath(std::wstring_view prefix, std::string_view name,
                            std::wstring& out);

// The directory a prefix names, as the calls on the directory itself take
// it: without its last separator, but for a drive's root ("\\?\C:\").
std::wstring DirectoryItself(std::wstring_view prefix);

// A name as a user knows it: without the long form's "\\?\" start, a UNC
// name again starting with "\\".
std::wstring WithoutLongStart(std::wstring_view name);

}  // namespace namemend

#endif  // NAMEMEND_HOST_WIN32_WIN32_PATH_H_
