// Loading the name map from NAMEMEND.CFG.
#ifndef NAMEMEND_NAMEMAP_NAME_MAP_LOADER_H_
#define NAMEMEND_NAMEMAP_NAME_MAP_LOADER_H_

#include <optional>
#include <string_view>

#include "core/run_context.h"
#include "namemap/config_reader.h"
#include "namemap/name_map.h"

namespace namemend {

// What the run prints, after an empty line and BEL, when it rejects the map.
inline constexpr std::string_view kRejectionText =
    "Error in config file - aborting.";

// The names of one entry text: the replacement before its first "=" and
// the match after it, each without the blanks at its ends (views into
// text); none for a text without "=".
std::optional<MapEntry> EntryNames(std::string_view text);

// Opens NAMEMEND.CFG with reader and appends one entry to nameMap for
// every entry text, in file order. Returns true when every entry text up
// to the end was accepted. For an entry text without "=", prints an empty
// line, then BEL and kRejectionText on one line, and returns false.
// Raises RunFailure when the file cannot be opened or read. Leaves the
// file open in reader.
bool LoadNameMap(RunContext& context, ConfigReader& reader, NameMap& nameMap);

}  // namespace namemend

#endif  // NAMEMEND_NAMEMAP_NAME_MAP_LOADER_H_
