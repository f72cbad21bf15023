#include "host/system_host.h"

#include <utility>

#include "doslayer/portable_host.h"
#include "host/win32/win32_api.h"
#include "host/win32/win32_system.h"
#include "host/win32/win32_text.h"

// The C runtime's (msvcrt's) split of the command line into wide arguments,
// the same split that gives the narrow argv, without the trip through the
// ANSI code page. The name is the runtime's own, reserved as it is.
// NOLINTNEXTLINE(bugprone-reserved-identifier)
extern "C" int __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** env,
                              int expandWildcards, int* startupInfo);

namespace namemend {

std::vector<std::string> SystemArguments(int /*argc*/, char** /*argv*/) {
  int count = 0;
  wchar_t** wide = nullptr;
  wchar_t** environment = nullptr;
  int startupInfo = 0;
  if (__wgetmainargs(&count, &wide, &environment, 0, &startupInfo) != 0 ||
      wide == nullptr) {
    return {};
  }
  std::vector<std::string> arguments;
  for (int i = 1; i < count; ++i) {
    arguments.push_back(Utf8FromWideReplacing(wide[i]));
  }
  return arguments;
}

bool OutputTakesUtf8() { return true; }

CommandShell UserShell() { return CommandShell::PowerShell; }

std::unique_ptr<HostSystem> MakeHostSystem() {
  return std::make_unique<Win32System>();
}

std::unique_ptr<Host> MakeSystemHost(std::vector<std::string> arguments) {
  return std::make_unique<PortableHost>(MakeHostSystem(), std::move(arguments));
}

}  // namespace namemend
