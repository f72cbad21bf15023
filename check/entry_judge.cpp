#include "check/entry_judge.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "check/in_parts.h"
#include "check/near_miss.h"
#include "namemap/name_field.h"

namespace namemend {
namespace {

// The fewest entries worth a thread of their own.
constexpr std::size_t kEntriesPerThread = 8192;

class EntryJudge {
 public:
  EntryJudge(const MapReview& map, AreaNames& names, unsigned cpus)
      : entries_(map.entries), names_(names), cpus_(cpus) {}

  std::vector<CheckWarning> Judge() {
    std::size_t capacity = 16;
    while (capacity < names_.size() * 2) capacity *= 2;
    byHash_.resize(capacity);
    mask_ = capacity - 1;
    for (auto& named : names_) {
      const std::uint32_t hash = NearMissHash(named.first);
      std::size_t at = hash & mask_;
      while (byHash_[at].named != nullptr) at = (at + 1) & mask_;
      byHash_[at] = HashedName{hash, &named};
    }
    unmatched_.resize(entries_.size());
    JudgeAll();
    const std::vector<NearMiss> near = NearMisses();

    // One reversed entry among entries that match is told of by itself;
    // a map of which no entry matches and some look reversed, as a whole.
    const bool wholeMapReversed = matchedEntries_ == 0 && reversed_ > 0;
    std::vector<CheckWarning> judged;
    auto nextNear = near.begin();
    auto nextHeld = held_.begin();
    std::size_t unmatchedFrom = 0;  // the first of a run of such entries
    std::size_t unmatched = 0;      // how many the run holds
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      const bool nearly = nextNear != near.end() && nextNear->entry == i;
      if (unmatched_[i] != 0 && !nearly) {
        if (unmatched++ == 0) unmatchedFrom = i;
        continue;
      }
      // The run of entries before this one is told of first: every
      // warning keeps the order of its line.
      RaiseUnmatched(unmatchedFrom, unmatched, judged);
      for (; nextNear != near.end() && nextNear->entry == i; ++nextNear) {
        RaiseNearMiss(*nextNear, judged);
      }
      if (nextHeld == held_.end() || nextHeld->entry != i) continue;
      if (nextHeld->applied) {
        RaiseReversed(WarningCode::AppliedOrReversed, i, *nextHeld->name,
                      judged);
      } else if (!wholeMapReversed) {
        RaiseReversed(WarningCode::ReversedEntry, i, *nextHeld->name, judged);
      }
      ++nextHeld;
    }
    RaiseUnmatched(unmatchedFrom, unmatched, judged);
    if (wholeMapReversed) {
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
  // An entry that matches nothing whose replacement is a name of the
  // area: it looks reversed, or, where messages hold the replacement as
  // namemend writes it (applied), it is applied already or reversed, and
  // nothing tells which.
  struct Held {
    std::size_t entry = 0;
    const AreaName* name = nullptr;
    bool applied = false;
  };
  // A name of the area that the entry's match name nearly equals.
  struct NearMiss {
    std::size_t entry = 0;
    const std::string* name = nullptr;
  };
  // What judging a part of the entries finds, kept apart from the other
  // parts' until every part is done. Each part has a cache line of its
  // own, since its counters change at every entry.
  struct alignas(64) Part {
    // The names entries match, each with the line of the entry.
    std::vector<std::pair<Named*, int>> matched;
    // Each name that an entry's match name nearly equals, with the first
    // such entry of the part.
    std::unordered_map<const std::string*, std::size_t> nearMisses;
    std::vector<Held> held;  // in entry order
    // Names held as namemend writes an entry's replacement.
    std::vector<const AreaName*> replacements;
    std::size_t matchedEntries = 0;
    std::size_t reversed = 0;
    std::vector<Named*> nearly;  // JudgeOne's, kept for its memory
  };

  // Judges every entry, in parts on threads of their own when there are
  // many, and gathers what the parts found in entry order.
  void JudgeAll() {
    std::vector<Part> parts(
        PartsFor(entries_.size(), kEntriesPerThread, cpus_));
    InParts(parts.size(), entries_.size(),
            [&](std::size_t part, std::size_t from, std::size_t to) {
              for (std::size_t i = from; i < to; ++i) {
                if (!entries_[i].mergesLines) JudgeOne(i, parts[part]);
              }
            });
    std::unordered_set<const AreaName*> applied;
    for (Part& part : parts) {
      // In entry order: the last entry of a name gives its line.
      for (const auto& [named, line] : part.matched) {
        named->second.matchLine = line;
      }
      matchedEntries_ += part.matchedEntries;
      reversed_ += part.reversed;
      // The parts come in entry order: the first entry of a near miss
      // is the one of the first part that found it.
      for (const auto& [name, entry] : part.nearMisses) {
        nearMisses_.try_emplace(name, entry);
      }
      for (const Held& held : part.held) {
        if (held.applied && applied.insert(held.name).second) {
          appliedFiles_ += held.name->written;
        }
      }
      replacements_.insert(part.replacements.begin(), part.replacements.end());
      held_.insert(held_.end(), part.held.begin(), part.held.end());
    }
  }

  // Returns the name of the area equal to name, or null. Adds each name
  // nearly equal to it, but not equal, to nearly. hash is the name's
  // NearMissHash.
  Named* Find(std::string_view name, std::uint32_t hash,
              std::vector<Named*>* nearly) const {
    Named* exact = nullptr;
    for (std::size_t at = hash & mask_; byHash_[at].named != nullptr;
         at = (at + 1) & mask_) {
      if (byHash_[at].hash != hash) continue;
      Named* const named = byHash_[at].named;
      if (named->first == name) {
        exact = named;
      } else if (nearly != nullptr && NearlyEqual(named->first, name)) {
        nearly->push_back(named);
      }
    }
    return exact;
  }

  void JudgeOne(std::size_t index, Part& part) {
    const ReviewedEntry& entry = entries_[index];
    part.nearly.clear();
    Named* const hit = Find(entry.match(), entry.matchHash, &part.nearly);
    for (Named* named : part.nearly) {
      part.nearMisses.try_emplace(&named->first, index);
    }
    Named* const held = Find(entry.written(), entry.writtenHash, nullptr);
    const bool written =
        held != nullptr && held->second.written > 0 && entry.writtenWhole;
    if (written) part.replacements.push_back(&held->second);
    if (hit != nullptr) {
      part.matched.emplace_back(hit, entry.line);
      ++part.matchedEntries;
      return;
    }
    if (held == nullptr) {
      unmatched_[index] = entry.match().size() <= kNameFieldSize ? 1 : 0;
    } else if (written) {
      part.held.push_back({index, &held->second, true});
    } else {
      part.held.push_back({index, &held->second, false});
      ++part.reversed;
    }
  }

  // The near misses of names no entry matches as they are, in entry order.
  // A name held as namemend writes an entry's replacement is none: its
  // files hold what a run gives them (right after a run, "Sysop" written
  // for SYSOP is no near miss of SYSOP).
  std::vector<NearMiss> NearMisses() const {
    std::vector<NearMiss> near;
    for (const auto& [name, entry] : nearMisses_) {
      const AreaName& seen = names_.find(*name)->second;
      if (seen.matchLine == 0 && !replacements_.contains(&seen)) {
        near.push_back({entry, name});
      }
    }
    std::sort(
        near.begin(), near.end(), [](const NearMiss& a, const NearMiss& b) {
          return a.entry != b.entry ? a.entry < b.entry : *a.name < *b.name;
        });
    return near;
  }

  // Raises one note for count entries in a row from from that match
  // nothing, and sets count to 0; nothing for a count of 0.
  void RaiseUnmatched(std::size_t from, std::size_t& count,
                      std::vector<CheckWarning>& judged) const {
    if (count == 0) return;
    WarningFacts facts;
    facts.line = entries_[from].line;
    facts.otherLine = entries_[from + count - 1].line;
    facts.count = count;
    if (count == 1) facts.name.assign(entries_[from].match());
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
    facts.other.assign(entry.match());
    facts.count = seen.files;
    facts.path = seen.example;
    facts.flag = trimmed.size() != near.name->size();
    Raise(judged,
          trimmed == entry.match() ? WarningCode::BlankNearMiss
                                   : WarningCode::CaseNearMiss,
          std::move(facts));
  }

  // A reversed-entry warning, or an applied-or-reversed note: the area
  // holds the entry's replacement, and not its match name.
  void RaiseReversed(WarningCode code, std::size_t index, const AreaName& held,
                     std::vector<CheckWarning>& judged) const {
    const ReviewedEntry& entry = entries_[index];
    WarningFacts facts;
    facts.line = entry.line;
    facts.name.assign(entry.written());
    facts.other.assign(entry.match());
    facts.count = held.files;
    facts.path = held.example;
    Raise(judged, code, std::move(facts));
  }

  const std::vector<ReviewedEntry>& entries_;
  AreaNames& names_;
  unsigned cpus_;
  // The names of the area by their near-miss hashes, in a table of open
  // addressing: one hash finds a name and every name equal to it but for
  // letter case and blanks at the end.
  struct HashedName {
    std::uint32_t hash = 0;
    Named* named = nullptr;  // null in a free slot
  };
  std::vector<HashedName> byHash_;
  std::size_t mask_ = 0;
  // One byte per entry, written by the part that judges it: 1 for an
  // entry that matches nothing at all.
  std::vector<unsigned char> unmatched_;
  std::vector<Held> held_;  // the parts', in entry order
  // Each name that an entry's match name nearly equals, with the first
  // such entry.
  std::unordered_map<const std::string*, std::size_t> nearMisses_;
  std::unordered_set<const AreaName*> replacements_;
  std::size_t appliedFiles_ = 0;
  std::size_t matchedEntries_ = 0;
  std::size_t reversed_ = 0;
};

}  // namespace

std::vector<CheckWarning> JudgeEntries(const MapReview& map, AreaNames& names,
                                       unsigned cpus) {
  return EntryJudge(map, names, cpus).Judge();
}

}  // namespace namemend
