#include "messages/name_field_rewrite.h"

namespace namemend {

std::string_view ComparedName(std::string_view field) { return field; }
void ProcessMessage(RunContext&, const std::string&) {}

}  // namespace namemend
