/*
 * Fills the name map one entry text at a time, with the replacement name on the left of the equals
 * sign and the match name on the right. Entries appended before a rejected text stay in nameMap.
 */
#include "namemap/name_map_loader.h"

#include <string>
#include <string_view>
#include <utility>

namespace namemend {
namespace {

constexpr char kRejection[] = "Error in config file - aborting.";

}  // namespace

bool LoadNameMap(RunContext& context, ConfigReader& reader, NameMap& nameMap) {
  reader.Open();
  while (!reader.EndOfConfig()) {
    const std::string text = reader.ReadEntryText();
    // The first "=" divides: A=B=C gives the match name B=C.
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos) {
      context.console.PrintText("", ItemEnd::EndLine);
      context.console.PrintText(kBelText, ItemEnd::Join);
      context.console.PrintText(kRejection, ItemEnd::EndLine);
      return false;
    }
    const std::string_view whole(text);
    MapEntry entry;
    entry.replacementName = TrimBlanks(whole.substr(0, equals));
    // Longer names skip this, because resize would cut them to 36 bytes.
    if (entry.replacementName.size() < kNameFieldSize) {
      entry.replacementName.resize(kNameFieldSize, '\0');
    }
    entry.matchName = TrimBlanks(whole.substr(equals + 1));
    nameMap.Append(std::move(entry));
  }
  return true;
}

}  // namespace namemend
