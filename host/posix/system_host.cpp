#include "host/system_host.h"

#include <cstdlib>
#include <string_view>
#include <utility>

#include "doslayer/portable_host.h"
#include "host/posix/posix_system.h"

namespace namemend {
namespace {

// True when a locale name's code set is UTF-8: the part after the dot (the
// whole name when there is none), up to an "@" modifier, is "UTF-8" or
// "UTF8" in any letter case.
bool NamesUtf8(std::string_view locale) {
  const std::size_t dot = locale.find('.');
  if (dot != std::string_view::npos) locale.remove_prefix(dot + 1);
  locale = locale.substr(0, locale.find('@'));
  std::string folded;
  for (const char c : locale) {
    if (c == '-') continue;
    folded.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a')
                                          : c);
  }
  return folded == "utf8";
}

}  // namespace

bool OutputTakesUtf8() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return NamesUtf8(value);
  }
  return false;
}

CommandShell UserShell() { return CommandShell::Posix; }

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
