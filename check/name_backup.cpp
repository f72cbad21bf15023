#include "check/name_backup.h"

#include <algorithm>
#include <map>
#include <utility>

#include "check/utf8_text.h"
#include "doslayer/directory_search.h"
#include "doslayer/dos_names.h"
#include "doslayer/dos_path.h"
#include "doslayer/file_access.h"
#include "doslayer/portable_host.h"
#include "namemap/name_field.h"
#include "namemap/name_map.h"

namespace namemend {
namespace {

constexpr std::string_view kFirstLine = "namemend-check names 2";
constexpr std::string_view kFirstFormat = "namemend-check names 1";
constexpr std::string_view kAreaWord = "area ";
constexpr std::string_view kHexPrefix = "hex:";
constexpr std::string_view kEmptyField = "-";
constexpr std::int16_t kReadWrite = 2;
constexpr std::int16_t kCompatibilityMode = 0;
constexpr std::int32_t kFirstByte = 1;
constexpr auto kFieldLength = static_cast<std::int32_t>(kNameFieldSize);

bool IsPlainText(std::string_view text) {
  if (text.empty() || text.starts_with(kHexPrefix) || !IsValidUtf8(text)) {
    return false;
  }
  return std::none_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte <= 0x20 || byte == 0x7F;
  });
}

std::string TextOrHex(std::string_view text) {
  return IsPlainText(text) ? std::string(text)
                           : std::string(kHexPrefix) + Hex(text);
}

bool FromTextOrHex(std::string_view word, std::string& text) {
  if (word.starts_with(kHexPrefix)) {
    return FromHex(word.substr(kHexPrefix.size()), text);
  }
  text.assign(word);
  return !text.empty();
}

std::string FieldText(std::string_view field) {
  return field.empty() ? std::string(kEmptyField) : Hex(field);
}

bool ReadField(std::string_view word, std::string& field) {
  if (word == kEmptyField) {
    field.clear();
    return true;
  }
  return FromHex(word, field) && !field.empty();
}

// The next blank-separated word of line from at; empty at the end.
std::string_view NextWord(std::string_view line, std::size_t& at) {
  const std::size_t start =
      std::min(line.find_first_not_of(' ', at), line.size());
  const std::size_t end = std::min(line.find(' ', start), line.size());
  at = end;
  return line.substr(start, end - start);
}

bool ReadNumber(std::string_view word, std::uint64_t& value) {
  if (word.empty() || word.size() > 19) return false;
  value = 0;
  for (const char c : word) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return true;
}

// "volume:file:made".
bool ReadIdentity(std::string_view word, FileIdentity& identity) {
  const std::size_t first = word.find(':');
  const std::size_t second = word.find(':', first + 1);
  return first != std::string_view::npos && second != std::string_view::npos &&
         ReadNumber(word.substr(0, first), identity.volume) &&
         ReadNumber(word.substr(first + 1, second - first - 1),
                    identity.file) &&
         ReadNumber(word.substr(second + 1), identity.made);
}

std::string IdentityText(const FileIdentity& identity) {
  return std::to_string(identity.volume) + ":" + std::to_string(identity.file) +
         ":" + std::to_string(identity.made);
}

std::size_t FieldLengthOf(std::uint64_t size) {
  return static_cast<std::size_t>(
      std::min<std::uint64_t>(size, kNameFieldSize));
}

// The area with the name joined to it as the run would join them.
std::string PathIn(std::string_view area, std::string_view name) {
  std::string path(area);
  if (!path.empty() && !IsDosSeparator(path.back()) && path.back() != ':') {
    path.push_back('\\');
  }
  path.append(name);
  return path;
}

class Restorer {
 public:
  Restorer(PortableHost& host, bool force)
      : host_(host), files_(host), force_(force) {}

  RestoreResult Restore(const std::string& path, const SavedName& saved) {
    RestoreResult result;
    result.name = saved.name;
    FileHandle handle = 0;
    FileStatus status = 0;
    files_.FileOpen(path, kReadWrite, kCompatibilityMode, handle, status);
    if (status != 0) {
      result.note = status == dos_error::kFileNotFound
                        ? "gone from the area"
                        : "cannot be opened for reading and writing (DOS "
                          "error " +
                              std::to_string(status) +
                              "): a link, a special or read-only file, or "
                              "held by another program";
      return result;
    }
    FileStatus locked = 0;
    files_.FileLock(handle, kFirstByte, kFieldLength, locked);
    if (locked != 0) {
      result.note = locked == dos_error::kLockViolation
                        ? "another program holds a lock on its name field"
                        : "its name field cannot be locked (DOS error " +
                              std::to_string(locked) + ")";
    } else {
      WriteBack(handle, saved, result);
      FileStatus unlocked = 0;
      files_.FileUnlock(handle, kFirstByte, kFieldLength, unlocked);
    }
    files_.FileClose(handle);
    return result;
  }

