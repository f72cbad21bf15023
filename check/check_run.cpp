#include "check/check_run.h"

#include <algorithm>
#include <climits>
#include <future>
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

// True when the area review told why the run cannot take the file.
bool AlreadyWarned(const CheckRun& run, const std::string& path) {
  return std::any_of(run.warnings.begin(), run.warnings.end(),
                     [&](const CheckWarning& warning) {
                       return warning.facts.path == path &&
                              (warning.code == WarningCode::NotRegular ||
                               warning.code == WarningCode::Link);
                     });
}

void WarnAboutRefusal(CheckRun& run, const Refusal& refusal) {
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
    Raise(run.warnings, WarningCode::Skipped, std::move(facts));
  }
}

// Orders warnings by their lines, those of no line last.
bool ByLine(const CheckWarning& a, const CheckWarning& b) {
  const auto key = [](const CheckWarning& warning) {
    return warning.facts.line > 0 ? warning.facts.line : INT_MAX;
  };
  return key(a) < key(b);
}

std::string_view WithoutTrailingBlanks(std::string_view name) {
  while (name.ends_with(' ')) name.remove_suffix(1);
  return name;
}

// A hash of the name with the blanks before its NULs left out and its
// ASCII letters in capitals: two names equal but for those hash alike.
// folded is the caller's, kept for its memory.
std::size_t NearMissHash(std::string_view name, std::string& folded) {
  folded.assign(WithoutTrailingBlanks(name));
  for (char& c : folded) c = AsciiUpper(c);
  return std::hash<std::string>{}(folded);
}

// The entries of the map against the names the run compared: entries
// that match nothing, that look reversed or are applied already, and the
// names that would match but for blanks or letter case. Entries whose
// lines merged are left out: their match names are no names.
class EntryJudge {
 public:
  EntryJudge(const MapReview& map, AreaNames& names)
      : entries_(map.entries), names_(names) {}

