// The file handle operations: open, create, close, read, write and the
// file-position family, over the Host, taking and giving the program's
// strings and 16-bit status words. Outputs are written only where an
// operation's comment says so; every other output keeps what the caller
// left in it. Strings are never resized: a caller sizes a string before a
// read to the number of bytes wanted.
//
// Names are copied into a path buffer of the host's path limit plus a NUL:
// the copy stops before a NUL in the name or at its end, and a name longer
// than the host takes is refused with status 3, never cut (a cut name would
// name another file).
#ifndef NAMEMEND_DOSLAYER_FILE_ACCESS_H_
#define NAMEMEND_DOSLAYER_FILE_ACCESS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "doslayer/host.h"

namespace namemend {

using FileHandle = std::uint16_t;
// 0 success, a DOS error code on failure, -1 for a short transfer.
using FileStatus = std::int16_t;
inline constexpr FileStatus kShortTransfer = -1;
// What a move of the file position gives when the host refused it.
inline constexpr std::int32_t kMoveFailed = -1;

// The name-copy rule of the path and pattern buffers: copies name up to its
// first NUL into buffer and ends it with a NUL. Gives false, and leaves
// buffer untouched, when that does not fit (a name is never cut).
bool CopyDosName(const std::string& name, std::vector<char>& buffer);

class FileAccess {
 public:
  explicit FileAccess(Host& host);

  // Opens name with the access code (0 read, 1 write, 2 both) and, from DOS
  // 3.0 on, the sharing mode. On success handle = the new handle and
  // status = 0; on refusal handle = 0 and status = the DOS error code. An
  // empty name gives status 2 and leaves handle and the host alone; a name
  // longer than the host takes gives 3 and is never cut.
  void FileOpen(const std::string& name, std::int16_t access,
                std::int16_t sharing, FileHandle& handle, FileStatus& status);

  // Creates name (or empties it) with the attribute. handle and status as
  // FileOpen; an empty name gives status 2 and handle 0.
  void FileCreate(const std::string& name, std::int16_t attribute,
                  FileHandle& handle, FileStatus& status);

  // Releases the handle. Reports nothing.
  void FileClose(FileHandle handle);

  // Reads buffer.size() bytes at the position over buffer's first bytes;
  // bytes past those read keep their values. count = the bytes moved;
  // status = 0 when all moved, -1 when fewer, the DOS error code (count 0)
  // when the read fails. An empty buffer writes neither output and calls
  // nothing. One call moves at most 32,767 bytes (the largest count): a
  // longer buffer moves its first 32,767 at most and gives status -1.
  void FileRead(FileHandle handle, std::string& buffer, std::int16_t& count,
                FileStatus& status);

  // Writes all of buffer at the position; outputs, the empty buffer and
  // the 32,767-byte limit as FileRead.
  void FileWrite(FileHandle handle, const std::string& buffer,
                 std::int16_t& count, FileStatus& status);

  // The moves below give the new 0-based offset the host reports, or
  // kMoveFailed (-1) when the move fails; they report nothing else.

  // Moves to the 1-based position.
  std::int32_t FileSeek(FileHandle handle, std::int32_t position);
  // position = the current 1-based position; left alone when the handle's
  // position cannot be asked (a handle that is not open).
  void FileTell(FileHandle handle, std::int32_t& position);
  // Moves to the end; gives the new offset (the file's length).
  std::int32_t FileSeekEnd(FileHandle handle);
  // Moves by delta from the current position. A negative delta is taken
  // from the current offset and the result reached from the start.
  std::int32_t FileSeekRelative(FileHandle handle, std::int32_t delta);
  // Moves to the start of the 1-based record of recordLength bytes, in
  // 16-bit unsigned arithmetic; gives the new offset.
  std::int32_t FileSeekRecord(FileHandle handle, std::int16_t recordLength,
                              std::int16_t recordNumber);
  // Makes length the file's end (cut or extended) and leaves the position
  // there. status = 0, or the error code of the first call that failed.
  void FileSetLength(FileHandle handle, std::int32_t length,
                     FileStatus& status);
  // Locks length bytes from the 1-based position, not waiting: status = 0,
  // or the DOS error code (33 when another process holds a lock there).
  void FileLock(FileHandle handle, std::int32_t position, std::int32_t length,
                FileStatus& status);
  // Releases a region that FileLock locked on this handle; status as
  // FileLock.
  void FileUnlock(FileHandle handle, std::int32_t position, std::int32_t length,
                  FileStatus& status);
  // size = the file's length in bytes; the position is unchanged. size is
  // left alone when the handle's position or end cannot be asked.
  void FileSize(FileHandle handle, std::int32_t& size);

 private:
  // Copies name into the path buffer for a call: 0, or the status given
  // without calling DOS (2 for an empty name, 3 for one it cannot pass).
  FileStatus PassName(const std::string& name);
  // handle and status of an open or create that the host answered.
  static void SetHandleFromReply(const DosReply& reply, FileHandle& handle,
                                 FileStatus& status);
  // Writes count and status of a read or write of wanted bytes that asked
  // the host for asked bytes.
  static void Report(const DosReply& reply, std::uint16_t asked,
                     std::size_t wanted, std::int16_t& count,
                     FileStatus& status);

  Host& host_;
  std::vector<char> pathBuffer_;  // the last name copied, NUL-ended
};

}  // namespace namemend

#endif  // NAMEMEND_DOSLAYER_FILE_ACCESS_H_
