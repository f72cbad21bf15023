#include "check/area_names.h"

#include <algorithm>

#include "messages/name_field_rewrite.h"
#include "namemap/name_map.h"

namespace namemend {

bool IsWrittenForm(std::string_view field, std::string_view name) {
  return field.size() == kNameFieldSize && field.starts_with(name) &&
         field.find_first_not_of('\0', name.size()) == std::string_view::npos;
}

void SeenNames::Note(const SeenField& field) {
  std::array<char, kNameFieldSize> bytes{};
  bytes.fill(' ');
  std::copy_n(field.bytes.begin(), std::min(field.bytes.size(), bytes.size()),
              bytes.begin());
  const std::string_view name =
      ComparedName(std::string_view(bytes.data(), bytes.size()));
  // The shard from bits the table's own buckets hardly use.
  Shard& shard = shards_[(NameHash{}(name) >> 16) % kShards];
  const std::lock_guard lock(shard.mutex);
  auto found = shard.names.find(name);
  if (found == shard.names.end()) {
    found = shard.names.emplace(std::string(name), AreaName{}).first;
    found->second.example = field.directory + std::string(field.name);
  }
  ++found->second.files;
  if (IsWrittenForm(field.bytes, name)) ++found->second.written;
}

AreaNames SeenNames::Taken() {
  AreaNames names;
  for (Shard& shard : shards_) {
    const std::lock_guard lock(shard.mutex);
    names.merge(shard.names);
  }
  return names;
}

}  // namespace namemend