  // Gives the warnings in the order of their lines, those of no line last.
  std::vector<CheckWarning> Judge() {
    for (auto& named : names_) {
      byHash_[NearMissHash(named.first, folded_)].push_back(&named);
    }
    verdicts_.resize(entries_.size());
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (!entries_[i].mergesLines) Look(i);
    }
    const std::vector<NearMiss> near = NearMisses();
    // One reversed entry among entries that match is told of by itself;
    // a map of which no entry matches and some look reversed, as a whole.
    const bool whole_map_reversed = matchedEntries_ == 0 && reversed_ > 0;
    std::vector<CheckWarning> judged;
    auto next_near = near.begin();
    std::size_t unmatched_from = 0;  // the first of a run of such entries
    std::size_t unmatched = 0;       // how many the run holds
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      bool nearly = false;
      for (; next_near != near.end() && next_near->entry == i; ++next_near) {
        RaiseNearMiss(*next_near, judged);
        nearly = true;
      }
      const Verdict& verdict = verdicts_[i];
      if (verdict.unmatched && !nearly) {
        if (unmatched++ == 0) unmatched_from = i;
        continue;
      }
      RaiseUnmatched(unmatched_from, unmatched, judged);
      if (verdict.held != nullptr && !whole_map_reversed) {
        RaiseReversed(i, *verdict.held, judged);
      }
    }
    RaiseUnmatched(unmatched_from, unmatched, judged);
    if (whole_map_reversed) {
      WarningFacts facts;
      facts.count = reversed_;
      Raise(judged, WarningCode::ReversedMap, std::move(facts));
    }
    if (matchedEntries_ == 0 && appliedFiles_ > 0) {
      WarningFacts facts;
      facts.count = appliedFiles_;
      Raise(judged, WarningCode::NothingToChange, std::move(facts));
    }
    return judged;
  }

 private:
  using Named = std::pair<const std::string, AreaName>;
  // What became of one entry: it looks reversed (held: the name in the
  // area that its replacement is), or it matches nothing at all.
  struct Verdict {
    const AreaName* held = nullptr;
    bool unmatched = false;
  };
  // A name of the area that the entry's match name nearly equals.
  struct NearMiss {
    std::size_t entry = 0;
    const std::string* name = nullptr;
  };

  // The name of the area that is name exactly; none when there is none.
  // Each name nearly equal to it (but not equal) goes to nearly.
  Named* Find(std::string_view name, std::vector<Named*>* nearly) {
    const auto found = byHash_.find(NearMissHash(name, folded_));
    if (found == byHash_.end()) return nullptr;
    Named* exact = nullptr;
    for (Named* named : found->second) {
      if (named->first == name) {
        exact = named;
      } else if (nearly != nullptr &&
                 EqualsIgnoringAsciiCase(WithoutTrailingBlanks(named->first),
                                         WithoutTrailingBlanks(name))) {
        nearly->push_back(named);
      }
    }
    return exact;
  }

  void Look(std::size_t index) {
    const ReviewedEntry& entry = entries_[index];
    nearly_.clear();
    Named* const hit = Find(entry.match, &nearly_);
    for (Named* named : nearly_) nearMisses_.try_emplace(&named->first, index);
    if (hit != nullptr) {
      hit->second.matched = true;
      ++matchedEntries_;
      return;
    }
    const std::string_view written =
        std::string_view(entry.replacement).substr(0, kNameFieldSize);
    const std::string_view replacement = ComparedName(written);
    Named* const held = Find(replacement, nullptr);
    if (held == nullptr) {
      verdicts_[index].unmatched = entry.match.size() <= kNameFieldSize;
    } else if (held->second.written > 0 &&
               IsWrittenForm(written, replacement)) {
      if (applied_.insert(&held->second).second) {
        appliedFiles_ += held->second.written;
      }
    } else {
      verdicts_[index].held = &held->second;
      ++reversed_;
    }
  }

  // The near misses of names no entry matches as they are, in entry order.
  std::vector<NearMiss> NearMisses() const {
    std::vector<NearMiss> near;
    for (const auto& [name, entry] : nearMisses_) {
      if (!names_.find(*name)->second.matched) near.push_back({entry, name});
    }
    std::sort(
        near.begin(), near.end(), [](const NearMiss& a, const NearMiss& b) {
          return a.entry != b.entry ? a.entry < b.entry : *a.name < *b.name;
        });
    return near;
  }

  // One note for a run of entries in a row that match nothing (none for
  // an empty run, which it leaves empty).
  void RaiseUnmatched(std::size_t from, std::size_t& count,
                      std::vector<CheckWarning>& judged) const {
    if (count == 0) return;
    WarningFacts facts;
    facts.line = entries_[from].line;
    facts.otherLine = entries_[from + count - 1].line;
    facts.count = count;
    if (count == 1) facts.name = entries_[from].match;
    Raise(judged, WarningCode::UnmatchedEntry, std::move(facts));
    count = 0;
  }

  void RaiseNearMiss(const NearMiss& near,
                     std::vector<CheckWarning>& judged) const {
    const ReviewedEntry& entry = entries_[near.entry];
    const AreaName& seen = names_.find(*near.name)->second;
    const std::string_view trimmed = WithoutTrailingBlanks(*near.name);
    WarningFacts facts;
    facts.line = entry.line;
    facts.name = *near.name;
    facts.other = entry.match;
    facts.count = seen.files;
    facts.path = seen.example;
    facts.flag = trimmed.size() != near.name->size();
    Raise(judged,
          trimmed == entry.match ? WarningCode::BlankNearMiss
                                 : WarningCode::CaseNearMiss,
          std::move(facts));
  }

  void RaiseReversed(std::size_t index, const AreaName& held,
                     std::vector<CheckWarning>& judged) const {
    const ReviewedEntry& entry = entries_[index];
    WarningFacts facts;
    facts.line = entry.line;
    facts.name.assign(ComparedName(
        std::string_view(entry.replacement).substr(0, kNameFieldSize)));
    facts.other = entry.match;
    facts.count = held.files;
    facts.path = held.example;
    Raise(judged, WarningCode::ReversedEntry, std::move(facts));
  }

  const std::vector<ReviewedEntry>& entries_;
  AreaNames& names_;
  // The names of the area by their near-miss hashes: a name, and every
  // name equal to it but for letter case and blanks before the NULs, is
  // found with one hash.
  std::unordered_map<std::size_t, std::vector<Named*>> byHash_;
  std::vector<Verdict> verdicts_;  // one per entry
  std::vector<Named*> nearly_;     // Look's, kept for its memory
  std::string folded_;             // NearMissHash's
  // Each name that an entry's match name nearly equals, with the first
  // such entry.
  std::unordered_map<const std::string*, std::size_t> nearMisses_;
  std::unordered_set<const AreaName*> applied_;
  std::size_t appliedFiles_ = 0;
  std::size_t matchedEntries_ = 0;
  std::size_t reversed_ = 0;
};

}  // namespace

