#include "check/check_run.h"

#include <algorithm>
#include <climits>
#include <iterator>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "app/run.h"
#include "check/whole_file.h"
#include "doslayer/dos_names.h"
#include "doslayer/portable_host.h"
#include "messages/name_field_rewrite.h"
#include "namemap/config_reader.h"
#include "namemap/name_map.h"

namespace namemend {
namespace {

// One name the run compared, with what the check needs of the files that
// hold it: kept per distinct name, not per file.
struct AreaName {
  std::size_t files = 0;
  std::size_t written = 0;  // files that hold it as namemend writes it
  std::string example;      // the host path of the first such file
  bool matched = false;     // it is an entry's match name
};

struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view name) const {
    return std::hash<std::string_view>{}(name);
  }
};
using AreaNames =
    std::unordered_map<std::string, AreaName, NameHash, std::equal_to<>>;

// True when the 36 bytes of field are name and NULs after it, as namemend
// writes a replacement.
bool IsWrittenForm(std::string_view field, std::string_view name) {
  return field.size() == kNameFieldSize && field.starts_with(name) &&
         field.find_first_not_of('\0', name.size()) == std::string_view::npos;
}

void Note(AreaNames& names, const SeenField& field) {
  std::string bytes(kNameFieldSize, ' ');
  bytes.replace(0, field.bytes.size(), field.bytes);
  const std::string_view name = ComparedName(bytes);
  auto found = names.find(name);
  if (found == names.end()) {
    found = names.emplace(std::string(name), AreaName{}).first;
    found->second.example = field.directory + std::string(field.name);
  }
  ++found->second.files;
  if (IsWrittenForm(field.bytes, name)) ++found->second.written;
}

WarningFacts About(std::string name, std::string path) {
  WarningFacts facts;
  facts.name = std::move(name);
  facts.path = std::move(path);
  return facts;
}

// True when the area review told why the run cannot take the file.
bool AlreadyWarned(const CheckRun& run, const std::string& path) {
  return std::any_of(run.warnings.begin(), run.warnings.end(),
                     [&](const CheckWarning& warning) {
                       return warning.facts.path == path &&
                              (warning.code == WarningCode::kNotRegular ||
                               warning.code == WarningCode::kLink);
                     });
}

void WarnAboutRefusal(CheckRun& run, const Refusal& refusal) {
  const std::string path = refusal.directory + refusal.name;
  if (refusal.what == Refusal::What::kLock) {
    Raise(run.warnings, WarningCode::kLocked, About(refusal.name, path));
  } else if (AlreadyWarned(run, path)) {
  } else if (refusal.error == 0 && refusal.kind == EntryKind::kRegularFile &&
             refusal.read_only) {
    Raise(run.warnings, WarningCode::kReadOnly, About(refusal.name, path));
  } else {
    WarningFacts facts = About(refusal.name, path);
    facts.count = refusal.error;
    Raise(run.warnings, WarningCode::kSkipped, std::move(facts));
  }
}

// Orders warnings by their lines, those of no line last.
bool ByLine(const CheckWarning& a, const CheckWarning& b) {
  const auto key = [](const CheckWarning& warning) {
    return warning.facts.line > 0 ? warning.facts.line : INT_MAX;
  };
  return key(a) < key(b);
}

// The name with the blanks before its NULs left out and its ASCII letters
// in capitals: two names equal but for those have the same key.
void NearMissKey(std::string_view name, std::string& key) {
  while (name.ends_with(' ')) name.remove_suffix(1);
  key.assign(name);
  for (char& c : key) c = AsciiUpper(c);
}

// The entries of the map against the names the run compared: entries
// that match nothing, that look reversed or are applied already, and the
// names that would match but for blanks or letter case. Entries whose
// lines merged are left out: their match names are no names.
class EntryJudge {
 public:
  EntryJudge(const MapReview& map, AreaNames& names)
      : map_(map), names_(names) {}

  // Gives the warnings in the order of their lines, those of no line last.
  std::vector<CheckWarning> Judge() {
    std::string key;
    for (const auto& [name, seen] : names_) {
      NearMissKey(name, key);
      near_keys_[key].push_back(&name);
    }
    for (const ReviewedEntry& entry : map_.entries) {
      if (!entry.merges_lines) Look(entry, key);
    }
    std::vector<CheckWarning> judged;
    // An entry that nearly matches is told of by its near misses alone.
    const std::unordered_set<const ReviewedEntry*> nearly =
        RaiseNearMisses(judged);
    RaiseReversed(judged);
    for (const ReviewedEntry* entry : unmatched_) {
      if (nearly.contains(entry)) continue;
      WarningFacts facts;
      facts.line = entry->line;
      facts.name = entry->match;
      Raise(judged, WarningCode::kUnmatchedEntry, std::move(facts));
    }
    if (matched_entries_ == 0 && applied_files_ > 0) {
      WarningFacts facts;
      facts.count = applied_files_;
      Raise(judged, WarningCode::kNothingToChange, std::move(facts));
    }
    std::stable_sort(judged.begin(), judged.end(), ByLine);
    return judged;
  }

