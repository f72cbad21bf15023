// Saving the name fields of a message area and putting them back. The file
// of saved names is line-based text:
//
//   namemend-check names 2
//   area AREA
//   SIZE SIZE-AFTER IDENTITY FIELD FIELD-AFTER NAME
//
// AREA is the DOS name of the area's directory (absolute where the current
// directory could be named); then one line per message file that the run
// opens: its size, the size the run leaves it, its identity
// ("volume:file:made", the system's numbers for the file), its first 36 bytes
// (fewer for a shorter file) as lower-case hex ("-" for none), the same after
// the run as predicted, and its name in the area. AREA and NAME are written as
// "hex:" and their bytes in hex when they are no plain UTF-8 text. Lines
// starting with "#" are notes.
//
// A restore takes a file only where it still is in the saved area, is the
// same file (identity and size) and holds either the saved field (it is
// left untouched) or the field the run was predicted to write (the saved
// field goes back, and a file the run grew is cut back to its saved size).
// A field that is neither has been changed by someone else since: it is
// left alone unless forced.
#ifndef NAMEMEND_CHECK_NAME_BACKUP_H_
#define NAMEMEND_CHECK_NAME_BACKUP_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "check/recording_system.h"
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
};

// The names a check saw the run open, with what it predicts the run leaves.
// area_directory: the DOS name of the area, made absolute from current
// (the current directory as a DOS name) when it is relative and current is
// known.
SavedNames SavedNamesOf(const std::vector<SavedName>& seen,
                        const std::vector<FileChange>& changes,
                        std::string_view area_directory,
                        std::string_view current);

std::string FormatSavedNames(const SavedNames& saved);

// Reads the whole file before anything is written: false, with error naming
// the line, for text that is no file of saved names, that names a file
// outside the area (any name that is no DOS name of one entry: no
// separator, no ".."), that names a file twice, or whose fields do not fit
// the sizes.
bool ParseSavedNames(std::string_view text, SavedNames& saved,
                     std::string& error);

struct RestoreResult {
  enum class Outcome : std::uint8_t { Restored, Unchanged, Refused };
  std::string name;
  Outcome outcome = Outcome::Refused;
  std::string note;  // why it was refused
};

// Puts back the saved fields through the portable host over the system
// (which tells the files' identities). force also writes over a field that
// someone else changed since the save.
std::vector<RestoreResult> RestoreNames(PortableHost& host,
                                        const SavedNames& saved, bool force);

}  // namespace namemend

#endif  // NAMEMEND_CHECK_NAME_BACKUP_H_
