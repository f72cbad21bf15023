/*
 * Completes a block through the host's LazyFindData, found by a run-time cast.
 */
#include "doslayer/lazy_find_data.h"

namespace namemend {

void CompleteFindData(Host& host, std::uint8_t* block) {
  if (auto* lazy = dynamic_cast<LazyFindData*>(&host)) {
    lazy->CompleteFindData(block);
  }
}

}  // namespace namemend
