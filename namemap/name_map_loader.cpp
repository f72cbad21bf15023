#include "namemap/name_map_loader.h"

#include <string_view>

namespace namemend {
namespace {

constexpr char kRejection[] = "Error in config file - aborting.";

}  // namespace

bool LoadNameMap(RunContext& context, ConfigReader& reader, NameMap& nameMap) {
  reader.Open();
  while (!reader.EndOfConfig()) {
    const std::string_view text = reader.ReadEntryText();
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) {
      context.console.PrintText("", ItemEnd::EndLine);
      context.console.PrintText(kBelText, ItemEnd::Join);
      context.console.PrintText(kRejection, ItemEnd::EndLine);
      return false;
    }
    nameMap.Append(TrimBlanks(text.substr(0, equals)),
                   TrimBlanks(text.substr(equals + 1)));
  }
  return true;
}

}  // namespace namemend
