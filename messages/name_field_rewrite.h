// The rewrite of one message file's name field: the first 36 bytes of the
// file hold the sender's name, and wherever that name equals an entry's
// match name, the entry's replacement name is written over the field.
#ifndef NAMEMEND_MESSAGES_NAME_FIELD_REWRITE_H_
#define NAMEMEND_MESSAGES_NAME_FIELD_REWRITE_H_

#include <cstdint>
#include <string>

#include "core/run_context.h"
#include "namemap/name_map.h"

namespace namemend {

// Opens fullPath for reading and writing, reads its name field and, for
// every entry whose matchName equals the compared name, in entry order,
// writes the entry's replacement name (its first 36 bytes) at the start of
// the file and adds 1 to context.adjustedCount when the write took every
// byte. The writes go through NameFieldWriter: before the first the field
// is locked (not waiting) and read again, and when another program holds a
// lock on it, or it no longer holds the bytes first read, nothing is
// written or counted. Every write is made under that one lock, which is
// released before the close. A file that
// cannot be opened for reading and writing is left alone. The file is
// always closed again, also when a failure ends the rewrite (which drops
// its lock). Prints nothing.
//
// Beside other workers (Beside::Workers), a file is left to be done later
// by the run's own thread, untouched, when it cannot be opened for want of
// descriptors or memory (4 or 8), or when more than one directory entry
// names it (another worker may reach it meanwhile under another name); it
// is then closed again before anything is read.
enum class Beside : std::uint8_t { Nobody, Workers };
enum class MessageTaken : std::uint8_t {
  Done,  // rewritten, or left alone as one worker leaves it
  Left,  // untouched, for the run's own thread
};
MessageTaken ProcessMessage(RunContext& context, const NameMap& nameMap,
                            const std::string& fullPath,
                            Beside beside = Beside::Nobody);

}  // namespace namemend

#endif  // NAMEMEND_MESSAGES_NAME_FIELD_REWRITE_H_
