#include "app/run.h"

#include <new>

#include "app/startup.h"
#include "core/run_context.h"
#include "core/run_failure.h"
#include "doslayer/portable_host.h"
#include "messages/message_scan.h"
#include "namemap/config_reader.h"
#include "namemap/name_map_loader.h"

namespace namemend {
namespace {

constexpr int kExitCode = 0;

// The trouble ending's two lines: BEL alone, then its text.
void PrintTroubleLines(ConsoleWriter& console) {
  console.PrintText(kBelText, ItemEnd::EndLine);
  console.PrintText(kTroubleText, ItemEnd::EndLine);
}

// Loads the name map and scans the directory. Returns true when the tally
// is to follow; on a RunFailure or a want of memory, prints the trouble
// ending and returns false.
bool LoadAndScan(RunContext& context, ConfigReader& reader, NameMap& nameMap) {
  try {
    if (LoadNameMap(context, reader, nameMap)) ScanMessages(context, nameMap);
    return true;
  } catch (const RunFailure&) {
  } catch (const std::bad_alloc&) {
  }
  PrintTroubleLines(context.console);
  return false;
}

// An empty line, then the tally: the count, a blank and its words.
void ReportTally(RunContext& context) {
  context.console.PrintText("", ItemEnd::EndLine);
  context.console.PrintNumber(context.adjustedCount, ItemEnd::Join);
  context.console.PrintText(kTallyText, ItemEnd::EndLine);
}

// Closes what the configuration reader holds and puts back the break flag.
void NormalEnd(RunContext& context, ConfigReader& reader, bool savedBreak) {
  reader.Close();
  context.host.SetBreakFlag(savedBreak);
}

}  // namespace

int Run(Host& host) { return Run(host, RunWorkers{}); }

RunWorkers WorkersOf(PortableHost& host, unsigned most) {
  RunWorkers workers;
  workers.most = most;
  workers.cpus = host.UsableCpus();
  workers.makeHost = [&host]() -> std::unique_ptr<Host> {
    return host.MakeWorker();
  };
  return workers;
}

int Run(Host& host, const RunWorkers& workers) {
  RunContext context(host);
  context.workers = workers;
  const StartUpResult start = StartUp(context);
  if (!start.proceed) return kExitCode;

  ConfigReader reader(host);
  NameMap nameMap;  // the rules, in file order
  if (LoadAndScan(context, reader, nameMap)) ReportTally(context);
  NormalEnd(context, reader, start.savedBreakFlag);
  return kExitCode;
}

}  // namespace namemend
