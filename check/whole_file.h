// Whole files through a host: read at once, or written as a new file. The
// check reads NAMEMEND.CFG and files of saved names this way, and writes
// the latter, so that every file it opens goes through the host's rules.
#ifndef NAMEMEND_CHECK_WHOLE_FILE_H_
#define NAMEMEND_CHECK_WHOLE_FILE_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "doslayer/host.h"

namespace namemend {

// Reads every byte of the file the DOS name opens for reading. Gives 0, or
// the DOS error code of the open, a seek or a read that failed.
std::uint16_t ReadWholeFile(Host& host, const std::string& dos_name,
                            std::string& bytes);

// Writes bytes as the file the DOS name makes: only a new file (80 when
// the name is taken; a new file is its owner's alone to read where the
// host has owners), or with replace also an existing regular file emptied
// first (never through a link), which keeps its own permissions. Gives 0
// or the DOS error code.
std::uint16_t WriteNewFile(Host& host, const std::string& dos_name,
                           std::string_view bytes, bool replace);

}  // namespace namemend

#endif  // NAMEMEND_CHECK_WHOLE_FILE_H_