CheckRun RunCheck(const CheckSetting& setting) {
  CheckRun run;
  RecordingSystem recording(*setting.system, setting.configName);
  AreaNames names;  // the names the run compares
  recording.OnFieldRead([&](const SeenField& field) {
    Note(names, field);
    if (setting.fieldRead) setting.fieldRead(field);
  });
  PortableHost host(recording, setting.words);

  std::string config;
  const std::uint16_t config_error =
      ReadWholeFile(host, kConfigFileName, config);
  run.configRead = config_error == 0;
  const std::string config_name =
      setting.configName.empty() ? kConfigFileName : setting.configName;
  // The map is reviewed beside the run: the two share nothing but the
  // bytes of the map, and a large map costs each of them its reading.
  std::future<MapReview> review;
  if (run.configRead) {
    review = std::async(std::launch::async, [&config, &config_name] {
      return ReviewMap(config, config_name);
    });
  } else {
    WarningFacts facts = FactsAbout(config_name, "");
    facts.count = config_error;
    Raise(run.warnings, WarningCode::ConfigUnreadable, std::move(facts));
  }
  // The area is reviewed beside the run too, on the system's own calls
  // (which the run's workers share as well); it counts only where the map
  // lets the run scan.
  std::future<AreaReview> area;
  if (run.configRead) {
    area =
        std::async(std::launch::async, [&setting, tail = host.CommandTail()] {
          return ReviewArea(*setting.system, tail);
        });
  }
  Run(host, WorkersOf(host, setting.workers));
  if (review.valid()) {
    run.map = review.get();
    run.warnings = run.map.warnings;
  }
  std::string().swap(config);
  const bool scans = run.configRead && !run.map.rejected && !run.map.trouble;
  if (area.valid()) {
    AreaReview reviewed = area.get();
    if (scans) {
      run.area = std::move(reviewed);
      run.warnings.insert(run.warnings.end(), run.area.warnings.begin(),
                          run.area.warnings.end());
    }
  }
  run.prediction = ReadTranscript(recording.transcript());
  run.transcript = recording.transcript();
  run.changes = recording.Changes();

  for (const Refusal& refusal : recording.refusals()) {
    WarnAboutRefusal(run, refusal);
  }
  if (scans && run.prediction.outcome == Outcome::Adjusted) {
    // What is told of the entries goes with the map's own warnings, in
    // the order of their lines.
    std::vector<CheckWarning> warnings = EntryJudge(run.map, names).Judge();
    const auto map_end = run.warnings.begin() +
                         static_cast<std::ptrdiff_t>(run.map.warnings.size());
    if (map_end != run.warnings.begin()) {
      std::vector<CheckWarning> judged = std::move(warnings);
      warnings = {};
      warnings.reserve(run.warnings.size() + judged.size());
      std::merge(std::make_move_iterator(run.warnings.begin()),
                 std::make_move_iterator(map_end),
                 std::make_move_iterator(judged.begin()),
                 std::make_move_iterator(judged.end()),
                 std::back_inserter(warnings), ByLine);
    }
    std::move(map_end, run.warnings.end(), std::back_inserter(warnings));
    run.warnings = std::move(warnings);
  }
  if (run.area.stoppingName && run.prediction.outcome == Outcome::Trouble) {
    WarningFacts facts =
        FactsAbout(*run.area.stoppingName,
                   run.area.hostDirectory + *run.area.stoppingName);
    facts.count = run.changes.size();
    Raise(run.warnings, WarningCode::StoppingName, std::move(facts));
  }
  const bool stop_warned = GravestOf(run.warnings) == Severity::StopsRun;
  if (!stop_warned && run.prediction.outcome == Outcome::Trouble) {
    Raise(run.warnings, WarningCode::Trouble);
  }
  if (!stop_warned && run.prediction.outcome == Outcome::NoFiles) {
    Raise(run.warnings, WarningCode::NoFiles,
          FactsAbout("", run.area.hostDirectory));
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