 private:
  // With the field locked: the file is checked and, where it is the one
  // saved and holds the run's field, written back.
  void WriteBack(FileHandle handle, const SavedName& saved,
                 RestoreResult& result) {
    std::int32_t size = -1;
    files_.FileSize(handle, size);
    if (!(host_.IdentityOf(handle) == saved.identity)) {
      result.note = "not the file that was saved (another file has its name)";
      return;
    }
    const auto now = static_cast<std::uint64_t>(size);
    if (size < 0 || (now != saved.size && now != saved.sizeAfter)) {
      result.note = "its size changed (saved " + std::to_string(saved.size) +
                    " bytes, now " + std::to_string(size) + ")";
      return;
    }
    std::string field(FieldLengthOf(now), '\0');
    std::int16_t count = 0;
    FileStatus status = 0;
    if (!field.empty()) {
      files_.FileSeek(handle, kFirstByte);
      files_.FileRead(handle, field, count, status);
      if (status != 0) {
        result.note = "its name field cannot be read";
        return;
      }
    }
    if (now == saved.size && field == saved.field) {
      result.outcome = RestoreResult::Outcome::Unchanged;
      return;
    }
    const bool run_left_it =
        now == saved.sizeAfter && field == saved.fieldAfter;
    if (!run_left_it && !force_) {
      result.note =
          "changed by someone else since the names were saved (restore it "
          "with --force)";
      return;
    }
    if (files_.FileSeek(handle, kFirstByte) != 0) {
      result.note = "the start of the file cannot be reached";
      return;
    }
    if (!saved.field.empty()) {
      files_.FileWrite(handle, saved.field, count, status);
      if (status != 0) {
        result.note =
            "the write failed (DOS error " + std::to_string(status) + ")";
        return;
      }
    }
    if (now > saved.size) {
      files_.FileSetLength(handle, static_cast<std::int32_t>(saved.size),
                           status);
      if (status != 0) {
        result.note = "its saved size cannot be given back (DOS error " +
                      std::to_string(status) + ")";
        return;
      }
    }
    result.outcome = RestoreResult::Outcome::Restored;
  }

  PortableHost& host_;
  FileAccess files_;
  bool force_;
};

}  // namespace

SavedNames SavedNamesOf(const std::vector<SavedName>& seen,
                        const std::vector<FileChange>& changes,
                        std::string_view area_directory,
                        std::string_view current) {
  SavedNames saved;
  const DosPath area = ParseDosPath(area_directory);
  if (area.drive == 0 && !area.rooted && !current.empty()) {
    saved.area = PathIn(current, area_directory);
  } else {
    saved.area.assign(area_directory);
  }
  std::map<FileIdentity, const FileChange*> changed;
  for (const FileChange& change : changes) changed[change.identity] = &change;
  for (SavedName name : seen) {
    name.sizeAfter = name.size;
    name.fieldAfter = name.field;
    const auto found = changed.find(name.identity);
    if (found != changed.end()) {
      name.sizeAfter = found->second->sizeAfter;
      name.fieldAfter = found->second->fieldAfter;
    }
    saved.names.push_back(std::move(name));
  }
  return saved;
}

std::string FormatSavedNames(const SavedNames& saved) {
  std::string text(kFirstLine);
  text +=
      "\n# The name fields of one message area, saved by namemend-check "
      "before a run.\n# Put them back with: namemend-check --restore-names "
      "FILE\n";
  text.append(kAreaWord).append(TextOrHex(saved.area)).append("\n");
  text += "# size size-after identity field field-after name\n";
  for (const SavedName& name : saved.names) {
    text += std::to_string(name.size) + " " + std::to_string(name.sizeAfter) +
            " " + IdentityText(name.identity) + " " + FieldText(name.field) +
            " " + FieldText(name.fieldAfter) + " " + TextOrHex(name.name) +
            "\n";
  }
  return text;
}

