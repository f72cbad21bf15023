#include "check/area_names.h"

#include "namemap/name_field.h"

namespace namemend {
namespace {

// True when the field's file comes before the file at path in name order.
bool FirstInNameOrder(const SeenField& field, std::string_view path) {
  const std::string_view directory = field.directory;
  if (path.starts_with(directory)) {
    return field.name < path.substr(directory.size());
  }
  return directory < path.substr(0, directory.size());
}

}  // namespace

void SeenNames::Note(const SeenField& field) {
  const std::string_view name = ComparedName(field.bytes);
  // The shard from bits the table's own buckets hardly use.
  Shard& shard = shards_[(NameHash{}(name) >> 16) % kShards];
  const MutexLock lock(shard.mutex);
  auto found = shard.names.find(name);
  if (found == shard.names.end()) {
    found = shard.names.emplace(std::string(name), AreaName{}).first;
    found->second.example = field.directory + std::string(field.name);
  } else if (FirstInNameOrder(field, found->second.example)) {
    // The workers note files in no set order: the example is the first
    // file in name order, whichever worker comes to it.
    found->second.example = field.directory + std::string(field.name);
  }
  ++found->second.files;
  if (IsFilledNameField(field.bytes, name)) ++found->second.written;
}

AreaNames SeenNames::Drain() {
  AreaNames names;
  for (Shard& shard : shards_) {
    const MutexLock lock(shard.mutex);
    names.merge(shard.names);
  }
  return names;
}

}  // namespace namemend
