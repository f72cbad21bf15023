#include "host/system_host.h"

#include <utility>

#include "doslayer/portable_host.h"
#include "host/posix/posix_system.h"

namespace namemend {
namespace {

// The system's calls, held in a base of their own so that they are made
// before the portable host over them and outlive it: the portable host
// closes what is still open as it goes.
struct PosixSystemHolder {
  PosixSystem system;
};

// The portable host over this system's calls, owning both.
class PosixHost : private PosixSystemHolder, public PortableHost {
 public:
  explicit PosixHost(std::vector<std::string> arguments)
      : PortableHost(system, std::move(arguments)) {}
};

}  // namespace

std::unique_ptr<Host> MakeSystemHost(std::vector<std::string> arguments) {
  return std::make_unique<PosixHost>(std::move(arguments));
}

}  // namespace namemend