bool ParseSavedNames(std::string_view text, SavedNames& saved,
                     std::string& error) {
  saved = SavedNames{};
  std::map<std::string, int, std::less<>> lines_of_names;
  std::map<FileIdentity, int> lines_of_files;
  bool area_read = false;
  std::size_t start = 0;
  int line_number = 0;
  const auto refuse = [&](const std::string& why) {
    error = "line " + std::to_string(line_number) + ": " + why;
    return false;
  };
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++line_number;
    if (line_number == 1) {
      if (line == kFirstFormat) {
        return refuse(
            "a file of saved names of the first format, which does not say "
            "which files it saved: it cannot be restored safely");
      }
      if (line != kFirstLine) return refuse("not a file of saved names");
      continue;
    }
    if (line.empty() || line.starts_with('#')) continue;
    if (line.starts_with(kAreaWord)) {
      if (area_read) return refuse("a second area");
      if (!FromTextOrHex(line.substr(kAreaWord.size()), saved.area)) {
        return refuse("the area cannot be read");
      }
      area_read = true;
      continue;
    }
    if (!area_read) return refuse("a file before the area is named");
    SavedName name;
    std::size_t at = 0;
    const std::string_view size = NextWord(line, at);
    const std::string_view size_after = NextWord(line, at);
    const std::string_view identity = NextWord(line, at);
    const std::string_view field = NextWord(line, at);
    const std::string_view field_after = NextWord(line, at);
    const std::string_view file = NextWord(line, at);
    if (!ReadNumber(size, name.size) ||
        !ReadNumber(size_after, name.sizeAfter) ||
        !ReadIdentity(identity, name.identity) ||
        !ReadField(field, name.field) ||
        !ReadField(field_after, name.fieldAfter) ||
        !FromTextOrHex(file, name.name) || !NextWord(line, at).empty()) {
      return refuse("cannot be read");
    }
    if (!IsValidDosName(name.name)) {
      return refuse(TextOrHex(name.name) +
                    " is no file of the saved area (a name of one entry in "
                    "it, without separators or \"..\")");
    }
    if (name.field.size() != FieldLengthOf(name.size) ||
        name.fieldAfter.size() != FieldLengthOf(name.sizeAfter)) {
      return refuse("a field that does not fit the file's size");
    }
    const auto [named, new_name] =
        lines_of_names.emplace(name.name, line_number);
    if (!new_name) {
      return refuse(name.name + " is named twice (first on line " +
                    std::to_string(named->second) + ")");
    }
    const auto [same, new_file] =
        lines_of_files.emplace(name.identity, line_number);
    if (!new_file) {
      return refuse("the file of line " + std::to_string(same->second) +
                    " again, under another name");
    }
    saved.names.push_back(std::move(name));
  }
  if (line_number == 0) {
    error = "empty: not a file of saved names";
    return false;
  }
  if (!area_read) {
    error = "no area is named";
    return false;
  }
  return true;
}

std::vector<RestoreResult> RestoreNames(PortableHost& host,
                                        const SavedNames& saved, bool force) {
  // The saved files are taken where a search of the area finds them: each
  // opens in the directory that search lists, and only there.
  std::map<std::string, const SavedName*, std::less<>> wanted;
  for (const SavedName& name : saved.names) wanted[name.name] = &name;
  std::map<std::string, RestoreResult, std::less<>> done;
  Restorer restorer(host, force);
  DirectorySearch search(host);
  std::string found(12, ' ');
  FileStatus status = 0;
  for (search.FindFirst(PathIn(saved.area, "*.MSG"), 0, status); status == 0;
       search.FindNext(status)) {
    std::int16_t length = 0;
    search.FoundName(found, length);
    const std::string_view name(found.data(), length > 0 ? length : 0);
    const auto it = wanted.find(name);
    if (it == wanted.end()) continue;
    done.emplace(it->first,
                 restorer.Restore(PathIn(saved.area, name), *it->second));
  }
  std::vector<RestoreResult> results;
  results.reserve(saved.names.size());
  for (const SavedName& name : saved.names) {
    const auto it = done.find(name.name);
    if (it != done.end()) {
      results.push_back(std::move(it->second));
    } else {
      results.push_back(RestoreResult{
          name.name, RestoreResult::Outcome::Refused, "not found in the area"});
    }
  }
  return results;
}

}  // namespace namemend
