#include "messages/name_field_rewrite.h"

#include <span>

#include "doslayer/dos_formats.h"
#include "namemap/name_field.h"

namespace namemend {
namespace {

constexpr std::int16_t kReadWrite = 2;
constexpr std::int16_t kCompatibilityMode = 0;
constexpr std::int32_t kFirstByte = 1;
constexpr std::int32_t kFieldLength = static_cast<std::int32_t>(kNameFieldSize);

// Reads the name field from the start of the file into field (36 blanks
// first, so that a short file leaves blanks). Gives false when the read
// failed outright or the position could not be moved to the start.
bool ReadNameField(FileAccess& files, FileHandle handle, std::string& field,
                   std::int16_t& count) {
  field.assign(kNameFieldSize, ' ');
  if (files.FileSeek(handle, kFirstByte) != 0) return false;
  FileStatus status = 0;
  count = 0;
  files.FileRead(handle, field, count, status);
  return status <= 0;  // a short read is a short file
}

// Locks the name field, not waiting, and reads it again: true when the
// lock was had and the field still holds what was compared. When false,
// nothing is locked.
bool LockUnchangedField(RunContext& context, FileHandle handle,
                        std::int16_t firstCount) {
  FileAccess& files = context.files;
  FileStatus status = 0;
  files.FileLock(handle, kFirstByte, kFieldLength, status);
  if (status != 0) return false;  // another program holds it, or no lock
  std::int16_t count = 0;
  if (ReadNameField(files, handle, context.lockedField, count) &&
      count == firstCount && context.lockedField == context.fieldBuffer) {
    return true;
  }
  files.FileUnlock(handle, kFirstByte, kFieldLength, status);
  return false;
}

// Writes field, the 36 bytes of a replacement, at the start of the file.
// Gives true when every byte was taken; writes nothing when the position
// could not be moved to the start, where a write would land past the name
// field.
bool WriteNameField(FileAccess& files, FileHandle handle,
                    const std::string& field) {
  if (files.FileSeek(handle, kFirstByte) != 0) return false;
  std::int16_t count = 0;
  FileStatus status = 0;
  files.FileWrite(handle, field, count, status);
  return status == 0;
}

// Closes an open message file when its rewrite ends, by a failure too:
// the close drops any lock the rewrite holds, so that nothing of a failed
// rewrite is left held.
class CloseAtEnd {
 public:
  CloseAtEnd(FileAccess& files, FileHandle handle)
      : files_(files), handle_(handle) {}
  ~CloseAtEnd() { files_.FileClose(handle_); }
  CloseAtEnd(const CloseAtEnd&) = delete;
  CloseAtEnd& operator=(const CloseAtEnd&) = delete;

 private:
  FileAccess& files_;
  FileHandle handle_;
};

}  // namespace

MessageTaken ProcessMessage(RunContext& context, const NameMap& nameMap,
                            const std::string& fullPath, Beside beside) {
  FileAccess& files = context.files;
  FileHandle handle = 0;
  FileStatus status = 0;
  files.FileOpen(fullPath, kReadWrite, kCompatibilityMode, handle, status);
  const bool workers = beside == Beside::Workers;
  if (status != 0) {
    // A want the run's own thread may not have: it tries again later.
    if (workers && (status == dos_error::kTooManyOpenFiles ||
                    status == dos_error::kNotEnoughMemory)) {
      return MessageTaken::Left;
    }
    return MessageTaken::Done;  // not open for reading and writing
  }
  const CloseAtEnd closed(files, handle);
  if (workers && context.host.NameCount(handle) > 1) return MessageTaken::Left;

  context.fieldBuffer.assign(kNameFieldSize, ' ');
  std::int16_t count = 0;
  FileStatus readStatus = 0;
  files.FileRead(handle, context.fieldBuffer, count, readStatus);
  // A read that failed outright tells nothing of the field: never write
  // over a name that could not be read. A short read is a short file.
  const auto matches = readStatus <= 0
                           ? nameMap.Matches(ComparedName(context.fieldBuffer))
                           : std::span<const std::uint32_t>();
  // Every write for the file is made under one lock of its name field,
  // and only when the field still holds the name that was compared: a
  // field another program holds or has changed meanwhile is left alone.
  if (!matches.empty() && LockUnchangedField(context, handle, count)) {
    // Made before the first write, so that a want of memory never comes
    // between two writes of one file.
    std::string field(kNameFieldSize, ' ');
    for (const std::uint32_t position : matches) {
      FillNameField(nameMap.entry(position).replacementName, field);
      if (WriteNameField(files, handle, field)) {
        context.adjustedCount += 1.0F;
      }
    }
    FileStatus unlocked = 0;
    files.FileUnlock(handle, kFirstByte, kFieldLength, unlocked);
  }
  return MessageTaken::Done;
}

}  // namespace namemend
