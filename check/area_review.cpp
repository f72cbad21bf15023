#include "check/area_review.h"

#include <algorithm>
#include <utility>

#include "core/run_failure.h"
#include "doslayer/dos_names.h"
#include "doslayer/dos_path.h"
#include "doslayer/portable_host.h"
#include "messages/message_number.h"
#include "messages/message_scan.h"

namespace namemend {
namespace {

constexpr std::uint16_t kOrdinaryFiles = 0;

bool EndsInMsg(std::string_view name) {
  return name.size() >= 4 &&
         EqualsIgnoringAsciiCase(name.substr(name.size() - 4), ".msg");
}

// What the listing of a directory tells of one entry.
struct Listed {
  std::string name;
  EntryKind kind = EntryKind::Missing;
  bool link = false;
  bool hidden = false;
  bool system = false;
};

std::uint16_t List(HostSystem& system, SystemHandle directory,
                   std::vector<Listed>& entries) {
  return system.ListDirectory(directory, [&](const ListedEntry& entry) {
    Listed listed{std::string(entry.name), entry.kind, entry.link, false,
                  false};
    if (entry.facts != nullptr) {
      listed.hidden = entry.facts->hidden;
      listed.system = entry.facts->system;
    }
    entries.push_back(std::move(listed));
  });
}

// The last component of a directory's spelling that ends in a separator.
std::string LastComponent(std::string_view shown) {
  while (!shown.empty() && IsDosSeparator(shown.back())) shown.remove_suffix(1);
  const std::size_t start = shown.find_last_of("\\/");
  return std::string(start == std::string_view::npos ? shown
                                                     : shown.substr(start + 1));
}

// Each component the DOS name spells whose directory holds more than one
// entry equal to it without regard to letter case: the host takes one.
void WarnAboutCaseTwins(HostSystem& system, const DosPath& path,
                        AreaReview& review) {
  DosPath parent = path;
  parent.components.clear();
  for (const std::string_view component : path.components) {
    DosPath here = parent;
    here.components.push_back(component);
    if (component != "." && component != "..") {
      const SystemOpen directory = system.OpenDirectory(parent);
      std::vector<Listed> entries;
      if (directory.error == 0) {
        List(system, directory.handle, entries);
        system.CloseDirectory(directory.handle);
      }
      std::vector<std::string> twins;
      for (Listed& entry : entries) {
        if (EqualsIgnoringAsciiCase(entry.name, component)) {
          twins.push_back(std::move(entry.name));
        }
      }
      if (twins.size() > 1) {
        std::sort(twins.begin(), twins.end());
        const std::string parent_shown = system.ShowDirectory(parent).path;
        std::string taken = LastComponent(system.ShowDirectory(here).path);
        WarningFacts facts = FactsAbout(taken, parent_shown + taken);
        facts.other = parent_shown;
        facts.names = std::move(twins);
        Raise(review.warnings, WarningCode::CaseTwins, std::move(facts));
      }
    }
    parent = std::move(here);
  }
}

}  // namespace

AreaReview ReviewArea(HostSystem& system, std::string_view command_tail) {
  AreaReview review;
  try {
    review.dosDirectory = ScanDirectoryOf(command_tail);
  } catch (const RunFailure&) {
    Raise(review.warnings, WarningCode::NoDirectory);
    return review;
  }
  const DosPath path = ParseDosPath(review.dosDirectory);
  const ShownDirectory shown = system.ShowDirectory(path);
  review.hostDirectory = shown.path;
  // Spelled as the DOS name for want of a descriptor or memory: a listing
  // to make again.
  if (shown.error == dos_error::kTooManyOpenFiles ||
      shown.error == dos_error::kNotEnoughMemory) {
    review.error = shown.error;
  }
  const SystemOpen directory = system.OpenDirectory(path);
  if (directory.error == dos_error::kPathNotFound) {
    Raise(review.warnings, WarningCode::AreaMissing,
          FactsAbout(review.dosDirectory, review.hostDirectory));
    return review;
  }
  if (directory.error != 0) {
    review.error = directory.error;
    WarningFacts facts = FactsAbout("", review.hostDirectory);
    facts.count = directory.error;
    facts.words = system.ErrorText(directory.error, directory.systemError);
    Raise(review.warnings, WarningCode::AreaUnreadable, std::move(facts));
    return review;
  }
  WarnAboutCaseTwins(system, path, review);

  std::vector<Listed> entries;
  const std::uint16_t error = List(system, directory.handle, entries);
  if (error != 0) {
    system.CloseDirectory(directory.handle);
    review.error = error;
    WarningFacts facts = FactsAbout("", review.hostDirectory);
    facts.count = error;
    facts.words = system.ErrorText(error, 0);
    Raise(review.warnings, WarningCode::AreaUnreadable, std::move(facts));
    return review;
  }
  review.readable = true;
  std::sort(entries.begin(), entries.end(),
            [](const Listed& a, const Listed& b) { return a.name < b.name; });
  const DosPattern pattern(kMessagePattern);
  for (const Listed& entry : entries) {
    const std::string& name = entry.name;
    const std::string shown_path = review.hostDirectory + name;
    if (!IsValidDosName(name)) {
      if (EndsInMsg(name)) {
        Raise(review.warnings, WarningCode::InvisibleName,
              FactsAbout(name, shown_path));
      }
      continue;
    }
    if (!pattern.Matches(name)) continue;
    EntryFacts facts;
    facts.kind = entry.kind;
    facts.hidden = entry.hidden;
    facts.system = entry.system;
    if (entry.kind == EntryKind::Missing) {
      facts = system.EntryFactsIn(directory.handle, name);
    }
    if (entry.link) {
      WarningFacts link = FactsAbout(name, shown_path);
      link.flag = facts.kind == EntryKind::RegularFile;
      Raise(review.warnings, WarningCode::Link, std::move(link));
    } else if (facts.kind != EntryKind::RegularFile) {
      Raise(review.warnings, WarningCode::NotRegular,
            FactsAbout(name, shown_path));
    }
    if (!FoundByMask(facts, kOrdinaryFiles)) continue;
    std::int16_t number = 0;
    try {
      number =
          ReadMessageNumber(std::string_view(name).substr(0, name.find('.')));
    } catch (const RunFailure&) {
      if (!review.stoppingName) review.stoppingName = name;
      continue;
    }
    if (number <= 0) continue;
    review.messageFiles.push_back(name);
    if (!review.stoppingName) ++review.beforeStopping;
  }
  system.CloseDirectory(directory.handle);
  return review;
}

std::size_t FilesHandedToRewrite(const AreaReview& area) {
  return area.stoppingName ? area.beforeStopping : area.messageFiles.size();
}

}  // namespace namemend
