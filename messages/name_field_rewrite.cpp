#include "messages/name_field_rewrite.h"

#include <span>

#include "doslayer/dos_formats.h"
#include "messages/name_field_writer.h"
#include "namemap/name_field.h"

namespace namemend {

MessageTaken ProcessMessage(RunContext& context, const NameMap& nameMap,
                            const std::string& fullPath, Beside beside) {
  NameFieldWriter writer(context.files, fullPath);
  const bool workers = beside == Beside::Workers;
  if (const FileStatus status = writer.openStatus(); status != 0) {
    // A want the run's own thread may not have: it tries again later.
    if (workers && IsWantOfResources(status)) {
      return MessageTaken::Left;
    }
    return MessageTaken::Done;  // not open for reading and writing
  }
  if (workers && context.host.NameCount(writer.handle()) > 1) {
    return MessageTaken::Left;
  }

  context.fieldBuffer.assign(kNameFieldSize, ' ');
  std::int16_t count = 0;
  FileStatus readStatus = 0;
  writer.ReadUnlocked(context.fieldBuffer, count, readStatus);
  // A read that failed outright tells nothing of the field: never write
  // over a name that could not be read. A short read is a short file.
  const auto matches = readStatus <= 0
                           ? nameMap.Matches(ComparedName(context.fieldBuffer))
                           : std::span<const std::uint32_t>();
  // Every write for the file is made under one lock of its name field,
  // and only when the field still holds the name that was compared: a
  // field another program holds or has changed meanwhile is left alone.
  if (!matches.empty() &&
      writer.LockUnchanged(context.fieldBuffer, count, context.lockedField)) {
    // Made before the first write, so that a want of memory never comes
    // between two writes of one file.
    std::string field(kNameFieldSize, ' ');
    for (const std::uint32_t position : matches) {
      FillNameField(nameMap.entry(position).replacementName, field);
      FileStatus status = 0;
      if (writer.Write(field, status) == FieldWrite::Written) {
        context.adjustedCount += 1.0F;
      }
    }
    writer.Unlock();
  }
  return MessageTaken::Done;
}

}  // namespace namemend
