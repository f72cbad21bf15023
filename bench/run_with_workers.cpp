// namemend with a number of workers of the benchmark's choosing, through
// the library's entry point: the program itself chooses its own.
//
// Usage: namemend_workers WORKERS DIRECTORY...
//   WORKERS: 1 for every file one after another, more for at most that
//   many, 0 for the program's own choice. The rest is namemend's command
//   line.
#include <cstdlib>
#include <string>
#include <vector>

#include "app/run.h"
#include "doslayer/portable_host.h"
#include "host/system_host.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const auto workers =
      static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10));
  std::vector<std::string> arguments =
      namemend::SystemArguments(argc - 1, argv + 1);
  namemend::PortableHost host(namemend::MakeHostSystem(), std::move(arguments));
  return namemend::Run(host, namemend::WorkersOf(host, workers));
}
