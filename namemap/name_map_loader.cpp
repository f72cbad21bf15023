#include "namemap/name_map_loader.h"

namespace namemend {

bool LoadNameMap(RunContext&, ConfigReader&) { return true; }

}  // namespace namemend
