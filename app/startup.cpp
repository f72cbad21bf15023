/*
 * Gates a run on the DOS version, then prepares the console and break flag. Both refusals return
 * before the flag is touched, so a caller restores it only when proceed is true.
 */
#include "app/startup.h"

#include <string_view>

namespace namemend {
namespace {

constexpr DosVersion kLeastVersion{2, 10};

bool IsBelow(DosVersion version, DosVersion least) {
  return version.major < least.major ||
         (version.major == least.major && version.minor < least.minor);
}

void RefuseVersion(Host& host) {
  constexpr std::string_view kRefusal = "\r\nRequires DOS 2.10 or later\r\n";
  for (const char c : kRefusal) {
    host.DirectConsoleOutput(static_cast<std::uint8_t>(c));
  }
}

}  // namespace

StartUpResult StartUp(RunContext& context) {
  Host& host = context.host;
  const DosVersion version = host.GetVersion();
  if (version.major < 2) return {};
  // Minors compare as whole numbers: 2.9 is refused because 9 < 10.
  if (IsBelow(version, kLeastVersion)) {
    RefuseVersion(host);
    return {};
  }
  context.console.ChooseMode();
  StartUpResult result;
  result.proceed = true;
  result.savedBreakFlag = host.GetBreakFlag();
  host.SetBreakFlag(false);
  return result;
}

}  // namespace namemend
