// Find data filled on demand. A host with this capability may leave an
// entry's attribute, time, date and size out of the find data block until
// they are read, so a scan that reads only names costs no look at each
// entry. It is no DOS service: the directory search asks for it before it
// reads those fields.
#ifndef NAMEMEND_DOSLAYER_LAZY_FIND_DATA_H_
#define NAMEMEND_DOSLAYER_LAZY_FIND_DATA_H_

#include <cstdint>

#include "doslayer/host.h"

namespace namemend {

class LazyFindData {
 public:
  virtual ~LazyFindData() = default;

  // Fills the fields into the find data block at block, if they are still
  // to be filled; nothing else of it changes.
  virtual void CompleteFindData(std::uint8_t* block) = 0;
};

// Fills the block's remaining fields through the host's LazyFindData, if it
// has one; a host without it wrote every field at the find.
void CompleteFindData(Host& host, std::uint8_t* block);

}  // namespace namemend

#endif  // NAMEMEND_DOSLAYER_LAZY_FIND_DATA_H_
