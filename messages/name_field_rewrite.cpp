#include "messages/name_field_rewrite.h"

namespace namemend {
namespace {

constexpr std::int16_t kReadWrite = 2;
constexpr std::int16_t kCompatibilityMode = 0;
constexpr std::int32_t kFirstByte = 1;

// Writes the first 36 bytes of the replacement name at the start of the
// file. Gives true when every byte was taken; writes nothing when the
// position could not be moved to the start, where a write would land past
// the name field.
bool WriteNameField(FileAccess& files, FileHandle handle,
                    const std::string& replacementName) {
  if (files.FileSeek(handle, kFirstByte) != 0) return false;
  std::int16_t count = 0;
  FileStatus status = 0;
  if (replacementName.size() == kNameFieldSize) {
    files.FileWrite(handle, replacementName, count, status);
  } else {
    files.FileWrite(handle, replacementName.substr(0, kNameFieldSize), count,
                    status);
  }
  return status == 0;
}

}  // namespace

std::string_view ComparedName(std::string_view field) {
  const std::string_view name = TrimBlanks(field);
  return name.substr(0, name.find('\0'));
}

void ProcessMessage(RunContext& context, const NameMap& nameMap,
                    const std::string& fullPath) {
  FileAccess& files = context.files;
  FileHandle handle = 0;
  FileStatus status = 0;
  files.FileOpen(fullPath, kReadWrite, kCompatibilityMode, handle, status);
  if (status != 0) return;  // not open for reading and writing: left alone

  context.fieldBuffer.assign(kNameFieldSize, ' ');
  std::int16_t count = 0;
  FileStatus readStatus = 0;
  files.FileRead(handle, context.fieldBuffer, count, readStatus);
  // A read that failed outright tells nothing of the field: never write
  // over a name that could not be read. A short read is a short file.
  if (readStatus <= 0) {
    const std::string_view name = ComparedName(context.fieldBuffer);
    for (const std::uint32_t position : nameMap.Matches(name)) {
      const MapEntry& entry = nameMap.entry(position);
      if (WriteNameField(files, handle, entry.replacementName)) {
        context.adjustedCount += 1.0F;
      }
    }
  }
  files.FileClose(handle);
}

}  // namespace namemend
