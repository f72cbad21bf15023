/*
 * Builds a CheckRun in steps: the config is read and its map reviewed, the area is reviewed if the
 * map lets the run scan, then Predict drives the run over a RecordingHost and the refusals, fields
 * and outcome recorded there become further warnings. The order matters, because later steps
 * search the warnings already raised so as not to tell of the same file or the same stop twice.
 * ExitStatusOf needs only the finished outcome and warnings.
 */
#include "check/check_run.h"

#include <filesystem>
#include <set>
#include <system_error>

#include "messages/name_field_rewrite.h"
#include "namemap/config_reader.h"
#include "namemap/name_map.h"

namespace namemend {
namespace {

// The bytes of NAMEMEND.CFG as the run's host gives them; false when it
// cannot be opened or read.
bool ReadConfig(Host& host, const std::string& name, std::string& bytes,
                std::uint16_t& error) {
  // A failed open returns at once, as there is no handle to close yet.
  const DosReply opened = host.Open(name.c_str(), 0);
  if (!opened.ok()) {
    error = opened.error;
    return false;
  }
  const auto handle = static_cast<std::uint16_t>(opened.value);
  std::string block(kConfigBlockSize, '\0');
  bool ok = true;
  // Only a read of 0 bytes ends the file; a short block does not. A failed read breaks out rather
  // than returning, so that the handle is still closed below.
  while (true) {
    const DosReply read = host.Read(handle, block.data(),
                                    static_cast<std::uint16_t>(block.size()));
    if (!read.ok()) {
      error = read.error;
      ok = false;
      break;
    }
    if (read.value == 0) break;
    // Just the first read.value bytes are new: after a short read the rest of block still holds
    // older data.
    bytes.append(block, 0, read.value);
  }
  host.Close(handle);
  return ok;
}

// The line is set to 0 because the warnings raised here concern the run or a file, not a line of
// the map.
void Warn(CheckRun& run, std::string code, std::string message,
          std::string path, bool stops_run = false) {
  run.warnings.push_back(CheckWarning{std::move(code), std::move(message), 0,
                                      std::move(path), stops_run});
}

// True for a regular file on the host without its owner's write permission.
bool IsReadOnly(const std::string& host_path) {
  // symlink_status does not follow links, so a link is no regular file here and never counts as
  // read-only. A status that cannot be had gives false too.
  std::error_code error;
  const std::filesystem::file_status status =
      std::filesystem::symlink_status(host_path, error);
  return !error && std::filesystem::is_regular_file(status) &&
         (status.permissions() & std::filesystem::perms::owner_write) ==
             std::filesystem::perms::none;
}

bool IsLink(const std::string& host_path) {
  std::error_code error;
  return std::filesystem::is_symlink(
      std::filesystem::symlink_status(host_path, error));
}

// True when the area review told why the run cannot take the file.
bool AlreadyWarned(const CheckRun& run, const std::string& path) {
  // Paths are compared byte for byte, so the area review must spell host paths as path_of does, or
  // a file is warned about twice.
  for (const CheckWarning& warning : run.warnings) {
    if (warning.path == path && warning.code == "not-regular") {
      return true;
    }
  }
  return false;
}

// Warns when at least one replacement is a name read from the area and no match name is. For
// JBLOGGS=Joe Bloggs over a field JBLOGGS the counts are 1 and 0, so it warns; a single match name
// found keeps it quiet.
void WarnAboutReversedMap(
    CheckRun& run,
    const std::vector<std::pair<std::string, std::string>>& fields) {
  std::set<std::string, std::less<>> names;
  for (const auto& [dos_name, field] : fields) {
    names.emplace(ComparedName(field));
  }
  std::size_t replacements = 0;
  std::size_t matches = 0;
  for (const ReviewedEntry& entry : run.map.entries) {
    // A field cannot hold more than kNameFieldSize bytes, so a longer replacement is cut before it
    // is looked up; uncut it would equal no name in the area.
    const std::string_view written =
        std::string_view(entry.replacement).substr(0, kNameFieldSize);
    if (names.contains(ComparedName(written))) ++replacements;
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
  Host& host = *setting.host;
  const std::string config_name =
      setting.config_name.empty() ? kConfigFileName : setting.config_name;
  std::string config;
  std::uint16_t config_error = 0;
  run.config_read = ReadConfig(host, config_name, config, config_error);
  if (run.config_read) {
    run.map = ReviewMap(config);
    // A plain assignment loses nothing, since no warning has been raised before this point.
    run.warnings = run.map.warnings;
  } else {
    Warn(run, "config-unreadable",
         config_name + " cannot be read (DOS error " +
             std::to_string(config_error) +
             "): the run ends with \"Trouble with NAMEMEND.CFG\"",
         "", true);
  }
  // When this is false the run ends before it scans: run.area keeps its defaults, and the map is
  // not compared with the area.
  const bool scans = run.config_read && !run.map.rejected && !run.map.trouble;
  if (scans) {
    run.area = setting.review_area(host.CommandTail());
    run.warnings.insert(run.warnings.end(), run.area.warnings.begin(),
                        run.area.warnings.end());
  }

  // Predict runs even when the config could not be read, so there is an outcome and a transcript
  // either way. The transcript, writes and refusals are taken from recording only after it.
  RecordingHost recording(host, setting.path_of, setting.config_name);
  run.prediction = Predict(recording);
  run.transcript = recording.transcript();
  run.writes = recording.writes();

  // A set, because a file matched by two entries is written twice but counts as one changed file.
  std::set<std::string> changed;
  for (const RecordedWrite& write : run.writes) changed.insert(write.host_path);
  for (const RecordedRefusal& refusal : recording.refusals()) {
    // The config was already read above, and a failure there has its own warning.
    if (refusal.dos_name == config_name) continue;
    const std::string path = setting.path_of(refusal.dos_name);
    // The more telling reasons are tried first and the last branch takes whatever is left, so a
    // refusal adds at most one warning.
    if (refusal.what == "lock") {
      Warn(run, "locked",
           refusal.dos_name + " is locked by another program: namemend " +
               "leaves it alone",
           path);
    } else if (AlreadyWarned(run, path)) {
      continue;
    } else if (IsLink(path)) {
      Warn(run, "skipped",
           refusal.dos_name + " is a link, which namemend does not write " +
               "through (DOS error " + std::to_string(refusal.error) +
               "): namemend leaves it alone",
           path);
    } else if (IsReadOnly(path)) {
      Warn(run, "read-only",
           refusal.dos_name + " is read-only: namemend leaves it alone", path);
    } else {
      Warn(run, "skipped",
           refusal.dos_name + " cannot be opened for reading and writing " +
               "(DOS error " + std::to_string(refusal.error) +
               "): namemend leaves it alone",
           path);
    }
  }
  if (scans) WarnAboutReversedMap(run, recording.fields_read());
  // Waits for the prediction, which must confirm the stop and supply the number of files changed
  // before it.
  if (run.area.stopping_name && run.prediction.outcome == Outcome::Trouble) {
    Warn(run, "stopping-name",
         *run.area.stopping_name +
             ": its base name is no number from -32768 to 32767, so the run "
             "stops there with \"Trouble with NAMEMEND.CFG\", after "
             "rewriting " +
             std::to_string(changed.size()) + " files",
         run.area.host_directory + "/" + *run.area.stopping_name, true);
  }
  // The general warnings below are for runs whose end nothing has explained yet. An unreadable
  // config, for one, has already raised a warning with stops_run, so "trouble" is not added to it.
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

// The outcome is tested first, so a failed run gives 2 even if no warning was raised for it.
// Otherwise one warning with stops_run is enough for 2, and warnings without it give 1.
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
