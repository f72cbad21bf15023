// Find data filled when it is asked for: a host whose finds may leave the
// attribute, time, date and size of an entry out of its find data block
// until they are read (a scan that reads only names then costs no look at
// each entry). A capability beside the DOS services, not one of them: the
// directory search asks for it before it reads those fields.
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

// Makes the fields of the block complete: through the host's completion
// where it has one (a host without one writes every field at the find).
void CompleteFindData(Host& host, std::uint8_t* block);

}  // namespace namemend

#endif  // NAMEMEND_DOSLAYER_LAZY_FIND_DATA_H_
