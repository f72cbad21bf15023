/*
 * Splits each entry text that the reader yields into a pair of names and appends it to the map,
 * stopping at the first text without "="; entries appended before that text stay in the map.
 */
#include "namemap/name_map_loader.h"

#include <string_view>

#include "namemap/name_field.h"

namespace namemend {
std::optional<MapEntry> EntryNames(std::string_view text) {
  const std::size_t equals = text.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  // Further "=" stay in the match: "a=b=c" gives "a" and "b=c".
  return MapEntry{TrimBlanks(text.substr(0, equals)),
                  TrimBlanks(text.substr(equals + 1))};
}

bool LoadNameMap(RunContext& context, ConfigReader& reader, NameMap& nameMap) {
  reader.Open();
  while (!reader.EndOfConfig()) {
    const std::optional<MapEntry> names = EntryNames(reader.ReadEntryText());
    if (!names) {
      context.console.PrintText("", ItemEnd::EndLine);
      context.console.PrintText(kBelText, ItemEnd::Join);
      context.console.PrintText(kRejectionText, ItemEnd::EndLine);
      return false;
    }
    nameMap.Append(names->replacementName, names->matchName);
  }
  return true;
}

}  // namespace namemend