 private:
  void Look(const ReviewedEntry& entry, std::string& key) {
    NearMissKey(entry.match, key);
    const auto near = near_keys_.find(key);
    if (near != near_keys_.end()) {
      for (const std::string* name : near->second) {
        if (*name != entry.match) near_misses_.try_emplace(name, &entry);
      }
    }
    const auto hit = names_.find(entry.match);
    if (hit != names_.end()) {
      hit->second.matched = true;
      ++matched_entries_;
      return;
    }
    const std::string_view written =
        std::string_view(entry.replacement).substr(0, kNameFieldSize);
    const std::string_view replacement = ComparedName(written);
    const auto held = names_.find(replacement);
    if (held == names_.end()) {
      if (entry.match.size() <= kNameFieldSize) unmatched_.push_back(&entry);
    } else if (held->second.written > 0 &&
               IsWrittenForm(written, replacement)) {
      if (applied_.insert(&held->second).second) {
        applied_files_ += held->second.written;
      }
    } else {
      reversed_.push_back({&entry, &held->second});
    }
  }

  void RaiseReversed(std::vector<CheckWarning>& judged) {
    if (reversed_.empty()) return;
    if (matched_entries_ == 0) {
      WarningFacts facts;
      facts.count = reversed_.size();
      Raise(judged, WarningCode::kReversedMap, std::move(facts));
      return;
    }
    for (const auto& [entry, held] : reversed_) {
      WarningFacts facts;
      facts.line = entry->line;
      facts.name.assign(ComparedName(
          std::string_view(entry->replacement).substr(0, kNameFieldSize)));
      facts.other = entry->match;
      facts.count = held->files;
      facts.path = held->example;
      Raise(judged, WarningCode::kReversedEntry, std::move(facts));
    }
  }

  // Gives the entries it told of.
  std::unordered_set<const ReviewedEntry*> RaiseNearMisses(
      std::vector<CheckWarning>& judged) {
    std::unordered_set<const ReviewedEntry*> told;
    for (const auto& [name, entry] : near_misses_) {
      const AreaName& seen = names_.find(*name)->second;
      if (seen.matched) continue;  // some entry matches it as it is
      told.insert(entry);
      std::string_view trimmed(*name);
      while (trimmed.ends_with(' ')) trimmed.remove_suffix(1);
      WarningFacts facts;
      facts.line = entry->line;
      facts.name = *name;
      facts.other = entry->match;
      facts.count = seen.files;
      facts.path = seen.example;
      facts.flag = trimmed.size() != name->size();
      Raise(judged,
            trimmed == entry->match ? WarningCode::kBlankNearMiss
                                    : WarningCode::kCaseNearMiss,
            std::move(facts));
    }
    return told;
  }

  const MapReview& map_;
  AreaNames& names_;
  // The names of the area by their near-miss keys.
  std::unordered_map<std::string, std::vector<const std::string*>> near_keys_;
  // Each name that an entry's match name nearly equals, with the first
  // such entry.
  std::unordered_map<const std::string*, const ReviewedEntry*> near_misses_;
  std::vector<const ReviewedEntry*> unmatched_;
  std::vector<std::pair<const ReviewedEntry*, const AreaName*>> reversed_;
  std::unordered_set<const AreaName*> applied_;
  std::size_t applied_files_ = 0;
  std::size_t matched_entries_ = 0;
};

}  // namespace

CheckRun RunCheck(const CheckSetting& setting) {
  CheckRun run;
  RecordingSystem recording(*setting.system, setting.config_name);
  AreaNames names;  // the names the run compares
  recording.OnFieldRead([&](const SeenField& field) {
    Note(names, field);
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
    run.map = ReviewMap(config, config_name);
    run.warnings = run.map.warnings;
  } else {
    WarningFacts facts = About(config_name, "");
    facts.count = config_error;
    Raise(run.warnings, WarningCode::kConfigUnreadable, std::move(facts));
  }
  std::string().swap(config);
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
  if (scans && run.prediction.outcome == Outcome::Adjusted) {
    // What is told of the entries goes with the map's own warnings, in
    // the order of their lines.
    std::vector<CheckWarning> judged = EntryJudge(run.map, names).Judge();
    const auto map_end = run.warnings.begin() +
                         static_cast<std::ptrdiff_t>(run.map.warnings.size());
    std::vector<CheckWarning> warnings;
    warnings.reserve(run.warnings.size() + judged.size());
    std::merge(std::make_move_iterator(run.warnings.begin()),
               std::make_move_iterator(map_end),
               std::make_move_iterator(judged.begin()),
               std::make_move_iterator(judged.end()),
               std::back_inserter(warnings), ByLine);
    std::move(map_end, run.warnings.end(), std::back_inserter(warnings));
    run.warnings = std::move(warnings);
  }
  if (run.area.stopping_name && run.prediction.outcome == Outcome::Trouble) {
    WarningFacts facts =
        About(*run.area.stopping_name,
              run.area.host_directory + *run.area.stopping_name);
    facts.count = run.changes.size();
    Raise(run.warnings, WarningCode::kStoppingName, std::move(facts));
  }
  const bool stop_warned = GravestOf(run.warnings) == Severity::kStopsRun;
  if (!stop_warned && run.prediction.outcome == Outcome::Trouble) {
    Raise(run.warnings, WarningCode::kTrouble);
  }
  if (!stop_warned && run.prediction.outcome == Outcome::NoFiles) {
    Raise(run.warnings, WarningCode::kNoFiles,
          About("", run.area.host_directory));
  }
  return run;
}

int ExitStatusOf(const CheckRun& run) {
  if (run.prediction.outcome == Outcome::Trouble ||
      run.prediction.outcome == Outcome::ConfigRejected ||
      run.prediction.outcome == Outcome::NotStarted) {
    return 2;
  }
  switch (GravestOf(run.warnings)) {
    case Severity::kStopsRun:
      return 2;
    case Severity::kWarning:
      return 1;
    case Severity::kNote:
      break;
  }
  return 0;
}

}  // namespace namemend
