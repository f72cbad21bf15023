/*
 * Keeps the opening bytes of files, their name fields, so that they can be put back later.
 * SaveNames reads each field with the file's size and modification time, FormatSavedNames turns
 * the records into lines of text, ParseSavedNames reads those lines back, and RestoreNames writes
 * the fields into the files. Saving and parsing stop at the first error. Restoring handles each
 * file by itself and explains in a note why one was left alone.
 */
#include "check/name_backup.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "check/utf8_text.h"
#include "doslayer/file_access.h"
#include "namemap/name_map.h"

namespace namemend {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kFirstLine = "namemend-check names 1";
constexpr std::string_view kHexPrefix = "hex:";
constexpr std::string_view kEmptyField = "-";  // an empty file's field

// Decides whether a path can stand in the text as it is. A line feed would break the line, and a
// path that itself begins with "hex:" would be decoded on reading, so both go out in hex. Blanks
// are fine because the path comes last.
bool IsPlainText(std::string_view path) {
  if (path.starts_with(kHexPrefix) || !IsValidUtf8(path)) return false;
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return false;
  }
  return !path.empty();
}

// Nanoseconds since the Unix epoch, negative for earlier times. The result means something only if
// error is clear.
std::int64_t ModificationTime(const fs::path& path, std::error_code& error) {
  const auto when =
      std::chrono::file_clock::to_sys(fs::last_write_time(path, error));
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             when.time_since_epoch())
      .count();
}

// The next blank-separated word of line from at; empty at the end.
std::string_view NextWord(std::string_view line, std::size_t& at) {
  const std::size_t start =
      std::min(line.find_first_not_of(' ', at), line.size());
  const std::size_t end = std::min(line.find(' ', start), line.size());
  // Left on the blank after the word, not past it: ParseSavedNames relies on that to find where
  // the path starts.
  at = end;
  return line.substr(start, end - start);
}

bool ReadNumber(std::string_view word, std::uint64_t& value) {
  // Nineteen digits at most keep the sum from overflowing: the largest, 9999999999999999999, is
  // still below 2 to the power of 64.
  if (word.empty() || word.size() > 19) return false;
  value = 0;
  for (const char c : word) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return true;
}

RestoreResult RestoreOne(FileAccess& files, const SavedName& saved) {
  RestoreResult result;
  result.path = saved.path;
  std::error_code error;
  const fs::path path(saved.path);
  // Looks at the link itself instead of its target, which the link check below depends on.
  const fs::file_status status = fs::symlink_status(path, error);
  if (!fs::exists(status)) {
    result.note = "gone";
    return result;
  }
  if (fs::is_symlink(status)) {
    result.note = "now a link: never written through";
    return result;
  }
  if (!fs::is_regular_file(status)) {
    result.note = "no regular file";
    return result;
  }
  const std::uint64_t size = fs::file_size(path, error);
  // A different size means the content is no longer what was saved, so the old field is not
  // written into it.
  if (error || size != saved.size) {
    result.note = "its size changed (saved " + std::to_string(saved.size) +
                  " bytes, now " + std::to_string(size) + ")";
    return result;
  }
  // FileOpen is reached only with an absolute path that holds no backslash.
  if (saved.path.find('\\') != std::string::npos || saved.path[0] != '/') {
    result.note = "its path cannot be named on this host";
    return result;
  }
  FileHandle handle = 0;
  FileStatus opened = 0;
  files.FileOpen(saved.path, 2, 0, handle, opened);
  if (opened != 0) {
    result.note = "cannot be opened for writing (DOS error " +
                  std::to_string(opened) + ")";
    return result;
  }
  const auto field_length = static_cast<std::int32_t>(kNameFieldSize);
  FileStatus locked = 0;
  // Positions count from 1, as in the seek below. The lock covers just the name field and is taken
  // before the size is checked again, so it is held during the write.
  files.FileLock(handle, 1, field_length, locked);
  std::int32_t open_size = -1;
  files.FileSize(handle, open_size);
  if (locked != 0) {
    result.note = locked == dos_error::kLockViolation
                      ? "another program holds a lock on its name field"
                      : "its name field cannot be locked (DOS error " +
                            std::to_string(locked) + ")";
  } else if (open_size < 0 ||
             static_cast<std::uint64_t>(open_size) != saved.size) {
    result.note = "its size changed while it was opened";
  } else if (files.FileSeek(handle, 1) != 0) {
    result.note = "the start of the file cannot be reached";
  } else {
    std::int16_t count = 0;
    FileStatus written = 0;
    files.FileWrite(handle, saved.field, count, written);
    // An empty field has nothing to put back, so it counts as restored whatever the write reports.
    result.restored = written == 0 || saved.field.empty();
    if (!result.restored) {
      result.note =
          "the write failed (DOS error " + std::to_string(written) + ")";
    }
  }
  // Unlocks only what was locked. The close below is reached on every path after a successful
  // open, so each new failure here must also fall through to it.
  if (locked == 0) {
    FileStatus unlocked = 0;
    files.FileUnlock(handle, 1, field_length, unlocked);
  }
  files.FileClose(handle);
  if (result.restored && ModificationTime(path, error) != saved.mtime) {
    result.note = "changed since the names were saved";
  }
  return result;
}

}  // namespace

