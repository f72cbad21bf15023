#include "host/system_host.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "doslayer/dos_path.h"
#include "doslayer/portable_host.h"
#include "host/win32/win32_api.h"
#include "host/win32/win32_path.h"
#include "host/win32/win32_system.h"
#include "host/win32/win32_text.h"

// The C runtime's (msvcrt's) split of the command line into wide arguments,
// the same split that gives the narrow argv, without the trip through the
// ANSI code page. The name is the runtime's own, reserved as it is.
// NOLINTNEXTLINE(bugprone-reserved-identifier)
extern "C" int __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** env,
                              int expand_wildcards, int* startup_info);

namespace namemend {
namespace {

// The system's calls, held in a base of their own so that they are made
// before the portable host and outlive it: its destructor still closes
// what is open through them.
struct Win32SystemHolder {
  Win32System calls;
};

// The portable host over this system's calls, owning both.
class Win32Host : private Win32SystemHolder, public PortableHost {
 public:
  explicit Win32Host(std::vector<std::string> arguments)
      : PortableHost(calls, std::move(arguments)) {}
};

}  // namespace

std::vector<std::string> SystemArguments(int /*argc*/, char** /*argv*/) {
  int count = 0;
  wchar_t** wide = nullptr;
  wchar_t** environment = nullptr;
  int startup_info = 0;
  if (__wgetmainargs(&count, &wide, &environment, 0, &startup_info) != 0 ||
      wide == nullptr) {
    return {};
  }
  std::vector<std::string> arguments;
  for (int i = 1; i < count; ++i) {
    arguments.push_back(Utf8FromWideReplacing(wide[i]));
  }
  return arguments;
}

std::unique_ptr<Host> MakeSystemHost(std::vector<std::string> arguments) {
  return std::make_unique<Win32Host>(std::move(arguments));
}

SystemPath SystemPathOf(std::string_view dos_name,
                        const std::string& current_directory) {
  namespace fs = std::filesystem;
  const DosPath path = ParseDosPath(dos_name);
  std::wstring wide;
  const std::uint16_t error = path.components.empty()
                                  ? WideDirectoryPrefix(path, wide)
                                  : WideFilePath(path, wide);
  std::wstring current;
  if (error != 0 || !WideFromUtf8(current_directory, current)) {
    return SystemPath{"", dos_error::kPathNotFound};
  }
  // The drive, a root or a UNC start of the name replace the current
  // directory's, as Windows reads them.
  const fs::path host = (fs::path(current) / fs::path(wide)).lexically_normal();
  SystemPath result;
  result.host_path = Utf8FromWideReplacing(host.wstring());
  std::error_code ignored;
  if (fs::exists(fs::symlink_status(host, ignored))) {
    result.error = 0;
  } else if (fs::is_directory(host.parent_path(), ignored)) {
    result.error = dos_error::kFileNotFound;
  } else {
    result.error = dos_error::kPathNotFound;
  }
  return result;
}

}  // namespace namemend
