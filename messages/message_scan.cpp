#include "messages/message_scan.h"

namespace namemend {

std::string ScanDirectoryOf(std::string_view) { return {}; }
void ScanMessages(RunContext&) {}

}  // namespace namemend
