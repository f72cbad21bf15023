// The state of one run, made when the program starts and kept until it
// ends: the scan's state, the name field being examined, the tally and the
// console writer, with the file-access layer's buffers. Every text starts
// empty and every number at 0. The name map, which the layers above fill
// and read, is kept beside it by the run driver.
#ifndef NAMEMEND_CORE_RUN_CONTEXT_H_
#define NAMEMEND_CORE_RUN_CONTEXT_H_

#include <cstdint>
#include <string>

#include "core/console_writer.h"
#include "core/run_workers.h"
#include "doslayer/directory_search.h"
#include "doslayer/file_access.h"
#include "doslayer/host.h"

namespace namemend {

struct RunContext {
  explicit RunContext(Host& runHost)
      : host(runHost), console(runHost), files(runHost), search(runHost) {}

  Host& host;
  ConsoleWriter console;
  FileAccess files;
  DirectorySearch search;

  std::string scanDirectory;    // capitals, ends in a backslash
  std::string nameBuffer;       // 12 characters during the scan
  std::int32_t foundCount = 0;  // never wraps back to 0

  std::string fieldBuffer;     // the 36-byte name field being examined
  std::string lockedField;     // the same field, read again under its lock
  float adjustedCount = 0.0F;  // name-field writes of the run

  RunWorkers workers;  // who may rewrite the message files
};

}  // namespace namemend

#endif  // NAMEMEND_CORE_RUN_CONTEXT_H_
