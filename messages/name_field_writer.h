// The one way a message file's name field (its first 36 bytes) is written,
// by the run and by a restore alike: the file is opened for reading and
// writing, the field is locked without waiting, read again and compared
// with what the writer expects there, and written only then; the lock is
// released before the file is closed.
#ifndef NAMEMEND_MESSAGES_NAME_FIELD_WRITER_H_
#define NAMEMEND_MESSAGES_NAME_FIELD_WRITER_H_

#include <cstdint>
#include <string>

#include "doslayer/file_access.h"

namespace namemend {

// How a message file is opened to have its name field written.
inline constexpr std::int16_t kNameFieldAccess = 2;   // reading and writing
inline constexpr std::int16_t kNameFieldSharing = 0;  // compatibility mode
// The field's place in the file: the locked and written region.
inline constexpr std::int32_t kNameFieldFirstByte = 1;
inline constexpr std::int32_t kNameFieldLength = 36;

// What a write of the field gave.
enum class FieldWrite : std::uint8_t {
  Written,           // every byte was taken
  StartUnreachable,  // the position could not be moved to the first byte
  Failed,            // the write failed or was cut short: see its status
  NotLocked,         // the field is not locked: nothing was written
};

// One message file open for a write of its name field. Not shared between
// threads: each rewrite or restore makes its own.
class NameFieldWriter {
 public:
  // Opens path for reading and writing in compatibility mode; openStatus()
  // tells how it went.
  NameFieldWriter(FileAccess& files, const std::string& path);
  // Releases the lock if it is still held, then closes the file: nothing
  // is left held, also when a failure ends the write early.
  ~NameFieldWriter();
  NameFieldWriter(const NameFieldWriter&) = delete;
  NameFieldWriter& operator=(const NameFieldWriter&) = delete;

  // 0 when the file is open, or the DOS error code that refused the open.
  FileStatus openStatus() const { return openStatus_; }
  bool open() const { return openStatus_ == 0; }
  // The open file's handle, for asking the host about the file.
  FileHandle handle() const { return handle_; }

  // Reads field.size() bytes where the open left the position (the first
  // byte) over field's first bytes, without the lock: enough to tell
  // whether a write is wanted, never enough to write. count and status as
  // FileAccess::FileRead.
  void ReadUnlocked(std::string& field, std::int16_t& count,
                    FileStatus& status);

  // Locks the field, not waiting: 0, or the DOS error code (33 when another
  // program holds a lock on it).
  FileStatus Lock();

  // Reads field.size() bytes from the first byte over field's first bytes.
  // Gives false when the position could not be moved there or the read
  // failed outright (a short read is a short file); count as FileRead. An
  // empty field reads nothing and gives true.
  bool ReadField(std::string& field, std::int16_t& count);

  // Locks the field and reads it again into locked (36 blanks first): true
  // when the lock was had and the field still holds expected, count bytes
  // of it read as before. When false, nothing is left locked.
  bool LockUnchanged(const std::string& expected, std::int16_t expectedCount,
                     std::string& locked);

  // Writes field at the first byte, only under the lock. An empty field
  // moves the position and writes nothing (an empty DOS write would cut
  // the file). status: the DOS error of a failed write.
  FieldWrite Write(const std::string& field, FileStatus& status);

  // Makes length the file's end, only under the lock. Gives 0, the DOS
  // error code of the cut, or 33 when the field is not locked.
  FileStatus Cut(std::int32_t length);

  // Releases the lock; nothing when none is held.
  void Unlock();

 private:
  FileAccess& files_;
  FileHandle handle_ = 0;
  FileStatus openStatus_ = 0;
  bool locked_ = false;
};

}  // namespace namemend

#endif  // NAMEMEND_MESSAGES_NAME_FIELD_WRITER_H_
