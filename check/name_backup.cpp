/*
 * Turns the saved name fields of a message area into checked text, reads that text back, and
 * writes the fields into the files again. A save flows from SavedNamesOf, which merges what was
 * seen with the predicted changes, into FormatSavedNames, which hashes the bytes as it hands them
 * on. Reading goes through SavedNamesReader, fed line by line by either ParseSavedNames or
 * ReadSavedNamesFile, and what it holds counts only once Finish has agreed. RestoreNames then
 * walks a directory search of the area and lets Restorer open, lock, compare and write each wanted
 * file while that search is still alive. PastAStoppingName walks the same search without writing.
 */
#include "check/name_backup.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <functional>
#include <map>
#include <utility>

#include "check/utf8_text.h"
#include "check/whole_file.h"
#include "core/run_failure.h"
#include "doslayer/directory_search.h"
#include "doslayer/dos_names.h"
#include "doslayer/dos_path.h"
#include "doslayer/file_access.h"
#include "doslayer/portable_host.h"
#include "messages/message_number.h"
#include "messages/message_scan.h"
#include "messages/name_field_writer.h"
#include "namemap/name_field.h"
#include "namemap/name_map.h"

namespace namemend {
namespace {

// The format a save writes; the two older first lines are known only so that the reader can treat
// each in its own way.
constexpr std::string_view kFirstLine = "namemend-check names 3";
constexpr std::string_view kSecondFormat = "namemend-check names 2";
constexpr std::string_view kFirstFormat = "namemend-check names 1";
// The blank belongs to the word, so the reader can start on the count right after it.
constexpr std::string_view kEndWord = "end ";
// Longer than any line a save writes: an area name of the longest path in
// hex, or a file line of two fields in hex.
constexpr std::size_t kLongestLine = 16384;
// The start value and prime of 64-bit FNV-1a. Changing either makes the checksum of existing saves
// fail to match.
constexpr std::uint64_t kHashStart = 0xcbf29ce484222325U;
constexpr std::uint64_t kHashPrime = 0x100000001b3U;
constexpr std::string_view kAreaWord = "area ";
constexpr std::string_view kHexPrefix = "hex:";
constexpr std::string_view kEmptyField = "-";
// The digits of the largest 64-bit number.
constexpr std::size_t kLongestNumber = 20;
// A file line without its fields and name in hex: five numbers, the
// separators, an empty field's "-" twice, the name's "hex:" and the newline.
constexpr std::size_t kLongestLineFrame = 5 * kLongestNumber + 6 + 2 + 4 + 1;
// The room the lines of a save are formed in before they are handed on.
constexpr std::size_t kPartSize = 65536;
// Each byte's two lower-case hex digits, one pair after another.
constexpr std::array<char, 512> kHexPairs = [] {
  constexpr std::string_view kDigits = "0123456789abcdef";
  std::array<char, 512> pairs{};
  for (std::size_t byte = 0; byte < 256; ++byte) {
    // The high half of the byte comes first: 0xE9 puts 'e' at 466 and '9' at 467.
    pairs[2 * byte] = kDigits[byte >> 4];
    pairs[2 * byte + 1] = kDigits[byte & 0x0F];
  }
  return pairs;
}();

// Decides whether text can stand in a line as it is. A blank would split it into two words, a
// newline would end the line, and text that itself begins with "hex:" would be decoded on reading,
// so these go to hex instead. Empty text is not plain either, since it would leave no word to
// read.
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

// The inverse of TextOrHex. Unprefixed text is taken as it stands, and an empty word is refused
// because it means that the line ran out.
bool FromTextOrHex(std::string_view word, std::string& text) {
  if (word.starts_with(kHexPrefix)) {
    return FromHex(word.substr(kHexPrefix.size()), text);
  }
  text.assign(word);
  return !text.empty();
}

// Only "-" stands for an empty field. A missing word arrives here empty and fails, so a line that
// is too short cannot pass as one with empty fields.
bool ReadField(std::string_view word, std::string& field) {
  if (word == kEmptyField) {
    field.clear();
    return true;
  }
  return FromHex(word, field) && !field.empty();
}

// The next blank-separated word of line from at; empty at the end.
std::string_view NextWord(std::string_view line, std::size_t& at) {
  // Both searches are clamped to the line's size, so a call at the end gives an empty word and
  // leaves at there. Callers use that to check that nothing follows the last word they expect.
  const std::size_t start =
      std::min(line.find_first_not_of(' ', at), line.size());
  const std::size_t end = std::min(line.find(' ', start), line.size());
  at = end;
  return line.substr(start, end - start);
}

// Takes decimal digits alone, with no sign or blank. The limit of 19 digits keeps the sum below
// 10^19, which fits 64 bits, so the multiplication cannot wrap.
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
  // With no colon at all, first + 1 wraps to 0 and the second search finds nothing either; the
  // checks against npos then stop before any substr. A third colon ends up in the last part, where
  // ReadNumber refuses it.
  const std::size_t first = word.find(':');
  const std::size_t second = word.find(':', first + 1);
  return first != std::string_view::npos && second != std::string_view::npos &&
         ReadNumber(word.substr(0, first), identity.volume) &&
         ReadNumber(word.substr(first + 1, second - first - 1),
                    identity.file) &&
         ReadNumber(word.substr(second + 1), identity.made);
}

// How many bytes of name field a file of this size has: 40 gives 36, 3 gives 3, and 0 gives 0.
std::size_t FieldLengthOf(std::uint64_t size) {
  return static_cast<std::size_t>(
      std::min<std::uint64_t>(size, kNameFieldSize));
}

// FNV-1a over bytes, going on from hash.
std::uint64_t HashOf(std::string_view bytes, std::uint64_t hash) {
  for (const char c : bytes) {
    hash = (hash ^ static_cast<unsigned char>(c)) * kHashPrime;
  }
  return hash;
}

std::string HashText(std::uint64_t hash) {
  static constexpr std::string_view kDigits = "0123456789abcdef";
  std::string text(16, '0');
  // Fills from the last digit to the first, so small values keep their leading zeros and the text
  // always has 16 digits.
  for (std::size_t at = 16; at-- > 0; hash >>= 4) text[at] = kDigits[hash & 15];
  return text;
}

// True for sizes a run can leave: the same, or a file shorter than the
// name field grown to its length.
bool RunCanLeave(std::uint64_t size, std::uint64_t sizeAfter) {
  return sizeAfter == size ||
         (size < kNameFieldSize && sizeAfter == kNameFieldSize);
}

// True for the name of a file that a run opens: one its search for message
// files lists, and whose base name the scan hands to the rewrite.
bool IsMessageFileName(std::string_view name) {
  static const DosPattern pattern(kMessagePattern);
  // The search pattern is tried first, so the scan's rule is only asked about names the search
  // would list. A name on which that rule throws counts as one no run opens.
  if (!SearchListsName(name, pattern)) return false;
  try {
    return ScanHandsToRewrite(name);
  } catch (const RunFailure&) {
    return false;
  }
}

// Leaves out the name and identity: it compares two lines already known to be about the same file,
// where only the name may differ.
bool SameSaved(const SavedName& a, const SavedName& b) {
  return a.size == b.size && a.sizeAfter == b.sizeAfter && a.field == b.field &&
         a.fieldAfter == b.fieldAfter;
}

// The area with the name joined to it as the run would join them.
std::string PathIn(std::string_view area, std::string_view name) {
  std::string path(area);
  // "MAIL" and "1.MSG" become "MAIL\1.MSG", while "MAIL\" and "C:" are joined directly. A
  // separator after "C:" would change the meaning from the drive's current directory to its root.
  // An empty area leaves the bare name.
  if (!path.empty() && !IsDosSeparator(path.back()) && path.back() != ':') {
    path.push_back('\\');
  }
  path.append(name);
  return path;
}

// Calls visit with the name of each message file a search of the area
// lists, as the run's scan lists them, while it gives true. The names open
// in the directory the search lists, and only there, while it lasts.
void ForEachMessageFile(PortableHost& host, std::string_view area,
                        const std::function<bool(std::string_view)>& visit) {
  DirectorySearch search(host);
  std::string found(12, ' ');
  FileStatus status = 0;
  // Any status other than 0 ends the walk. RestoreNames reports the saved names that were not
  // reached by then as not found.
  for (search.FindFirst(PathIn(area, kMessagePattern), 0, status); status == 0;
       search.FindNext(status)) {
    std::int16_t length = 0;
    search.FoundName(found, length);
    // A length of zero or less gives an empty name; converted straight to an unsigned size, a
    // negative one would become huge.
    if (!visit(std::string_view(found.data(), length > 0 ? length : 0))) {
      return;
    }
  }
}

// Puts saved fields back, each through the name-field writer that the run
// writes with.
class Restorer {
 public:
  Restorer(PortableHost& host, bool force)
      : host_(host), files_(host), force_(force) {}

