// namemend: rewrites the sender names of the message files in a directory
// according to the name map in NAMEMEND.CFG.
#include "app/run.h"
#include "doslayer/portable_host.h"
#include "host/system_host.h"

int main(int argc, char** argv) {
  namemend::PortableHost host(namemend::MakeHostSystem(),
                              namemend::SystemArguments(argc, argv));
  return namemend::Run(
      host, namemend::WorkersOf(host, namemend::RunWorkers::kChosen));
}
