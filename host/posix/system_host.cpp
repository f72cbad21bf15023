#include "host/system_host.h"

#include <utility>

#include "doslayer/portable_host.h"
#include "host/posix/posix_path_resolver.h"
#include "host/posix/posix_system.h"

namespace namemend {

std::vector<std::string> SystemArguments(int argc, char** argv) {
  if (argc <= 1) return {};
  return std::vector<std::string>(argv + 1, argv + argc);
}

std::unique_ptr<HostSystem> MakeHostSystem() {
  return std::make_unique<PosixSystem>();
}

std::unique_ptr<Host> MakeSystemHost(std::vector<std::string> arguments) {
  return std::make_unique<PortableHost>(MakeHostSystem(), std::move(arguments));
}

SystemPath SystemPathOf(std::string_view dos_name,
                        const std::string& current_directory) {
  SystemPath result;
  if (ExactHostPath(dos_name, result.host_path) != 0) {
    return SystemPath{"", dos_error::kPathNotFound};
  }
  if (result.host_path.front() != '/') {
    result.host_path = result.host_path == "."
                           ? current_directory
                           : current_directory + "/" + result.host_path;
  }
  const std::uint16_t error = ResolveIgnoringCase(result.host_path);
  result.error = error == 0 || error == dos_error::kFileNotFound
                     ? error
                     : dos_error::kPathNotFound;
  return result;
}

}  // namespace namemend
