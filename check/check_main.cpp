// namemend-check: shows beforehand what a run of namemend will do, changing
// nothing, and saves and puts back the name fields of a message area.
// Every file it opens and every byte it prints go through the host, and
// every line it prints shows the bytes that came from outside (paths,
// names, the text of a file of saved names, error text) safely.
#include <algorithm>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "check/check_options.h"
#include "check/check_report.h"
#include "check/check_run.h"
#include "check/name_backup.h"
#include "check/shown_text.h"
#include "check/stream_output.h"
#include "check/whole_file.h"
#include "doslayer/portable_host.h"
#include "host/system_host.h"

namespace {

using namemend::CheckOptions;

constexpr int kTrouble = 2;

struct Streams {
  namemend::StreamOutput& out;
  namemend::StreamOutput& err;
};

// One line on a stream, every outside byte in it shown safely.
void Say(namemend::StreamOutput& stream, const std::string& line) {
  stream.Write(namemend::ShownText(line) + "\n");
}

int Fail(Streams& streams, const std::string& message) {
  Say(streams.err, "namemend-check: " + message);
  return kTrouble;
}

std::string DosError(std::uint16_t error) {
  return "DOS error " + std::to_string(error);
}

namemend::CheckSetting SettingOf(const CheckOptions& options,
                                 namemend::HostSystem& system) {
  namemend::CheckSetting setting;
  setting.system = &system;
  setting.words = options.directoryWords;
  setting.configName = options.configFile;
  return setting;
}

// A --config file that cannot be read ends the check before it starts.
bool ConfigReadable(const CheckOptions& options, namemend::HostSystem& system,
                    Streams& streams) {
  if (options.configFile.empty()) return true;
  namemend::PortableHost host(system, {});
  std::string bytes;
  if (const std::uint16_t error =
          namemend::ReadWholeFile(host, options.configFile, bytes)) {
    Fail(streams,
         options.configFile + ": cannot be read (" + DosError(error) + ")");
    return false;
  }
  return true;
}

int Check(const CheckOptions& options, namemend::HostSystem& system,
          Streams& streams) {
  if (!ConfigReadable(options, system, streams)) return kTrouble;
  const namemend::CheckRun run = namemend::RunCheck(SettingOf(options, system));
  const auto sink = [&](std::string_view text) { streams.out.Write(text); };
  if (options.json) {
    namemend::WriteJsonReport(run, sink);
  } else {
    namemend::WriteTextReport(run,
                              namemend::OutputTakesUtf8()
                                  ? namemend::Marks::Utf8
                                  : namemend::Marks::Ascii,
                              sink);
  }
  return namemend::ExitStatusOf(run);
}

int Save(const CheckOptions& options, namemend::HostSystem& system,
         Streams& streams) {
  if (!ConfigReadable(options, system, streams)) return kTrouble;
  std::vector<namemend::SavedName> seen;
  std::mutex seen_mutex;  // the run's workers see files at once
  namemend::CheckSetting setting = SettingOf(options, system);
  setting.fieldRead = [&](const namemend::SeenField& field) {
    namemend::SavedName name;
    name.name.assign(field.name);
    name.identity = field.identity;
    name.size = field.size;
    name.field.assign(field.bytes);
    const std::lock_guard lock(seen_mutex);
    seen.push_back(std::move(name));
  };
  const namemend::CheckRun run = namemend::RunCheck(setting);
  // The run's workers saw the files in no set order.
  std::sort(seen.begin(), seen.end(),
            [](const namemend::SavedName& a, const namemend::SavedName& b) {
              return a.name < b.name;
            });
  if (!run.area.readable && !run.area.dosDirectory.empty()) {
    const bool missing =
        std::any_of(run.area.warnings.begin(), run.area.warnings.end(),
                    [](const namemend::CheckWarning& warning) {
                      return warning.code == namemend::WarningCode::AreaMissing;
                    });
    return Fail(streams, "the directory " + run.area.dosDirectory +
                             (missing ? " is missing" : " cannot be read"));
  }
  // A save that leaves a file out could not put it back: none is made.
  if (const std::string* refused = namemend::RefusedName(run)) {
    return Fail(streams, *refused +
                             ": the system refuses its name, so its name "
                             "field cannot be saved; nothing was saved");
  }
  const namemend::SavedNames saved = namemend::SavedNamesOf(
      seen, run.changes, run.area.dosDirectory, system.CurrentDirectory());
  namemend::PortableHost host(system, {});
  const std::uint16_t error =
      namemend::WriteNewFile(host, options.namesFile,
                             namemend::FormatSavedNames(saved), options.force);
  if (error == namemend::dos_error::kFileExists) {
    return Fail(streams, options.namesFile +
                             ": exists already (--force writes over it)");
  }
  if (error != 0) {
    return Fail(streams, options.namesFile + ": cannot be written (" +
                             DosError(error) + ")");
  }
  Say(streams.out, "saved the name fields of " +
                       std::to_string(saved.names.size()) +
                       " message files in " + run.area.hostDirectory + " to " +
                       options.namesFile);
  return 0;
}

int Restore(const CheckOptions& options, namemend::HostSystem& system,
            Streams& streams) {
  namemend::PortableHost host(system, {});
  std::string text;
  if (const std::uint16_t error =
          namemend::ReadWholeFile(host, options.namesFile, text)) {
    return Fail(streams, options.namesFile + ": cannot be read (" +
                             DosError(error) + ")");
  }
  namemend::SavedNames saved;
  std::string problem;
  if (!namemend::ParseSavedNames(text, saved, problem)) {
    return Fail(streams,
                options.namesFile + ": " + problem + "; nothing was written");
  }
  std::size_t restored = 0;
  std::size_t unchanged = 0;
  std::size_t refused = 0;
  using Outcome = namemend::RestoreResult::Outcome;
  for (const namemend::RestoreResult& result :
       namemend::RestoreNames(host, saved, options.force)) {
    switch (result.outcome) {
      case Outcome::Restored:
        ++restored;
        if (!options.quiet) Say(streams.out, "restored " + result.name);
        break;
      case Outcome::Unchanged:
        ++unchanged;
        break;
      case Outcome::Refused:
        ++refused;
        Say(streams.out, "refused " + result.name + ": " + result.note);
        break;
    }
  }
  Say(streams.out, std::to_string(restored) + " restored, " +
                       std::to_string(unchanged) + " unchanged, " +
                       std::to_string(refused) + " refused");
  return refused == 0 ? 0 : 1;
}

int Main(const std::vector<std::string>& arguments,
         namemend::HostSystem& system, Streams& streams) {
  const CheckOptions options = namemend::ParseCheckOptions(arguments);
  if (!options.error.empty()) {
    Fail(streams, options.error);
    streams.err.Write(namemend::CheckUsage());
    return kTrouble;
  }
  switch (options.mode) {
    case CheckOptions::Mode::Help:
      streams.out.Write(namemend::CheckUsage());
      return 0;
    case CheckOptions::Mode::Version:
      streams.out.Write(std::string("namemend-check ") + NAMEMEND_VERSION +
                        "\n");
      return 0;
    case CheckOptions::Mode::Save:
      return Save(options, system, streams);
    case CheckOptions::Mode::Restore:
      return Restore(options, system, streams);
    case CheckOptions::Mode::Check:
      break;
  }
  return Check(options, system, streams);
}

}  // namespace

int main(int argc, char** argv) {
  // The arguments as the system gives them, in UTF-8 on every host.
  const std::vector<std::string> arguments =
      namemend::SystemArguments(argc, argv);
  const std::unique_ptr<namemend::HostSystem> system =
      namemend::MakeHostSystem();
  namemend::StreamOutput out(*system, 1);
  namemend::StreamOutput err(*system, 2);
  Streams streams{out, err};
  int status = kTrouble;
  try {
    status = Main(arguments, *system, streams);
  } catch (const std::exception& failure) {
    status = Fail(streams, failure.what());
  }
  // A report that did not all reach standard output is no report: the
  // failure is said where it still can be, and the status tells it.
  out.Flush();
  if (out.failed()) {
    status = Fail(streams, "standard output cannot be written");
  }
  err.Flush();
  if (err.failed()) status = kTrouble;
  return status;
}
