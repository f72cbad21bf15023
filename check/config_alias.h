// A system that opens another file wherever the run opens NAMEMEND.CFG in
// its current directory, so that the check can read the map a user names
// (--config) while the run reads the name it always reads.
//
// Threads: it keeps nothing that changes, so it may be called from as many
// threads at once as the system under it.
#ifndef NAMEMEND_CHECK_CONFIG_ALIAS_H_
#define NAMEMEND_CHECK_CONFIG_ALIAS_H_

#include <cstdint>
#include <string>

#include "doslayer/forwarding_system.h"
#include "doslayer/host_system.h"

namespace namemend {

class ConfigAlias : public ForwardingSystem {
 public:
  // configName is the DOS name opened in place of NAMEMEND.CFG; when it is
  // empty, NAMEMEND.CFG is opened itself.
  ConfigAlias(HostSystem& target, std::string configName);

  SystemOpen OpenFile(const DosPath& path, SystemAccess access,
                      std::uint8_t sharing) override;

 private:
  std::string configName_;
};

}  // namespace namemend

#endif  // NAMEMEND_CHECK_CONFIG_ALIAS_H_
