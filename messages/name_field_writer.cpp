#include "messages/name_field_writer.h"

#include "doslayer/dos_formats.h"
#include "namemap/name_field.h"

namespace namemend {

static_assert(kNameFieldLength == static_cast<std::int32_t>(kNameFieldSize));

NameFieldWriter::NameFieldWriter(FileAccess& files, const std::string& path)
    : files_(files) {
  files_.FileOpen(path, kNameFieldAccess, kNameFieldSharing, handle_,
                  openStatus_);
}

NameFieldWriter::~NameFieldWriter() {
  if (!open()) return;
  Unlock();
  files_.FileClose(handle_);
}

void NameFieldWriter::ReadUnlocked(std::string& field, std::int16_t& count,
                                   FileStatus& status) {
  files_.FileRead(handle_, field, count, status);
}

FileStatus NameFieldWriter::Lock() {
  FileStatus status = 0;
  files_.FileLock(handle_, kNameFieldFirstByte, kNameFieldLength, status);
  locked_ = status == 0;
  return status;
}

bool NameFieldWriter::ReadField(std::string& field, std::int16_t& count) {
  count = 0;
  if (field.empty()) return true;
  if (files_.FileSeek(handle_, kNameFieldFirstByte) != 0) return false;
  FileStatus status = 0;
  files_.FileRead(handle_, field, count, status);
  return status <= 0;
}

bool NameFieldWriter::LockUnchanged(const std::string& expected,
                                    std::int16_t expectedCount,
                                    std::string& locked) {
  if (Lock() != 0) return false;  // another program holds it, or no lock
  locked.assign(kNameFieldSize, ' ');
  std::int16_t count = 0;
  if (ReadField(locked, count) && count == expectedCount &&
      locked == expected) {
    return true;
  }
  Unlock();
  return false;
}

FieldWrite NameFieldWriter::Write(const std::string& field,
                                  FileStatus& status) {
  status = 0;
  if (!locked_) return FieldWrite::NotLocked;
  // A write anywhere else would land past the name field.
  if (files_.FileSeek(handle_, kNameFieldFirstByte) != 0) {
    return FieldWrite::StartUnreachable;
  }
  std::int16_t count = 0;
  files_.FileWrite(handle_, field, count, status);
  return status == 0 ? FieldWrite::Written : FieldWrite::Failed;
}

FileStatus NameFieldWriter::Cut(std::int32_t length) {
  if (!locked_) return static_cast<FileStatus>(dos_error::kLockViolation);
  FileStatus status = 0;
  files_.FileSetLength(handle_, length, status);
  return status;
}

void NameFieldWriter::Unlock() {
  if (!locked_) return;
  locked_ = false;
  FileStatus status = 0;
  files_.FileUnlock(handle_, kNameFieldFirstByte, kNameFieldLength, status);
}

}  // namespace namemend
