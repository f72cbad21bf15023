// The real host of the system the program runs on. host_posix.cpp provides
// it on POSIX systems (DOS names resolved on the host file system, DOS
// handles over file descriptors, the console on standard output).
#ifndef NAMEMEND_HOST_SYSTEM_HOST_H_
#define NAMEMEND_HOST_SYSTEM_HOST_H_

#include <memory>
#include <string>
#include <vector>

#include "doslayer/host.h"

namespace namemend {

// Makes the real host of this system for a program started with these
// arguments (argv[0] excluded).
std::unique_ptr<Host> MakeSystemHost(std::vector<std::string> arguments);

}  // namespace namemend

#endif  // NAMEMEND_HOST_SYSTEM_HOST_H_
