// namemend: rewrites the sender names of the message files in a directory
// according to the name map in NAMEMEND.CFG.
#include <string>
#include <vector>

#include "app/run.h"
#include "host/system_host.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const auto host = namemend::MakeSystemHost(std::move(arguments));
  return namemend::Run(*host);
}