// On failure, names keeps the records of the files read before the bad one.
bool SaveNames(const std::vector<std::string>& paths,
               std::vector<SavedName>& names, std::string& error) {
  for (const std::string& path : paths) {
    SavedName saved;
    saved.path = path;
    std::error_code code;
    saved.size = fs::file_size(path, code);
    if (!code) saved.mtime = ModificationTime(path, code);
    std::ifstream in(path, std::ios::binary);
    if (code || !in) {
      error = path + ": cannot be read";
      return false;
    }
    saved.field.resize(kNameFieldSize);
    in.read(saved.field.data(), static_cast<std::streamsize>(kNameFieldSize));
    // Shrinks to the bytes really read. A file of 10 bytes gets a field of 10, so restoring it
    // does not make the file longer.
    saved.field.resize(static_cast<std::size_t>(in.gcount()));
    names.push_back(std::move(saved));
  }
  return true;
}

std::string FormatSavedNames(const std::vector<SavedName>& names) {
  std::string text(kFirstLine);
  text += "\n# size mtime field path\n";
  // One line for each file: size 5, time 1000 and the field ABCDE of /m/a give "5 1000 4142434445
  // /m/a". An empty field is written as "-", since no word at all would shift the path into its
  // place.
  for (const SavedName& saved : names) {
    text +=
        std::to_string(saved.size) + " " + std::to_string(saved.mtime) + " " +
        (saved.field.empty() ? std::string(kEmptyField) : Hex(saved.field)) +
        " " +
        (IsPlainText(saved.path) ? saved.path
                                 : std::string(kHexPrefix) + Hex(saved.path)) +
        "\n";
  }
  return text;
}

// Adds to names as it goes, so after an error the records of the earlier lines are in it.
bool ParseSavedNames(std::string_view text, std::vector<SavedName>& names,
                     std::string& error) {
  std::size_t start = 0;
  int line_number = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // The last line may lack its line feed.
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++line_number;
    if (line_number == 1) {
      if (line != kFirstLine) {
        error = "line 1: not a file of saved names";
        return false;
      }
      continue;
    }
    // Also skips the line of column names that FormatSavedNames writes.
    if (line.empty() || line.starts_with('#')) continue;
    SavedName saved;
    std::size_t at = 0;
    std::uint64_t mtime = 0;
    const std::string_view size = NextWord(line, at);
    std::string_view when = NextWord(line, at);
    // ReadNumber takes digits only, so the sign is removed here and put back once the line has
    // been accepted: "-5" is read as 5 and stored as -5.
    const bool before_epoch = when.starts_with('-');
    if (before_epoch) when.remove_prefix(1);
    const std::string_view field = NextWord(line, at);
    // Everything after one single blank, so blanks within or at the start of a path survive.
    const std::string_view path =
        at < line.size() ? line.substr(at + 1) : std::string_view();
    // With "-" the field is not decoded and stays empty. One longer than a name field is refused,
    // because restoring it would overwrite bytes behind the field.
    bool ok = ReadNumber(size, saved.size) && ReadNumber(when, mtime) &&
              (field == kEmptyField || FromHex(field, saved.field)) &&
              saved.field.size() <= kNameFieldSize && !path.empty();
    if (ok && path.starts_with(kHexPrefix)) {
      ok = FromHex(path.substr(kHexPrefix.size()), saved.path);
    } else {
      saved.path = path;
    }
    if (!ok) {
      error = "line " + std::to_string(line_number) + ": cannot be read";
      return false;
    }
    saved.mtime = before_epoch ? -static_cast<std::int64_t>(mtime)
                               : static_cast<std::int64_t>(mtime);
    names.push_back(std::move(saved));
  }
  // Only an empty text gets here without a counted line.
  if (line_number == 0) {
    error = "empty: not a file of saved names";
    return false;
  }
  return true;
}

// Gives one result for each saved name, in the same order; a file that cannot be restored does not
// stop the ones after it.
std::vector<RestoreResult> RestoreNames(Host& host,
                                        const std::vector<SavedName>& names) {
  FileAccess files(host);
  std::vector<RestoreResult> results;
  results.reserve(names.size());
  for (const SavedName& saved : names) {
    results.push_back(RestoreOne(files, saved));
  }
  return results;
}

}  // namespace namemend
