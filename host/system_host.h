// The real host of the system the program runs on, and the program's
// arguments as that system gives them. host/posix and host/win32 each
// provide both (system_host.cpp) over their HostSystem.
#ifndef NAMEMEND_HOST_SYSTEM_HOST_H_
#define NAMEMEND_HOST_SYSTEM_HOST_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "doslayer/host.h"
#include "doslayer/host_system.h"

namespace namemend {

// The arguments the program was started with, argv[0] excluded, in UTF-8:
// on POSIX the bytes of argv; on Windows the C runtime's wide arguments
// (argv there is in the ANSI code page, and is not used).
std::vector<std::string> SystemArguments(int argc, char** argv);

// True when text written to standard output is read as UTF-8, so that a
// program may show marks that are no ASCII. On POSIX the locale
// environment decides: the first of LC_ALL, LC_CTYPE and LANG that is set
// and not empty names the UTF-8 code set ("en_US.UTF-8", "C.utf8", or
// "UTF-8" alone); none set is the C locale, which is ASCII. On Windows it
// always is: a console is written in UTF-16, whatever its code page, and
// every byte the programs write to a file or a pipe is UTF-8.
bool OutputTakesUtf8();

// The shell that a user of this system types the commands a program
// suggests into: a POSIX shell, or PowerShell on Windows.
enum class CommandShell : std::uint8_t { Posix, PowerShell };
CommandShell UserShell();

// This system's calls, which the portable host turns into DOS services.
std::unique_ptr<HostSystem> MakeHostSystem();

// Makes the real host of this system for a program started with these
// arguments (argv[0] excluded): the portable host over MakeHostSystem().
std::unique_ptr<Host> MakeSystemHost(std::vector<std::string> arguments);

}  // namespace namemend

#endif  // NAMEMEND_HOST_SYSTEM_HOST_H_
