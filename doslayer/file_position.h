// Where a move of the file position (function 42h) lands: the rule every
// host keeps for the positions it holds itself.
#ifndef NAMEMEND_DOSLAYER_FILE_POSITION_H_
#define NAMEMEND_DOSLAYER_FILE_POSITION_H_

#include <cstdint>
#include <optional>

#include "doslayer/host.h"

namespace namemend {

// The offset that a move by method and distance reaches from position in a
// file of length bytes (length is read only for a move from the end). From
// the start DOS reads the distance as an unsigned offset. Empty for a move
// before the start or an unknown method, which DOS refuses with 5.
std::optional<std::uint64_t> MovedPosition(SeekMethod method,
                                           std::int32_t distance,
                                           std::uint64_t position,
                                           std::uint64_t length);

}  // namespace namemend

#endif  // NAMEMEND_DOSLAYER_FILE_POSITION_H_
