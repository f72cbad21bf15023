/*
 * Reviews a message area's directory against the rules of the scan and gathers warnings together
 * with the files that the scan hands to the rewrite. The path half turns the command tail into a
 * DOS and a host directory, and the listing half then judges the directory's entries in name
 * order. RunListings collects the listings made during the run, entry by entry, under one mutex;
 * the listing half takes the area's listing from there when it has one and lists the directory
 * itself otherwise. The path half must come first, since the other half reads both directory names
 * from the review.
 */
#include "check/area_review.h"

#include <algorithm>
#include <utility>

#include "core/run_failure.h"
#include "doslayer/dos_names.h"
#include "doslayer/dos_path.h"
#include "doslayer/portable_host.h"
#include "messages/message_scan.h"

namespace namemend {
namespace {

// In a DOS search a mask with no bits set asks for neither hidden files, system files nor
// directories.
constexpr std::uint16_t kOrdinaryFiles = 0;

bool EndsInMsg(std::string_view name) {
  // The length test comes first because size() - 4 would wrap round for a shorter name and substr
  // would throw.
  return name.size() >= 4 &&
         EqualsIgnoringAsciiCase(name.substr(name.size() - 4), ".msg");
}

// True for a name the scan's search can find.
bool Searchable(std::string_view name) {
  // Built once, at the first call, and shared by the later ones.
  static const DosPattern pattern(kMessagePattern);
  return SearchListsName(name, pattern);
}

// The entry as the review needs it, the directory still open.
AreaEntry EntryOf(HostSystem& system, SystemHandle directory,
                  const ListedEntry& listed) {
  AreaEntry entry{std::string(listed.name), listed.kind, false, false,
                  listed.link};
  if (listed.facts != nullptr) {
    entry.hidden = listed.facts->hidden;
    entry.system = listed.facts->system;
  }
  // A listing can give an entry as Missing; the facts are then asked for by name, but only for
  // names the search can find, as the others are never judged by kind.
  if (listed.kind == EntryKind::Missing && Searchable(entry.name)) {
    const EntryFacts facts = system.EntryFactsIn(directory, entry.name);
    entry.kind = facts.kind;
    entry.hidden = facts.hidden;
    entry.system = facts.system;
  }
  return entry;
}

// The directory must stay open until this returns, as EntryOf may ask for facts through its
// handle. On an error the entries gathered so far stay in the listing beside it.
AreaListing List(HostSystem& system, SystemHandle directory) {
  AreaListing listing;
  listing.error =
      system.ListDirectory(directory, [&](const ListedEntry& entry) {
        listing.entries.push_back(EntryOf(system, directory, entry));
      });
  return listing;
}

// The last component of a directory's spelling that ends in a separator.
std::string LastComponent(std::string_view shown) {
  while (!shown.empty() && IsDosSeparator(shown.back())) shown.remove_suffix(1);
  // For "/srv/Mail/" the loop leaves "/srv/Mail"; the last slash is at 4, so the text from 5 on,
  // "Mail", is returned.
  const std::size_t start = shown.find_last_of("\\/");
  return std::string(start == std::string_view::npos ? shown
                                                     : shown.substr(start + 1));
}

// Each component the DOS name spells whose directory holds more than one
// entry equal to it without regard to letter case: the host takes one.
void WarnAboutCaseTwins(HostSystem& system, const DosPath& path,
                        AreaReview& review) {
  DosPath parent = path;
  // Without its components the copy names the place where the path starts. For components A and B,
  // the first round looks for A there and the second looks for B inside A.
  parent.components.clear();
  for (const std::string_view component : path.components) {
    DosPath here = parent;
    here.components.push_back(component);
    if (component != "." && component != "..") {
      const SystemOpen directory = system.OpenDirectory(parent);
      AreaListing listing;
      // A parent that cannot be opened leaves the listing empty, so it yields no twins and the
      // walk goes on.
      if (directory.error == 0) {
        listing = List(system, directory.handle);
        system.CloseDirectory(directory.handle);
      }
      std::vector<std::string> twins;
      for (AreaEntry& entry : listing.entries) {
        if (EqualsIgnoringAsciiCase(entry.name, component)) {
          twins.push_back(std::move(entry.name));
        }
      }
      if (twins.size() > 1) {
        std::sort(twins.begin(), twins.end());
        const std::string parentShown = system.ShowDirectory(parent).path;
        // Showing the path up to this component tells which of the twins the host takes.
        std::string taken = LastComponent(system.ShowDirectory(here).path);
        WarningFacts facts = FactsAbout(taken, parentShown + taken);
        facts.other = parentShown;
        facts.names = std::move(twins);
        Raise(review.warnings, WarningCode::CaseTwins, std::move(facts));
      }
    }
    parent = std::move(here);
  }
}

}  // namespace

// Entries gather under the directory's handle until a note without an entry ends the listing. That
// note also creates the listing of a directory that had no entries.
void RunListings::Note(const SeenEntry& seen) {
  const MutexLock lock(mutex_);
  AreaListing& listing = listing_[seen.handle];
  if (seen.entry != nullptr) {
    listing.entries.push_back(EntryOf(system_, seen.handle, *seen.entry));
    return;
  }
  listing.error = seen.error;
  // The first finished listing of a directory is kept, even one that ended in an error; a later
  // one is dropped.
  listed_.try_emplace(seen.directory, std::move(listing));
  // A later directory may get the same handle and must start with an empty listing.
  listing_.erase(seen.handle);
  Release();
}

// Releases the waiting side even when the run finished no listing at all.
void RunListings::RunEnded() {
  const MutexLock lock(mutex_);
  Release();
}

// Called with mutex_ held. The flag is needed because a promise throws when its value is set a
// second time.
void RunListings::Release() {
  if (released_) return;
  released_ = true;
  release_.set_value();
}

// The pointer is used after the lock is gone; Note does not replace a finished listing. The
// directory must be spelled as it was in the note.
const AreaListing* RunListings::Of(const std::string& directory) const {
  const MutexLock lock(mutex_);
  const auto found = listed_.find(directory);
  return found == listed_.end() ? nullptr : &found->second;
}

AreaReview ReviewAreaPath(HostSystem& system, std::string_view commandTail) {
  AreaReview review;
  try {
    review.dosDirectory = ScanDirectoryOf(commandTail);
  } catch (const RunFailure&) {
    // dosDirectory stays empty here, which makes ReviewAreaListing return at once.
    Raise(review.warnings, WarningCode::NoDirectory);
    return review;
  }
  const DosPath path = ParseDosPath(review.dosDirectory);
  const ShownDirectory shown = system.ShowDirectory(path);
  review.hostDirectory = shown.path;
  // Spelled as the DOS name for want of a descriptor or memory: a listing
  // to make again.
  if (IsWantOfResources(shown.error)) {
    review.error = shown.error;
  }
  WarnAboutCaseTwins(system, path, review);
  return review;
}

void ReviewAreaListing(HostSystem& system, AreaReview& review,
                       const RunListings* listings) {
  if (review.dosDirectory.empty()) return;  // no directory to review
  const AreaListing* runs =
      listings != nullptr ? listings->Of(review.hostDirectory) : nullptr;
  // Where the run made no listing of the area (it never scanned it, or the
  // system refused its search), the review makes one.
  AreaListing own;
  if (runs == nullptr) {
    const SystemOpen directory =
        system.OpenDirectory(ParseDosPath(review.dosDirectory));
    if (directory.error != 0) {
      review.warnings.clear();  // no directory: no names on its path to tell
    }
    if (directory.error == dos_error::kPathNotFound) {
      Raise(review.warnings, WarningCode::AreaMissing,
            FactsAbout(review.dosDirectory, review.hostDirectory));
      return;
    }
    if (directory.error != 0) {
      review.error = directory.error;
      WarningFacts facts = FactsAbout("", review.hostDirectory);
      facts.count = directory.error;
      facts.words = system.ErrorText(directory.error, directory.systemError);
      Raise(review.warnings, WarningCode::AreaUnreadable, std::move(facts));
      return;
    }
    own = List(system, directory.handle);
    system.CloseDirectory(directory.handle);
  }
  const AreaListing& listing = runs != nullptr ? *runs : own;
  if (listing.error != 0) {
    review.error = listing.error;
    WarningFacts facts = FactsAbout("", review.hostDirectory);
    facts.count = listing.error;
    // A listing keeps no system error of its own, hence the 0.
    facts.words = system.ErrorText(listing.error, 0);
    Raise(review.warnings, WarningCode::AreaUnreadable, std::move(facts));
    return;
  }
  review.readable = true;
  // Pointers are sorted because the listing may belong to the run and is const. Name order decides
  // which name counts as the stopping one.
  std::vector<const AreaEntry*> entries;
  entries.reserve(listing.entries.size());
  for (const AreaEntry& entry : listing.entries) entries.push_back(&entry);
  std::sort(
      entries.begin(), entries.end(),
      [](const AreaEntry* a, const AreaEntry* b) { return a->name < b->name; });
  for (const AreaEntry* entry : entries) {
    const std::string& name = entry->name;
    if (!IsValidDosName(name)) {
      if (EndsInMsg(name)) {
        Raise(review.warnings, WarningCode::InvisibleName,
              FactsAbout(name, review.hostDirectory + name));
      }
      continue;
    }
    if (!Searchable(name)) continue;
    const std::string shownPath = review.hostDirectory + name;
    EntryFacts facts;
    facts.kind = entry->kind;
    facts.hidden = entry->hidden;
    facts.system = entry->system;
    if (entry->link) {
      WarningFacts link = FactsAbout(name, shownPath);
      // The flag tells whether the link leads to a regular file. A link to anything else gets this
      // warning alone, not NotRegular as well.
      link.flag = facts.kind == EntryKind::RegularFile;
      Raise(review.warnings, WarningCode::Link, std::move(link));
    } else if (facts.kind != EntryKind::RegularFile) {
      Raise(review.warnings, WarningCode::NotRegular,
            FactsAbout(name, shownPath));
    }
    if (!FoundByMask(facts, kOrdinaryFiles)) continue;
    try {
      if (!ScanHandsToRewrite(name)) continue;
    } catch (const RunFailure&) {
      // Only the first name that makes the scan fail is kept. The loop goes on, so messageFiles
      // also takes in the files after it, while beforeStopping no longer grows.
      if (!review.stoppingName) review.stoppingName = name;
      continue;
    }
    review.messageFiles.push_back(name);
    if (!review.stoppingName) ++review.beforeStopping;
  }
}

AreaReview ReviewArea(HostSystem& system, std::string_view commandTail,
                      const RunListings* listings) {
  AreaReview review = ReviewAreaPath(system, commandTail);
  ReviewAreaListing(system, review, listings);
  return review;
}

// With files 1.MSG and 3.MSG and a stopping name sorted between them, messageFiles holds 2 names
// but beforeStopping is 1, so the result is 1.
std::size_t FilesHandedToRewrite(const AreaReview& area) {
  return area.stoppingName ? area.beforeStopping : area.messageFiles.size();
}

}  // namespace namemend
