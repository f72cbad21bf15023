// Whole files through a host: read at once, or written whole and flushed. The
// check reads NAMEMEND.CFG and files of saved names this way, and writes
// the latter, so that every file it opens goes through the host's rules.
#ifndef NAMEMEND_CHECK_WHOLE_FILE_H_
#define NAMEMEND_CHECK_WHOLE_FILE_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "doslayer/host.h"
#include "doslayer/portable_host.h"

namespace namemend {

// Reads every byte of the file the DOS name opens for reading. Gives 0, or
// the DOS error code of the open, a seek or a read that failed.
std::uint16_t ReadWholeFile(Host& host, const std::string& dosName,
                            std::string& bytes);

// The system's words for a DOS error code that a call through the host
// gave (PortableHost::ErrorText), with the code after them for the curious:
// "No such file or directory (DOS error 2)".
std::string ErrorWords(PortableHost& host, std::uint16_t error);

// Writes bytes as the file the DOS name names, whole or not at all: first
// under a name of its own beside it (a new file, its owner's alone where
// the host has owners), flushed to the disk, then given the name, which
// is flushed too. Without replace a name that is taken gives 80; with it
// only a regular file is replaced (never a link or a directory), its name
// taken over, so that another name of that file keeps its bytes, and its
// permissions passed on where the host has them. On any failure nothing
// is left behind. Gives 0, or the DOS error code with its ErrorWords in
// words.
std::uint16_t WriteNewFile(PortableHost& host, const std::string& dosName,
                           std::string_view bytes, bool replace,
                           std::string& words);

// The bytes of a file: a function that hands them in order, in pieces, to
// the function it is given.
using FileBytes =
    std::function<void(const std::function<void(std::string_view)>&)>;

// WriteNewFile over bytes that come in pieces; after a failed write the
// pieces that follow are not written.
std::uint16_t WriteNewFile(PortableHost& host, const std::string& dosName,
                           const FileBytes& bytes, bool replace,
                           std::string& words);

}  // namespace namemend

#endif  // NAMEMEND_CHECK_WHOLE_FILE_H_
