#include "namemap/config_reader.h"

namespace namemend {

ConfigReader::ConfigReader(Host& host) : host_(host) {}
ConfigReader::~ConfigReader() { Close(); }
void ConfigReader::Open() {}
void ConfigReader::Close() {
  if (open_) host_.Close(handle_);
  open_ = false;
}
bool ConfigReader::EndOfConfig() { return true; }
std::string ConfigReader::ReadEntryText() { return {}; }

}  // namespace namemend
