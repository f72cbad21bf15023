/*
 * Turns a command tail into a DOS directory, resolves that to a host path, then lists the
 * directory and sorts its entries into message files, warnings and at most one stopping name. A
 * problem that leaves nothing to scan returns early, with a warning marked stops_run and readable
 * still false. Names are collected and sorted first and judged afterwards, so the results follow
 * name order and not the order of the listing. The file system calls take an error_code, so a host
 * error turns into a warning or an empty result.
 */
#include "check/area_review.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/run_failure.h"
#include "doslayer/dos_names.h"
#include "messages/message_number.h"
#include "messages/message_scan.h"

namespace namemend {
namespace fs = std::filesystem;
namespace {

// The literal 0 fills the line field: these warnings belong to no configuration line, and both
// reports leave the line out when it is 0.
void Warn(AreaReview& review, std::string code, std::string message,
          std::string path, bool stops_run = false) {
  review.warnings.push_back(CheckWarning{std::move(code), std::move(message), 0,
                                         std::move(path), stops_run});
}

bool EndsInMsg(std::string_view name) {
  // The size test must come first: substr with a start past the end throws, and size() - 4 wraps
  // for a shorter name.
  return name.size() >= 4 &&
         EqualsIgnoringAsciiCase(name.substr(name.size() - 4), ".msg");
}

// Entries of directory equal to name without regard to case, in byte order.
std::vector<std::string> CaseTwins(const fs::path& directory,
                                   std::string_view name) {
  std::vector<std::string> twins;
  std::error_code error;
  fs::directory_iterator it(directory, error);
  // A failed open or step ends the loop and keeps what was found so far, so an unreadable parent
  // yields no twins and thus no warning.
  for (; !error && it != fs::directory_iterator(); it.increment(error)) {
    std::string entry = it->path().filename().string();
    if (EqualsIgnoringAsciiCase(entry, name)) twins.push_back(std::move(entry));
  }
  std::sort(twins.begin(), twins.end());
  return twins;
}

// Checks only as many host components, counted from the end, as the DOS name spells, so twins
// higher up that the user never typed stay unmentioned. For "TOP\MAIL\" on /x/Top/mail, named is
// 2: mail and Top are checked, x is not.
void WarnAboutCaseTwins(AreaReview& review, std::string_view dos_directory) {
  std::size_t named = 0;  // components the DOS name itself spells
  std::size_t start =
      dos_directory.size() >= 2 && dos_directory[1] == ':' ? 2 : 0;
  // The loop runs one past the last character so that a final component without a separator is
  // counted too; the end test stands before the indexing for that reason.
  for (std::size_t i = start; i <= dos_directory.size(); ++i) {
    if (i == dos_directory.size() || dos_directory[i] == '\\' ||
        dos_directory[i] == '/') {
      const std::string_view part = dos_directory.substr(start, i - start);
      if (!part.empty() && part != "." && part != "..") ++named;
      start = i + 1;
    }
  }
  std::vector<fs::path> parts;
  for (const fs::path& part : fs::path(review.host_directory)) {
    parts.push_back(part);
  }
  fs::path parent;
  std::vector<fs::path> parents;
  for (const fs::path& part : parts) {
    // Each parent is stored before its part is appended: /x/Top has the parts "/", "x", "Top" and
    // the parents "", "/", "/x".
    parents.push_back(parent);
    parent /= part;
  }
  for (std::size_t i = parts.size(); i > 0 && named > 0; --i) {
    const std::string part = parts[i - 1].string();
    // Skipped without lowering named, since the count above left such parts out as well.
    if (part.empty() || part == "/" || part == "." || part == "..") continue;
    --named;
    const std::vector<std::string> twins = CaseTwins(parents[i - 1], part);
    if (twins.size() < 2) continue;
    std::string list;
    for (const std::string& twin : twins) {
      list += (list.empty() ? "" : ", ") + twin;
    }
    std::string message = "entries on the path differ only in letter case (";
    message.append(list)
        .append(" in ")
        .append(parents[i - 1].string())
        .append("): namemend takes ")
        .append(part);
    Warn(review, "case-twins", std::move(message),
         (parents[i - 1] / part).string());
  }
}

}  // namespace

AreaReview ReviewArea(std::string_view command_tail,
                      DosPathResolver& resolver) {
  AreaReview review;
  try {
    // Throws RunFailure when the tail is empty or all blanks.
    review.dos_directory = ScanDirectoryOf(command_tail);
  } catch (const RunFailure&) {
    Warn(review, "no-directory",
         "no directory given: the run ends with \"Trouble with "
         "NAMEMEND.CFG\"",
         "", true);
    return review;
  }
  const ResolvedPath resolved = resolver.Resolve(review.dos_directory);
  std::error_code error;
  if (resolved.error != 0) {
    Warn(review, "area-missing",
         "the directory " + review.dos_directory + " does not exist" +
             (resolved.host_path.empty() ? ""
                                         : " (" + resolved.host_path + ")") +
             ": namemend finds no files",
         resolved.host_path, true);
    return review;
  }
  review.host_directory = resolved.host_path;
  // Trailing slashes go, so shown paths stay uniform; the size test keeps the root "/" from
  // becoming empty.
  while (review.host_directory.size() > 1 &&
         review.host_directory.back() == '/') {
    review.host_directory.pop_back();
  }
  const fs::path directory(review.host_directory);
  if (!fs::is_directory(directory, error)) {
    Warn(review, "area-missing",
         review.host_directory + " is not a directory: namemend finds no files",
         review.host_directory, true);
    return review;
  }
  WarnAboutCaseTwins(review, review.dos_directory);

  // Each name with its own kind as the listing tells it (a status call
  // only where the listing does not).
  std::vector<std::pair<std::string, fs::file_type>> names;
  fs::directory_iterator it(directory, error);
  for (; !error && it != fs::directory_iterator(); it.increment(error)) {
    std::error_code kind_error;
    // The link test comes first because is_regular_file follows links and would report a link to a
    // file as a regular file.
    const fs::file_type kind =
        it->is_symlink(kind_error)        ? fs::file_type::symlink
        : it->is_regular_file(kind_error) ? fs::file_type::regular
                                          : fs::file_type::unknown;
    names.emplace_back(it->path().filename().string(), kind);
  }
  // Covers a failed open and a listing that broke off midway; names gathered until then are
  // dropped.
  if (error) {
    Warn(review, "area-unreadable",
         review.host_directory + " cannot be read (" + error.message() +
             "): namemend finds no files",
         review.host_directory, true);
    return review;
  }
  review.readable = true;
  // Byte order puts 10.MSG before 2.MSG. It decides which name counts as the first stopping one.
  std::sort(names.begin(), names.end());
  const DosPattern pattern("*.MSG");
  for (const auto& [name, kind] : names) {
    const fs::path path = directory / name;
    const std::string shown = path.string();
    if (!IsValidDosName(name)) {
      if (EndsInMsg(name)) {
        Warn(review, "invisible-name",
             name +
                 " looks like a message file but is no DOS name (8.3, no "
                 "blanks): the scan does not see it",
             shown);
      }
      continue;
    }
    if (!pattern.Matches(name)) continue;
    const bool link = kind == fs::file_type::symlink;
    // fs::status follows the link, so a link to a regular file passes as one and a dangling link
    // does not.
    const fs::file_type target =
        kind == fs::file_type::regular ? kind : fs::status(path, error).type();
    if (link) {
      Warn(review, "link",
           name + " is a link to " + fs::read_symlink(path, error).string() +
               (target == fs::file_type::regular
                    ? ""
                    : ", which is no regular file: the scan passes over it"),
           shown);
    }
    if (target != fs::file_type::regular) {
      // A link has already been warned about above, so it gets no second warning.
      if (!link) {
        Warn(review, "not-regular",
             name + " is not a regular file: the scan passes over it", shown);
      }
      continue;
    }
    const std::string_view base =
        std::string_view(name).substr(0, name.find('.'));
    std::int16_t number = 0;
    try {
      // Throws for a number that does not fit, such as 40000 against the 16-bit limit of 32767.
      // Only the first such name is kept, and the loop goes on to gather the files after it.
      number = ReadMessageNumber(base);
    } catch (const RunFailure&) {
      if (!review.stopping_name) review.stopping_name = name;
      continue;
    }
    // Drops 0.MSG, and names like README.MSG that yield no positive number.
    if (number <= 0) continue;
    review.message_files.push_back(shown);
  }
  return review;
}

}  // namespace namemend