  // Opens and locks before anything is compared, so that the field WriteBack checks is the one it
  // overwrites. The result starts as Refused, and an early return needs to add only the note.
  RestoreResult Restore(const std::string& path, const SavedName& saved) {
    RestoreResult result;
    result.name = saved.name;
    NameFieldWriter writer(files_, path);
    if (const FileStatus status = writer.openStatus(); status != 0) {
      result.note = status == dos_error::kFileNotFound
                        ? "gone from the area"
                        : "cannot be opened for reading and writing: " +
                              ErrorWordsOf(status) +
                              ": a link, a special or read-only file, or "
                              "held by another program";
      return result;
    }
    if (const FileStatus locked = writer.Lock(); locked != 0) {
      result.note =
          locked == dos_error::kLockViolation
              ? "another program holds a lock on its name field"
              : "its name field cannot be locked: " + ErrorWordsOf(locked);
      return result;
    }
    WriteBack(writer, saved, result);
    return result;
  }

 private:
  std::string ErrorWordsOf(FileStatus status) {
    return ErrorWords(host_, static_cast<std::uint16_t>(status));
  }

  // With the field locked: the file is checked and, where it is the one
  // saved and holds the run's field, written back.
  void WriteBack(NameFieldWriter& writer, const SavedName& saved,
                 RestoreResult& result) {
    // Starts at -1 so that a call which leaves the size unset is refused by the check below.
    std::int32_t size = -1;
    files_.FileSize(writer.handle(), size);
    // Identity comes before size and field and is not subject to force: the bytes saved from one
    // file must not go into another that has taken its name.
    if (!(host_.IdentityOf(writer.handle()) == saved.identity)) {
      result.note = "not the file that was saved (another file has its name)";
      return;
    }
    const auto now = static_cast<std::uint64_t>(size);
    // The sign is tested first, since a negative size turned into now is a huge number. A size
    // that is neither the saved one nor the run's is refused even with force.
    if (size < 0 || (now != saved.size && now != saved.sizeAfter)) {
      result.note = "its size changed (saved " + std::to_string(saved.size) +
                    " bytes, now " + std::to_string(size) + ")";
      return;
    }
    std::string field(FieldLengthOf(now), '\0');
    std::int16_t count = 0;
    // A short read is refused too; otherwise the untouched zeros at the end of field would be
    // compared as if they came from the file.
    if (!writer.ReadField(field, count) ||
        count != static_cast<std::int16_t>(field.size())) {
      result.note = "its name field cannot be read";
      return;
    }
    // Comes before the tests for the run's field, so a file that the run would not change, whose
    // two saved states are equal, is reported Unchanged and not written.
    if (now == saved.size && field == saved.field) {
      result.outcome = RestoreResult::Outcome::Unchanged;
      return;
    }
    const bool runLeftIt = now == saved.sizeAfter && field == saved.fieldAfter;
    // A restore that wrote the saved field and was stopped before its cut.
    const std::size_t kept = saved.field.size();
    // Say "Joe" (3 bytes) was grown to a 36-byte field holding "Joseph". A stopped restore leaves
    // "Joe" followed by the run's bytes from position 3 on, "eph" and the rest, still 36 bytes
    // long. Both halves must match. The size tests come first and keep the substr positions within
    // the fields.
    const bool cutPending =
        now == saved.sizeAfter && now > saved.size &&
        std::string_view(field).substr(0, kept) == saved.field &&
        std::string_view(field).substr(kept) ==
            std::string_view(saved.fieldAfter).substr(kept);
    // The one check that force lifts: identity, size and a readable field are required in any
    // case.
    if (!runLeftIt && !cutPending && !force_) {
      result.note =
          "changed by someone else since the names were saved (restore it "
          "with --force)";
      return;
    }
    FileStatus status = 0;
    switch (writer.Write(saved.field, status)) {
      case FieldWrite::Written:
        break;
      case FieldWrite::StartUnreachable:
        result.note = "the start of the file cannot be reached";
        return;
      case FieldWrite::Failed:
      case FieldWrite::NotLocked:
        result.note = "the write failed: " + ErrorWordsOf(status);
        return;
    }
    // The cut follows the write on purpose. Stopped between the two, the file is in the cutPending
    // state and the next restore finishes it. Cut first, it could be left as "Jos" at the saved
    // size of 3, which matches no known state and would need force.
    if (now > saved.size) {
      if (const FileStatus cut =
              writer.Cut(static_cast<std::int32_t>(saved.size));
          cut != 0) {
        result.note =
            "its saved size cannot be given back: " + ErrorWordsOf(cut);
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

SavedNames SavedNamesOf(std::vector<SavedName> seen,
                        const std::vector<FileChange>& changes,
                        std::string_view areaDirectory,
                        std::string_view current) {
  SavedNames saved;
  const DosPath area = ParseDosPath(areaDirectory);
  // Only a name with neither drive nor root is joined to current. "MAIL\" under "/home/sysop"
  // becomes "/home/sysop\MAIL\", while "\MAIL\" stays as given.
  if (area.drive == 0 && !area.rooted && !current.empty()) {
    saved.area = PathIn(current, areaDirectory);
  } else {
    saved.area.assign(areaDirectory);
  }
  std::map<FileIdentity, const FileChange*> changed;
  // The map points into changes, which outlives it here. Should two changes have one identity, the
  // later one is used.
  for (const FileChange& change : changes) changed[change.identity] = &change;
  saved.names = std::move(seen);
  for (SavedName& name : saved.names) {
    const auto found = changed.find(name.identity);
    if (found == changed.end()) {
      // No change is predicted for this file, so its state after the run is its state now. Filling
      // it in lets a restore treat every entry alike.
      name.sizeAfter = name.size;
      name.fieldAfter = name.field;
    } else {
      // The seen bytes are replaced as well, so that every name of one file gets equal sizes and
      // fields. The reader refuses a save in which they differ.
      name.size = found->second->sizeBefore;
      name.field = found->second->fieldBefore;
      name.sizeAfter = found->second->sizeAfter;
      name.fieldAfter = found->second->fieldAfter;
    }
  }
  return saved;
}

// Every byte passed to part before the end line must also go through the hash, in the same order,
// or the reader will refuse the result.
void FormatSavedNames(const SavedNames& saved,
                      const std::function<void(std::string_view)>& part) {
  std::string head(kFirstLine);
  head +=
      "\n# The name fields of one message area, saved by namemend-check "
      "before a run.\n# Put them back with: namemend-check --restore-names "
      "FILE\n";
  head.append(kAreaWord).append(TextOrHex(saved.area)).append("\n");
  head +=
      "# Each line: size, size after the run, identity, field, field after "
      "the run, the name in the area.\n";
  std::uint64_t hash = HashOf(head, kHashStart);
  part(head);
  // The lines are written in place into one piece of room, handed on
  // whenever the next line might not fit.
  std::string room(kPartSize, '\0');
  char* at = room.data();
  const auto handOn = [&] {
    // Hashes and hands on what has been formed, then starts over at the front. The view points
    // into room, so part must use or copy the bytes before it returns.
    const std::string_view bytes(room.data(),
                                 static_cast<std::size_t>(at - room.data()));
    hash = HashOf(bytes, hash);
    part(bytes);
    at = room.data();
  };
  const auto number = [&at](std::uint64_t value) {
    at = std::to_chars(at, at + kLongestNumber, value).ptr;
  };
  const auto field = [&at](std::string_view bytes) {
    if (bytes.empty()) {
      at = std::copy(kEmptyField.begin(), kEmptyField.end(), at);
      return;
    }
    for (const char c : bytes) {
      // The cast to unsigned char keeps bytes from 0x80 up from becoming negative offsets into the
      // table.
      at = std::copy_n(
          kHexPairs.data() + std::size_t{2} * static_cast<unsigned char>(c), 2,
          at);
    }
  };
  for (const SavedName& name : saved.names) {
    // The name is counted at two characters a byte, as if in hex. Two 36-byte fields and a
    // 5-letter name give 113 + 2 * 77 = 267.
    const std::size_t longest =
        kLongestLineFrame +
        2 * (name.field.size() + name.fieldAfter.size() + name.name.size());
    if (longest > room.size() - static_cast<std::size_t>(at - room.data())) {
      // Pending bytes are handed on before the room may grow, because resize can move the storage
      // and leave at pointing into the old one. A 70000-letter name needs 140113 characters and
      // takes this path, after which the larger room is kept.
      handOn();
      if (longest > room.size()) {
        room.resize(longest);
        at = room.data();
      }
    }
    number(name.size);
    *at++ = ' ';
    number(name.sizeAfter);
    *at++ = ' ';
    number(name.identity.volume);
    *at++ = ':';
    number(name.identity.file);
    *at++ = ':';
    number(name.identity.made);
    *at++ = ' ';
    field(name.field);
    *at++ = ' ';
    field(name.fieldAfter);
    *at++ = ' ';
    if (IsPlainText(name.name)) {
      at = std::copy(name.name.begin(), name.name.end(), at);
    } else {
      at = std::copy(kHexPrefix.begin(), kHexPrefix.end(), at);
      field(name.name);
    }
    *at++ = '\n';
  }
  // Brings the hash up to the last file line, so it must run before the end line is formed. The
  // end line itself is not hashed.
  handOn();
  part(std::string(kEndWord) + std::to_string(saved.names.size()) + " " +
       HashText(hash) + "\n");
}

std::string FormatSavedNames(const SavedNames& saved) {
  std::string text;
  FormatSavedNames(saved,
                   [&text](std::string_view bytes) { text.append(bytes); });
  return text;
}

// Keeps the first reason and always gives false, so a caller can return its result directly.
bool SavedNamesReader::Refuse(const std::string& why) {
  if (error_.empty())
    error_ = "line " + std::to_string(lineNumber_) + ": " + why;
  return false;
}

bool SavedNamesReader::Line(std::string_view line) {
  // A refusal is final: later lines are neither counted nor read.
  if (!error_.empty()) return false;
  ++lineNumber_;
  if (line.size() > kLongestLine) return Refuse("longer than any save writes");
  if (ended_) return Refuse("after the end line");
  if (lineNumber_ == 1) {
    if (line == kFirstFormat) {
      return Refuse(
          "a file of saved names of the first format, which does not say "
          "which files it saved: it cannot be restored safely");
    }
    if (line == kSecondFormat) {
      // From here on "end " has no special meaning. In a file of format 2 such a line goes to
      // FileLine and is refused there.
      saved_.endChecked = false;
    } else if (line != kFirstLine) {
      return Refuse("not a file of saved names");
    }
  } else if (saved_.endChecked && line.starts_with(kEndWord)) {
    std::size_t at = kEndWord.size();
    std::uint64_t count = 0;
    const std::string_view countWord = NextWord(line, at);
    const std::string_view hashWord = NextWord(line, at);
    if (!ReadNumber(countWord, count) || !NextWord(line, at).empty()) {
      return Refuse("the end line cannot be read");
    }
    // Checked before the checksum, so a wrong count gets the message that says more.
    if (count != saved_.names.size()) {
      return Refuse("the end line counts " + std::to_string(count) +
                    " files, but " + std::to_string(saved_.names.size()) +
                    " come before it");
    }
    // Compared as text, so the checksum must have all 16 digits in lower case.
    if (hashWord != HashText(hash_)) {
      return Refuse(
          "the end line's checksum does not match: the file was changed "
          "since it was saved");
    }
    ended_ = true;
    // Returns before the hash step below, since the checksum covers only what comes before this
    // line.
    return true;
  } else if (!line.empty() && !line.starts_with('#')) {
    if (line.starts_with(kAreaWord)) {
      if (areaRead_) return Refuse("a second area");
      if (!FromTextOrHex(line.substr(kAreaWord.size()), saved_.area)) {
        return Refuse("the area cannot be read");
      }
      areaRead_ = true;
    } else if (!FileLine(line)) {
      return false;
    }
  }
  // The newline is added back because callers strip it, while the writer hashed it. The first line
  // starts the hash afresh; the others go on from it.
  hash_ = HashOf("\n", HashOf(line, lineNumber_ == 1 ? kHashStart : hash_));
  return true;
}

bool SavedNamesReader::FileLine(std::string_view line) {
  if (!areaRead_) return Refuse("a file before the area is named");
  SavedName name;
  std::size_t at = 0;
  const std::string_view size = NextWord(line, at);
  const std::string_view sizeAfter = NextWord(line, at);
  const std::string_view identity = NextWord(line, at);
  const std::string_view field = NextWord(line, at);
  const std::string_view fieldAfter = NextWord(line, at);
  const std::string_view file = NextWord(line, at);
  // Reads the words in their fixed order; the final NextWord must be empty, which refuses a line
  // with a word too many.
  if (!ReadNumber(size, name.size) || !ReadNumber(sizeAfter, name.sizeAfter) ||
      !ReadIdentity(identity, name.identity) || !ReadField(field, name.field) ||
      !ReadField(fieldAfter, name.fieldAfter) ||
      !FromTextOrHex(file, name.name) || !NextWord(line, at).empty()) {
    return Refuse("cannot be read");
  }
  if (!IsValidDosName(name.name)) {
    // The name is shown through TextOrHex, so control bytes in a bad file do not reach the message
    // raw.
    return Refuse(TextOrHex(name.name) +
                  " is no file of the saved area (a name of one entry in "
                  "it, without separators or \"..\")");
  }
  if (!IsMessageFileName(name.name)) {
    return Refuse(TextOrHex(name.name) +
                  " is no file a run opens (a message file whose base name "
                  "is a number above 0)");
  }
  // Size 40 calls for 36 bytes and size 3 for 3. WriteBack slices both fields by these lengths and
  // depends on the match.
  if (name.field.size() != FieldLengthOf(name.size) ||
      name.fieldAfter.size() != FieldLengthOf(name.sizeAfter)) {
    return Refuse("a field that does not fit the file's size");
  }
  if (!RunCanLeave(name.size, name.sizeAfter)) {
    return Refuse("sizes no run leaves (" + std::to_string(name.size) +
                  " bytes before, " + std::to_string(name.sizeAfter) +
                  " after: a run keeps the size, or grows a shorter file to " +
                  std::to_string(kNameFieldSize) + ")");
  }
  // emplace leaves an existing entry alone, so named->second is the line where the name first
  // stood.
  const auto [named, newName] = linesOfNames_.emplace(name.name, lineNumber_);
  if (!newName) {
    return Refuse(name.name + " is named twice (first on line " +
                  std::to_string(named->second) + ")");
  }
  const auto [same, newFile] =
      linesOfFiles_.emplace(name.identity, lineNumber_);
  if (!newFile) {
    // A second name for a known file is fine as long as its line agrees with the first. The linear
    // search runs only for such repeated identities.
    const auto first = std::find_if(saved_.names.begin(), saved_.names.end(),
                                    [&](const SavedName& other) {
                                      return other.identity == name.identity;
                                    });
    if (first != saved_.names.end() && !SameSaved(*first, name)) {
      return Refuse("the file of line " + std::to_string(same->second) +
                    " again, under another name, with other sizes or fields");
    }
  }
  // Moved last, since the checks above still use name. The two vectors grow together, so lines[i]
  // belongs to names[i].
  saved_.names.push_back(std::move(name));
  saved_.lines.push_back(lineNumber_);
  return true;
}

bool SavedNamesReader::Finish() {
  if (!error_.empty()) return false;
  if (lineNumber_ == 0) {
    error_ = "empty: not a file of saved names";
    return false;
  }
  if (!areaRead_) {
    error_ = "no area is named";
    return false;
  }
  // Format 2 has cleared endChecked and passes without an end line; in format 3 a missing one
  // means that the tail is gone.
  if (saved_.endChecked && !ended_) {
    error_ = "no end line after line " + std::to_string(lineNumber_) +
             ": the file was cut short";
    return false;
  }
  return true;
}

bool ParseSavedNames(std::string_view text, SavedNames& saved,
                     std::string& error) {
  SavedNamesReader reader;
  std::size_t start = 0;
  bool taken = true;
  while (taken && start < text.size()) {
    std::size_t end = text.find('\n', start);
    // The last line may lack its newline. When the text does end in one, start reaches the size
    // and no extra empty line is passed on.
    if (end == std::string_view::npos) end = text.size();
    taken = reader.Line(text.substr(start, end - start));
    start = end + 1;
  }
  if (!taken || !reader.Finish()) {
    error = reader.error();
    // Lines taken before the refusal are dropped, so the caller never gets part of a save.
    saved = SavedNames{};
    return false;
  }
  saved = std::move(reader.saved());
  return true;
}

// A false result has two sources: a nonzero dos_error means the open or a read failed, otherwise
// error holds the reader's reason. On failure saved keeps what it had.
bool ReadSavedNamesFile(Host& host, const std::string& dosName,
                        SavedNames& saved, std::uint16_t& dos_error,
                        std::string& error) {
  constexpr std::uint16_t kBlock = 32768;
  dos_error = 0;
  const DosReply opened = host.Open(dosName.c_str(), 0);
  if (!opened.ok()) {
    dos_error = opened.error;
    return false;
  }
  const auto handle = static_cast<std::uint16_t>(opened.value);
  SavedNamesReader reader;
  std::string pending;  // the start of a line the next block goes on with
  std::string block(kBlock, '\0');
  bool taken = true;
  while (taken) {
    const DosReply read = host.Read(handle, block.data(), kBlock);
    if (!read.ok()) {
      dos_error = read.error;
      break;
    }
    if (read.value == 0) {
      // What is left at the end of the file is a last line without a newline.
      if (!pending.empty()) taken = reader.Line(pending);
      break;
    }
    std::string_view bytes(block.data(), read.value);
    for (std::size_t end = bytes.find('\n'); taken && end != bytes.npos;
         end = bytes.find('\n')) {
      // A line may span blocks: its start waits in pending and is joined here to the part before
      // the newline.
      pending.append(bytes.substr(0, end));
      taken = reader.Line(pending);
      pending.clear();
      bytes.remove_prefix(end + 1);
    }
    pending.append(bytes);
    // A first line or any line past what a save writes is refused now.
    if (taken && pending.size() > kLongestLine) taken = reader.Line(pending);
  }
  host.Close(handle);
  // A failed read comes first, since the reader has then seen only part of the file and its
  // verdict would mislead.
  if (dos_error != 0) return false;
  if (!taken || !reader.Finish()) {
    error = reader.error();
    return false;
  }
  saved = std::move(reader.saved());
  return true;
}

std::string PastAStoppingName(PortableHost& host, const SavedNames& saved) {
  std::map<std::string, int, std::less<>> lines;
  for (std::size_t i = 0; i < saved.names.size(); ++i) {
    // Names that were not read from a file have no line numbers; their position, counted from 1,
    // is used instead.
    lines[saved.names[i].name] =
        i < saved.lines.size() ? saved.lines[i] : static_cast<int>(i) + 1;
  }
  std::string stop;
  std::string refusal;
  ForEachMessageFile(host, saved.area, [&](std::string_view name) {
    // Until a stopping name is found, each name is only tested for being one. After that, the
    // first saved name listed ends the search. With 1.MSG, 3000000.MSG and 5.MSG in that order, a
    // saved 1.MSG is accepted and a saved 5.MSG is reported.
    if (!stop.empty()) {
      const auto it = lines.find(name);
      if (it == lines.end()) return true;
      refusal = "line " + std::to_string(it->second) + ": " +
                TextOrHex(it->first) + " comes after " + TextOrHex(stop) +
                ", a base name that stops the run: no run writes it";
      return false;
    }
    try {
      // The number is not used; only whether reading it throws matters. A name without a dot is
      // passed whole.
      ReadMessageNumber(name.substr(0, name.find('.')));
    } catch (const RunFailure&) {
      stop.assign(name);
    }
    return true;
  });
  return refusal;
}

std::vector<RestoreResult> RestoreNames(PortableHost& host,
                                        const SavedNames& saved, bool force) {
  // The saved files are taken where a search of the area finds them: each
  // opens in the directory that search lists, and only there.
  std::map<std::string, const SavedName*, std::less<>> wanted;
  // Holds pointers into saved, which must stay unchanged until the walk is over.
  for (const SavedName& name : saved.names) wanted[name.name] = &name;
  std::map<std::string, RestoreResult, std::less<>> done;
  // How each file went under the first of its names restored here.
  std::map<FileIdentity, RestoreResult::Outcome> files;
  Restorer restorer(host, force);
  ForEachMessageFile(host, saved.area, [&](std::string_view name) {
    const auto it = wanted.find(name);
    if (it == wanted.end()) return true;
    RestoreResult result =
        restorer.Restore(PathIn(saved.area, name), *it->second);
    // A second name of a file restored under its first finds the saved
    // field: it went as the first did.
    const auto [first, isFirst] =
        files.emplace(it->second->identity, result.outcome);
    if (!isFirst && result.outcome == RestoreResult::Outcome::Unchanged) {
      result.outcome = first->second;
    }
    done.emplace(it->first, std::move(result));
    return true;
  });
  std::vector<RestoreResult> results;
  results.reserve(saved.names.size());
  // Results follow the order of the save, not of the search, with one for each saved name.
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
