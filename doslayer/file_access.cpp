#include "doslayer/file_access.h"

namespace namemend {

FileAccess::FileAccess(Host& host) : host_(host) {}
void FileAccess::FileOpen(const std::string&, std::int16_t, std::int16_t,
                          FileHandle& handle, FileStatus& status) {
  handle = 0;
  status = dos_error::kFileNotFound;
}
void FileAccess::FileCreate(const std::string&, std::int16_t,
                            FileHandle& handle, FileStatus& status) {
  handle = 0;
  status = dos_error::kFileNotFound;
}
void FileAccess::FileClose(FileHandle) {}
void FileAccess::FileRead(FileHandle, std::string&, std::int16_t&,
                          FileStatus&) {}
void FileAccess::FileWrite(FileHandle, const std::string&, std::int16_t&,
                           FileStatus&) {}
std::int32_t FileAccess::FileSeek(FileHandle, std::int32_t) { return 0; }
void FileAccess::FileTell(FileHandle, std::int32_t&) {}
std::int32_t FileAccess::FileSeekEnd(FileHandle) { return 0; }
std::int32_t FileAccess::FileSeekRelative(FileHandle, std::int32_t) {
  return 0;
}
std::int32_t FileAccess::FileSeekRecord(FileHandle, std::int16_t,
                                        std::int16_t) {
  return 0;
}
void FileAccess::FileSetLength(FileHandle, std::int32_t, FileStatus&) {}
void FileAccess::FileSize(FileHandle, std::int32_t&) {}

}  // namespace namemend
