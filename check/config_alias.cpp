/*
 * Swaps one file name on its way to the system below: OpenFile forwards either the path it was
 * given or the parsed configName_, with access and sharing unchanged.
 */
#include "check/config_alias.h"

#include <utility>

#include "doslayer/dos_names.h"
#include "doslayer/dos_path.h"
#include "namemap/config_reader.h"

namespace namemend {

ConfigAlias::ConfigAlias(HostSystem& target, std::string configName)
    : ForwardingSystem(target), configName_(std::move(configName)) {}

SystemOpen ConfigAlias::OpenFile(const DosPath& path, SystemAccess access,
                                 std::uint8_t sharing) {
  // M\NAMEMEND.CFG has two components, so it is opened as asked.
  const bool isConfig =
      !configName_.empty() && path.drive == 0 && !path.rooted &&
      path.components.size() == 1 &&
      EqualsIgnoringAsciiCase(path.components[0], kConfigFileName);
  if (!isConfig) return ForwardingSystem::OpenFile(path, access, sharing);
  return ForwardingSystem::OpenFile(ParseDosPath(configName_), access, sharing);
}

}  // namespace namemend
