#include "namemap/name_field.h"

#include <algorithm>

namespace namemend {

std::string_view TrimBlanks(std::string_view text) {
  const std::size_t begin = text.find_first_not_of(' ');
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, text.find_last_not_of(' ') - begin + 1);
}

std::string_view ComparedName(std::string_view field) {
  const std::string_view name = TrimBlanks(field);
  return name.substr(0, name.find('\0'));
}

void FillNameField(std::string_view replacementName, std::string& field) {
  field.assign(kNameFieldSize, '\0');
  const std::string_view written = replacementName.substr(0, kNameFieldSize);
  std::copy(written.begin(), written.end(), field.begin());
}

bool IsFilledNameField(std::string_view field,
                       std::string_view replacementName) {
  const std::string_view written = replacementName.substr(0, kNameFieldSize);
  return field.size() == kNameFieldSize && field.starts_with(written) &&
         field.find_first_not_of('\0', written.size()) ==
             std::string_view::npos;
}

}  // namespace namemend
