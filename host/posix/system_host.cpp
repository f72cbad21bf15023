#include "host/system_host.h"

#include <utility>

#include "doslayer/portable_host.h"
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

}  // namespace namemend
