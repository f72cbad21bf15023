// Saving the name fields of a message area and putting them back. The file
// of saved names is line-based text:
//
//   namemend-check names 3
//   area AREA
//   SIZE SIZE-AFTER IDENTITY FIELD FIELD-AFTER NAME
//   end COUNT CHECKSUM
//
// AREA is the DOS name of the area's directory (absolute where the current
// directory could be named); then one line per name of a message file that
// the run opens: its size, the size the run leaves it, its identity
// ("volume:file:made", the system's numbers for the file), its first 36 bytes
// (fewer for a shorter file) as lower-case hex ("-" for none), the same after
// the run as predicted, and its name in the area. A file with several names
// has a line under each, all alike but for the name. AREA and NAME are
// written as "hex:" and their bytes in hex when they are no plain UTF-8
// text. Lines starting with "#" are notes. The last line counts the file
// lines and gives the FNV-1a hash (64 bits, 16 hex digits) of every byte
// before it, so that a file cut short or edited is refused whole. Files of
// format 2 have no such line: they are read, but their end cannot be
// checked.
//
// A restore takes a file only where it still is in the saved area, is the
// same file (identity and size) and holds either the saved field (it is
// left untouched), the field the run was predicted to write (the saved
// field goes back, and a file the run grew is cut back to its saved size),
// or the saved field in the size the run left (a restore cut short before
// its cut: the cut is made). A field that is none of these has been changed
// by someone else since: it is left alone unless forced.
#ifndef NAMEMEND_CHECK_NAME_BACKUP_H_
#define NAMEMEND_CHECK_NAME_BACKUP_H_

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "check/recording_system.h"
#include "doslayer/host.h"
#include "doslayer/host_system.h"
#include "doslayer/portable_host.h"

namespace namemend {

struct SavedName {
  std::string name;  // in the area
  FileIdentity identity;
  std::uint64_t size = 0;
  std::uint64_t sizeAfter = 0;
  std::string field;  // the first min(36, size) bytes
  std::string fieldAfter;
};

struct SavedNames {
  std::string area;  // the DOS name of the area's directory
  std::vector<SavedName> names;
  bool endChecked = true;  // false for a file of format 2, which has no end
  std::vector<int> lines;  // the line of each name, where it was read
};

// Makes the saved names from the fields the check saw the run read, in the
// order given, and from the changes it predicts. A file the run changes
// gets its bytes from before the run under every one of its names, since
// the run may read a second name after it wrote the first. The area is
// areaDirectory, made absolute from current (the current directory's DOS
// name) when it is relative and current is not empty.
SavedNames SavedNamesOf(std::vector<SavedName> seen,
                        const std::vector<FileChange>& changes,
                        std::string_view areaDirectory,
                        std::string_view current);

// Hands the text of the file of saved names to part in pieces, in order,
// the end line last, so that the text is never held whole.
void FormatSavedNames(const SavedNames& saved,
                      const std::function<void(std::string_view)>& part);
// The same text, whole.
std::string FormatSavedNames(const SavedNames& saved);

// Reads a file of saved names line by line, so that what it keeps follows
// the lines taken, not the file's size: every line is checked as it comes,
// and the first that is wrong refuses the file whole (error names it).
// Refused: text that is no file of saved names (told by its first line,
// before anything more is read), a line longer than any save writes, a name
// outside the area (any name that is no DOS name of one entry: no
// separator, no ".."), a name no run opens (no message file by its base
// name), a name given twice, one file under two names with lines that
// differ, fields that do not fit the sizes, sizes no run leaves (the size
// kept, or a size below 36 grown to 36), and a file of format 3 whose end
// line is missing, is not last, or does not match.
class SavedNamesReader {
 public:
  // Takes the next line (without its newline); false once refused.
  bool Line(std::string_view line);
  // Takes the end of the text; false when it is refused.
  bool Finish();
  // What was read; whole only after Finish gave true.
  SavedNames& saved() { return saved_; }
  const std::string& error() const { return error_; }

 private:
  bool Refuse(const std::string& why);
  bool FileLine(std::string_view line);

  SavedNames saved_;
  std::string error_;
  int lineNumber_ = 0;
  bool areaRead_ = false;
  bool ended_ = false;
  std::uint64_t hash_ = 0;
  std::map<std::string, int, std::less<>> linesOfNames_;
  std::map<FileIdentity, int> linesOfFiles_;
};

// The reader over the whole text at once.
bool ParseSavedNames(std::string_view text, SavedNames& saved,
                     std::string& error);

// Reads the file the DOS name opens for reading through the reader. Gives
// the DOS error code of a failed open or read (dos_error), or false with
// error from the reader, or true.
bool ReadSavedNamesFile(Host& host, const std::string& dosName,
                        SavedNames& saved, std::uint16_t& dos_error,
                        std::string& error);

struct RestoreResult {
  enum class Outcome : std::uint8_t { Restored, Unchanged, Refused };
  std::string name;
  Outcome outcome = Outcome::Refused;
  std::string note;  // why it was refused
};

// Why the save is refused whole when it names a file that no run reaches
// (one a search of the area lists after a base name that stops the run),
// with that line's number; empty when it names none.
std::string PastAStoppingName(PortableHost& host, const SavedNames& saved);

// Puts back the saved fields through the portable host over the system
// (which tells the files' identities). force also writes over a field that
// someone else changed since the save. A file saved under several names is
// restored once and reported under each of them as it went.
std::vector<RestoreResult> RestoreNames(PortableHost& host,
                                        const SavedNames& saved, bool force);

}  // namespace namemend

#endif  // NAMEMEND_CHECK_NAME_BACKUP_H_
