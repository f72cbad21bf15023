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

void Warn(AreaReview& review, std::string code, std::string message,
          std::string path, bool stops_run = false) {
  review.warnings.push_back(CheckWarning{std::move(code), std::move(message), 0,
                                         std::move(path), stops_run});
}

bool EndsInMsg(std::string_view name) {
  return name.size() >= 4 &&
         EqualsIgnoringAsciiCase(name.substr(name.size() - 4), ".msg");
}

// What the listing of a directory tells of one entry.
struct Listed {
  std::string name;
  EntryKind kind = EntryKind::kMissing;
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
        std::string list;
        for (const std::string& twin : twins) {
          list += (list.empty() ? "" : ", ") + twin;
        }
        const std::string parent_shown = system.ShowDirectory(parent).path;
        const std::string taken =
            LastComponent(system.ShowDirectory(here).path);
        Warn(review, "case-twins",
             "entries on the path differ only in letter case (" + list +
                 " in " + parent_shown + "): namemend takes " + taken,
             parent_shown + taken);
      }
    }
    parent = std::move(here);
  }
}

}  // namespace

AreaReview ReviewArea(HostSystem& system, std::string_view command_tail) {
  AreaReview review;
  try {
    review.dos_directory = ScanDirectoryOf(command_tail);
  } catch (const RunFailure&) {
    Warn(review, "no-directory",
         "no directory given: the run ends with \"Trouble with "
         "NAMEMEND.CFG\"",
         "", true);
    return review;
  }
  const DosPath path = ParseDosPath(review.dos_directory);
  const ShownDirectory shown = system.ShowDirectory(path);
  review.host_directory = shown.path;
  const SystemOpen directory = system.OpenDirectory(path);
  if (directory.error == dos_error::kPathNotFound) {
    Warn(review, "area-missing",
         "the directory " + review.dos_directory + " does not exist (" +
             review.host_directory + "): namemend finds no files",
         review.host_directory, true);
    return review;
  }
  if (directory.error != 0) {
    Warn(review, "area-unreadable",
         review.host_directory + " cannot be read (DOS error " +
             std::to_string(directory.error) + "): namemend finds no files",
         review.host_directory, true);
    return review;
  }
  WarnAboutCaseTwins(system, path, review);

  std::vector<Listed> entries;
  const std::uint16_t error = List(system, directory.handle, entries);
  if (error != 0) {
    system.CloseDirectory(directory.handle);
    Warn(review, "area-unreadable",
         review.host_directory + " cannot be read (DOS error " +
             std::to_string(error) + "): namemend finds no files",
         review.host_directory, true);
    return review;
  }
  review.readable = true;
  std::sort(entries.begin(), entries.end(),
            [](const Listed& a, const Listed& b) { return a.name < b.name; });
  const DosPattern pattern("*.MSG");
  for (const Listed& entry : entries) {
    const std::string& name = entry.name;
    const std::string shown_path = review.host_directory + name;
    if (!IsValidDosName(name)) {
      if (EndsInMsg(name)) {
        Warn(review, "invisible-name",
             name +
                 " looks like a message file but is no DOS name (8.3, no "
                 "blanks): the scan does not see it",
             shown_path);
      }
      continue;
    }
    if (!pattern.Matches(name)) continue;
    EntryFacts facts;
    facts.kind = entry.kind;
    facts.hidden = entry.hidden;
    facts.system = entry.system;
    if (entry.kind == EntryKind::kMissing) {
      facts = system.EntryFactsIn(directory.handle, name);
    }
    if (entry.link) {
      Warn(review, "link",
           name + " is a link" +
               (facts.kind == EntryKind::kRegularFile
                    ? ", which namemend never writes through: namemend "
                      "leaves it alone"
                    : " to no regular file: the scan passes over it"),
           shown_path);
    } else if (facts.kind != EntryKind::kRegularFile) {
      Warn(review, "not-regular",
           name + " is not a regular file: the scan passes over it",
           shown_path);
    }
    if (!FoundByMask(facts, kOrdinaryFiles)) continue;
    std::int16_t number = 0;
    try {
      number =
          ReadMessageNumber(std::string_view(name).substr(0, name.find('.')));
    } catch (const RunFailure&) {
      if (!review.stopping_name) review.stopping_name = name;
      continue;
    }
    if (number <= 0) continue;
    review.message_files.push_back(name);
    if (!review.stopping_name) ++review.before_stopping;
  }
  system.CloseDirectory(directory.handle);
  return review;
}

}  // namespace namemend
