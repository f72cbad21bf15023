// namemend: rewrites the sender names of the message files in a directory
// according to the name map in NAMEMEND.CFG.
#include "app/run.h"
#include "host/system_host.h"

int main(int argc, char** argv) {
  const auto host =
      namemend::MakeSystemHost(namemend::SystemArguments(argc, argv));
  return namemend::Run(*host);
}
