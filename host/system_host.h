// The real host of the system the program runs on, and the program's
// arguments as that system gives them. host/posix and host/win32 each
// provide both (system_host.cpp) over their HostSystem.
#ifndef NAMEMEND_HOST_SYSTEM_HOST_H_
#define NAMEMEND_HOST_SYSTEM_HOST_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "doslayer/host.h"
#include "doslayer/host_system.h"

namespace namemend {

// The arguments the program was started with, argv[0] excluded, in UTF-8:
// on POSIX the bytes of argv; on Windows the C runtime's wide arguments
// (argv there is in the ANSI code page, and is not used).
std::vector<std::string> SystemArguments(int argc, char** argv);

// This system's calls, which the portable host turns into DOS services.
std::unique_ptr<HostSystem> MakeHostSystem();

// Makes the real host of this system for a program started with these
// arguments (argv[0] excluded): the portable host over MakeHostSystem().
std::unique_ptr<Host> MakeSystemHost(std::vector<std::string> arguments);

// Where a DOS name lands on this system's file system, by the host's own
// rules: host_path is absolute (relative names are read from
// current_directory, an absolute host path in UTF-8) and keeps the last
// component as written when it names nothing. error is 0 when every
// component names an entry, 2 when all but the last do, 3 when a
// directory part names nothing or the name cannot be spelled here.
struct SystemPath {
  std::string host_path;
  std::uint16_t error = 0;
};
SystemPath SystemPathOf(std::string_view dos_name,
                        const std::string& current_directory);

}  // namespace namemend

#endif  // NAMEMEND_HOST_SYSTEM_HOST_H_
