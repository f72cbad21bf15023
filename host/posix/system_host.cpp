#include "host/system_host.h"

#include <utility>

#include "doslayer/portable_host.h"
#include "host/posix/posix_system.h"

namespace namemend {
namespace {

// The portable host over this system's calls, owning both.
class PosixHost : public PortableHost {
 public:
  explicit PosixHost(std::vector<std::string> arguments)
      : PortableHost(system_, std::move(arguments)) {}

 private:
  PosixSystem system_;
};

}  // namespace

std::vector<std::string> SystemArguments(int argc, char** argv) {
  if (argc <= 1) return {};
  return std::vector<std::string>(argv + 1, argv + argc);
}

std::unique_ptr<Host> MakeSystemHost(std::vector<std::string> arguments) {
  return std::make_unique<PosixHost>(std::move(arguments));
}

}  // namespace namemend
