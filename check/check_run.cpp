#include "check/check_run.h"

#include <set>
#include <string_view>
#include <unordered_set>

#include "app/run.h"
#include "check/whole_file.h"
#include "doslayer/portable_host.h"
#include "messages/name_field_rewrite.h"
#include "namemap/config_reader.h"
#include "namemap/name_map.h"

namespace namemend {
namespace {

void Warn(CheckRun& run, std::string code, std::string message,
          std::string path, bool stops_run = false) {
  run.warnings.push_back(CheckWarning{std::move(code), std::move(message), 0,
                                      std::move(path), stops_run});
}

// True when the area review told why the run cannot take the file.
bool AlreadyWarned(const CheckRun& run, const std::string& path) {
  for (const CheckWarning& warning : run.warnings) {
    if (warning.path == path &&
        (warning.code == "not-regular" || warning.code == "link")) {
      return true;
    }
  }
  return false;
}

void WarnAboutRefusal(CheckRun& run, const Refusal& refusal) {
  const std::string path = refusal.directory + refusal.name;
  const std::string& name = refusal.name;
  if (refusal.what == Refusal::What::kLock) {
    Warn(run, "locked",
         name + " is locked by another program: namemend leaves it alone",
         path);
  } else if (AlreadyWarned(run, path)) {
  } else if (refusal.error == 0 && refusal.kind == EntryKind::kRegularFile &&
             refusal.read_only) {
    Warn(run, "read-only", name + " is read-only: namemend leaves it alone",
         path);
  } else if (refusal.error == 0) {
    Warn(run, "skipped",
         name +
             " is no regular file namemend may write (a link, a device "
             "or another special file): namemend leaves it alone",
         path);
  } else {
    Warn(run, "skipped",
         name + " cannot be opened for reading and writing (DOS error " +
             std::to_string(refusal.error) + "): namemend leaves it alone",
         path);
  }
}

void WarnAboutReversedMap(CheckRun& run,
                          const std::unordered_set<std::string>& names) {
  std::size_t replacements = 0;
  std::size_t matches = 0;
  for (const ReviewedEntry& entry : run.map.entries) {
    const std::string_view written =
        std::string_view(entry.replacement).substr(0, kNameFieldSize);
    if (names.contains(std::string(ComparedName(written)))) ++replacements;
    if (names.contains(entry.match)) ++matches;
  }
  if (replacements > 0 && matches == 0) {
    Warn(run, "reversed-map",
         "the map looks reversed: " + std::to_string(replacements) +
             " of its replacements are names found in the area and none of "
             "its match names is (each entry is replacement=match)",
         "");
  }
}

}  // namespace

CheckRun RunCheck(const CheckSetting& setting) {
  CheckRun run;
  RecordingSystem recording(*setting.system, setting.config_name);
  std::unordered_set<std::string> names;  // the names the run compares
  recording.OnFieldRead([&](const SeenField& field) {
    std::string bytes(kNameFieldSize, ' ');
    bytes.replace(0, field.bytes.size(), field.bytes);
    names.emplace(ComparedName(bytes));
    if (setting.field_read) setting.field_read(field);
  });
  PortableHost host(recording, setting.words);

  std::string config;
  const std::uint16_t config_error =
      ReadWholeFile(host, kConfigFileName, config);
  run.config_read = config_error == 0;
  const std::string config_name =
      setting.config_name.empty() ? kConfigFileName : setting.config_name;
  if (run.config_read) {
    run.map = ReviewMap(config);
    run.warnings = run.map.warnings;
  } else {
    Warn(run, "config-unreadable",
         config_name + " cannot be read (DOS error " +
             std::to_string(config_error) +
             "): the run ends with \"Trouble with NAMEMEND.CFG\"",
         "", true);
  }
  const bool scans = run.config_read && !run.map.rejected && !run.map.trouble;
  if (scans) {
    run.area = ReviewArea(*setting.system, host.CommandTail());
    run.warnings.insert(run.warnings.end(), run.area.warnings.begin(),
                        run.area.warnings.end());
  }

  Run(host);
  run.prediction = ReadTranscript(recording.transcript());
  run.transcript = recording.transcript();
  run.changes = recording.Changes();

  for (const Refusal& refusal : recording.refusals()) {
    WarnAboutRefusal(run, refusal);
  }
  if (scans) WarnAboutReversedMap(run, names);
  if (run.area.stopping_name && run.prediction.outcome == Outcome::Trouble) {
    Warn(run, "stopping-name",
         *run.area.stopping_name +
             ": its base name is no number from -32768 to 32767, so the run "
             "stops there with \"Trouble with NAMEMEND.CFG\", after "
             "rewriting " +
             std::to_string(run.changes.size()) + " files",
         run.area.host_directory + *run.area.stopping_name, true);
  }
  bool stop_warned = false;
  for (const CheckWarning& warning : run.warnings) {
    stop_warned = stop_warned || warning.stops_run;
  }
  if (!stop_warned && run.prediction.outcome == Outcome::Trouble) {
    Warn(run, "trouble", "the run ends with \"Trouble with NAMEMEND.CFG\"", "",
         true);
  }
  if (!stop_warned && run.prediction.outcome == Outcome::NoFiles) {
    Warn(run, "no-files",
         "the directory holds no *.MSG file the scan can see: namemend "
         "prints \"** No Files **\"",
         run.area.host_directory);
  }
  return run;
}

int ExitStatusOf(const CheckRun& run) {
  if (run.prediction.outcome == Outcome::Trouble ||
      run.prediction.outcome == Outcome::ConfigRejected ||
      run.prediction.outcome == Outcome::NotStarted) {
    return 2;
  }
  for (const CheckWarning& warning : run.warnings) {
    if (warning.stops_run) return 2;
  }
  return run.warnings.empty() ? 0 : 1;
}

}  // namespace namemend
