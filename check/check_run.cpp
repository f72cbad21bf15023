#include "check/check_run.h"

#include <algorithm>
#include <climits>
#include <future>
#include <iterator>
#include <new>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "app/run.h"
#include "check/area_names.h"
#include "check/config_alias.h"
#include "check/entry_judge.h"
#include "check/memory_watch.h"
#include "check/whole_file.h"
#include "doslayer/portable_host.h"
#include "namemap/config_reader.h"
#include "namemap/name_field.h"

namespace namemend {
namespace {

// True when the area review told why the run cannot take the file.
bool AlreadyWarned(const CheckRun& run, const std::string& path) {
  return std::any_of(run.warnings.begin(), run.warnings.end(),
                     [&](const CheckWarning& warning) {
                       return warning.facts.path == path &&
                              (warning.code == WarningCode::NotRegular ||
                               warning.code == WarningCode::Link);
                     });
}

void WarnAboutRefusal(CheckRun& run, const Refusal& refusal,
                      HostSystem& system) {
  const std::string path = refusal.directory + refusal.name;
  if (refusal.what == Refusal::What::Lock) {
    Raise(run.warnings, WarningCode::Locked, FactsAbout(refusal.name, path));
  } else if (AlreadyWarned(run, path)) {
  } else if (refusal.error == 0 && refusal.kind == EntryKind::RegularFile &&
             refusal.readOnly) {
    Raise(run.warnings, WarningCode::ReadOnly, FactsAbout(refusal.name, path));
  } else {
    WarningFacts facts = FactsAbout(refusal.name, path);
    facts.count = refusal.error;
    if (refusal.error != 0) facts.words = system.ErrorText(refusal.error, 0);
    Raise(run.warnings, WarningCode::Skipped, std::move(facts));
  }
}

// Work started on a thread of its own; no future where the system will
// start no thread, or has no memory for one.
template <typename Work>
auto StartOnItsOwnThread(const Work& work) -> std::future<decltype(work())> {
  try {
    return std::async(std::launch::async, work);
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
  return {};
}

// A message file whose whole DOS name is longer than the system takes is
// refused (error 3) before the system is asked, so no refusal records it:
// it is told here, from the names the scan hands to the rewrite.
void WarnAboutNamesPastTheLimit(CheckRun& run, std::size_t limit) {
  const std::size_t reached = run.area.stoppingName
                                  ? run.area.beforeStopping
                                  : run.area.messageFiles.size();
  for (std::size_t i = 0; i < reached && i < run.area.messageFiles.size();
       ++i) {
    const std::string& name = run.area.messageFiles[i];
    if (run.area.dosDirectory.size() + name.size() <= limit) continue;
    const std::string path = run.area.hostDirectory + name;
    if (AlreadyWarned(run, path)) continue;
    WarningFacts facts = FactsAbout(name, path);
    facts.count = dos_error::kPathNotFound;
    Raise(run.warnings, WarningCode::Skipped, std::move(facts));
  }
}

// The line of the entry that made each change: of the entries whose match
// name is the name the run read, the last, as each of them writes in turn.
// Where the entries were judged, names holds it already.
std::vector<int> ChangeLines(const MapReview& map, const AreaNames& names,
                             bool judged,
                             const std::vector<FileChange>& changes) {
  std::vector<int> made;
  made.reserve(changes.size());
  if (judged) {
    for (const FileChange& change : changes) {
      const auto found = names.find(ComparedName(change.fieldBefore));
      made.push_back(found == names.end() ? 0 : found->second.matchLine);
    }
    return made;
  }
  std::unordered_map<std::string_view, int> lines;
  for (const FileChange& change : changes) {
    lines.emplace(ComparedName(change.fieldBefore), 0);
  }
  if (!lines.empty()) {
    for (const ReviewedEntry& entry : map.entries) {
      const auto found = lines.find(entry.match());
      if (found != lines.end()) found->second = entry.line;
    }
  }
  for (const FileChange& change : changes) {
    made.push_back(lines[ComparedName(change.fieldBefore)]);
  }
  return made;
}

// Orders warnings by their lines, those of no line last.
bool ByLine(const CheckWarning& a, const CheckWarning& b) {
  const auto key = [](const CheckWarning& warning) {
    return warning.facts.line > 0 ? warning.facts.line : INT_MAX;
  };
  return key(a) < key(b);
}

bool SameRefusal(const Refusal& a, const Refusal& b) {
  return a.what == b.what && a.error == b.error && a.name == b.name &&
         a.directory == b.directory;
}

// True when the run met a want of descriptors or memory that it did not
// overcome: what the check predicts may then not be what namemend does.
bool MetWant(const CheckRun& run) {
  return std::any_of(
      run.refusals.begin(), run.refusals.end(),
      [](const Refusal& refusal) { return IsWantOfResources(refusal.error); });
}

// The check, with the map reviewed beside the run where beside is set,
// else after it; the area is reviewed after the run, from its listing.
CheckRun Predict(const CheckSetting& setting, bool beside) {
  CheckRun run;
  RecordingSystem recording(*setting.system);
  SeenNames seen;  // the names the run compares
  recording.OnFieldRead([&](const SeenField& field) {
    seen.Note(field);
    if (setting.fieldRead) setting.fieldRead(field);
  });
  // The area is reviewed from the run's own listing of it.
  RunListings listings(*setting.system);
  recording.OnEntryListed(
      [&listings](const SeenEntry& entry) { listings.Note(entry); });
  // The run reads the map a user names where it reads NAMEMEND.CFG.
  ConfigAlias aliased(recording, setting.configName);
  PortableHost host(aliased, setting.words);

  const std::string configName =
      setting.configName.empty() ? kConfigFileName : setting.configName;
  // The map is read and reviewed beside the run, through a host of its
  // own over the same recording: the two share nothing but the bytes of
  // the map, and a large map costs each of them its reading.
  struct ReadMap {
    std::uint16_t error = 0;
    std::string words;  // the system's for the error
    MapReview review;
  };
  const auto readMap = [&] {
    PortableHost reader(aliased, setting.words);
    ReadMap read;
    std::string config;
    read.error = ReadWholeFile(reader, kConfigFileName, config);
    if (read.error == 0) {
      read.review = ReviewMap(config, configName);
    } else {
      read.words = reader.ErrorText(read.error);
    }
    return read;
  };
  // Where the system will start no thread for one of them, or the process
  // may use only one CPU (where a thread beside the run only slows it), it
  // is done after the run instead.
  run.cpus = setting.system->UsableCpus();
  beside = beside && run.cpus != 1;
  // The area is reviewed beside the run: the names on its path at once,
  // the area itself from the run's listing of it, as soon as that is made.
  const std::string tail = host.CommandTail();
  const auto reviewArea = [&setting, &tail, &listings] {
    AreaReview review = ReviewAreaPath(*setting.system, tail);
    listings.AwaitListing();
    ReviewAreaListing(*setting.system, review, &listings);
    return review;
  };
  // The area's thread is started first, and soon waits for the listing.
  // Started first itself, the map's thread was often placed on the run's
  // own CPU, and on a busy machine the two shared it while the run read a
  // large map (14 ms more at 300,000 entries).
  std::future<AreaReview> area =
      beside ? StartOnItsOwnThread(reviewArea) : std::future<AreaReview>{};
  std::future<ReadMap> map =
      beside ? StartOnItsOwnThread(readMap) : std::future<ReadMap>{};
  {
    // However the run ends, a review waiting for its listing goes on.
    struct EndOfRun {
      RunListings& listings;
      ~EndOfRun() { listings.RunEnded(); }
    } const endOfRun{listings};
    Run(host, WorkersOf(host, setting.workers));
  }
  AreaNames names = seen.Drain();
  ReadMap read = map.valid() ? map.get() : readMap();
  // Read beside the run, the map may find no descriptor or memory that the
  // run's own read had: it is read again once the run is done.
  if (IsWantOfResources(read.error)) {
    read = readMap();
  }
  run.configRead = read.error == 0;
  run.configName = configName;
  if (run.configRead) {
    run.map = std::move(read.review);
    run.warnings = run.map.warnings;
  } else {
    WarningFacts facts = FactsAbout(configName, "");
    facts.count = read.error;
    facts.words = std::move(read.words);
    Raise(run.warnings, WarningCode::ConfigUnreadable, std::move(facts));
  }
  const bool scans = run.configRead && !run.map.rejected && !run.map.trouble;
  // The area counts only where the map lets the run scan. Where the
  // system's limits stopped the run's listing, it is listed again.
  AreaReview reviewed = area.valid() ? area.get() : reviewArea();
  if (IsWantOfResources(reviewed.error))
    reviewed = ReviewArea(*setting.system, tail);
  if (scans) {
    run.area = std::move(reviewed);
    run.warnings.insert(run.warnings.end(), run.area.warnings.begin(),
                        run.area.warnings.end());
  }
  run.transcript = recording.transcript();
  run.prediction = ReadTranscript(run.transcript);
  run.changes = recording.Changes();
  run.refusals = recording.refusals();

  // A file a worker was refused, and the run's own thread after it, is
  // told once (the refusals are in order of their names).
  for (std::size_t i = 0; i < run.refusals.size(); ++i) {
    const Refusal& refusal = run.refusals[i];
    if (i > 0 && SameRefusal(run.refusals[i - 1], refusal)) continue;
    WarnAboutRefusal(run, refusal, *setting.system);
  }
  if (scans) WarnAboutNamesPastTheLimit(run, setting.system->PathLimit());
  const bool judged = scans && run.prediction.outcome == Outcome::Adjusted;
  if (judged) {
    // What is told of the entries goes with the map's own warnings, in
    // the order of their lines.
    std::vector<CheckWarning> warnings = JudgeEntries(run.map, names, run.cpus);
    const auto mapEnd = run.warnings.begin() +
                        static_cast<std::ptrdiff_t>(run.map.warnings.size());
    if (mapEnd != run.warnings.begin()) {
      std::vector<CheckWarning> judged = std::move(warnings);
      warnings = {};
      warnings.reserve(run.warnings.size() + judged.size());
      std::merge(std::make_move_iterator(run.warnings.begin()),
                 std::make_move_iterator(mapEnd),
                 std::make_move_iterator(judged.begin()),
                 std::make_move_iterator(judged.end()),
                 std::back_inserter(warnings), ByLine);
    }
    std::move(mapEnd, run.warnings.end(), std::back_inserter(warnings));
    run.warnings = std::move(warnings);
  }
  run.changeLines = ChangeLines(run.map, names, judged, run.changes);
  if (run.area.stoppingName && run.prediction.outcome == Outcome::Trouble) {
    WarningFacts facts =
        FactsAbout(*run.area.stoppingName,
                   run.area.hostDirectory + *run.area.stoppingName);
    facts.count = run.changes.size();
    Raise(run.warnings, WarningCode::StoppingName, std::move(facts));
  }
  const bool stopWarned = GravestOf(run.warnings) == Severity::StopsRun;
  if (!stopWarned && run.prediction.outcome == Outcome::Trouble) {
    Raise(run.warnings, WarningCode::Trouble);
  }
  if (!stopWarned && run.prediction.outcome == Outcome::NoFiles) {
    Raise(run.warnings, WarningCode::NoFiles,
          FactsAbout("", run.area.hostDirectory));
  }
  return run;
}

}  // namespace

CheckRun RunCheck(const CheckSetting& setting) {
  // A want of memory that the run catches (the trouble ending, a worker
  // that leaves its file to another, a map review cut short) would change
  // the prediction without a word: the watch sees it.
  {
    const MemoryWatch watch;
    try {
      CheckRun run = Predict(setting, true);
      if (!MetWant(run) && !watch.RanShort()) return run;
    } catch (const std::bad_alloc&) {
    }
  }
  // The work beside the run, and the run's own workers, take descriptors
  // and memory of their own: where the run met a want of them, it is
  // predicted again on one thread with nothing beside it (a run does the
  // same whatever its workers).
  if (setting.restarted) setting.restarted();
  CheckSetting alone = setting;
  alone.workers = 1;
  const MemoryWatch watch;
  CheckRun run = Predict(alone, false);
  run.memoryRanOut = watch.RanShort();
  return run;
}

const std::string* RefusedName(const CheckRun& run) {
  for (const CheckWarning& warning : run.warnings) {
    if (warning.code == WarningCode::Skipped &&
        warning.facts.count == dos_error::kPathNotFound) {
      return &warning.facts.path;
    }
  }
  return nullptr;
}

int ExitStatusOf(const CheckRun& run) {
  // The check could not read all that the run reads.
  if (MetWant(run) || run.memoryRanOut) return 2;
  if (run.prediction.outcome == Outcome::Trouble ||
      run.prediction.outcome == Outcome::ConfigRejected ||
      run.prediction.outcome == Outcome::NotStarted) {
    return 2;
  }
  switch (GravestOf(run.warnings)) {
    case Severity::StopsRun:
      return 2;
    case Severity::Warning:
      return 1;
    case Severity::Note:
      break;
  }
  return 0;
}

}  // namespace namemend
