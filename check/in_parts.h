// The check's work shared out over a range of items: the range cut into
// parts of nearly equal length, each done on a thread of its own, the
// caller's among them (core/fan_out.h, whose policy holds).
//
// Threads: the parts run at once; work must keep what each part writes
// apart from the others' (each part its own slot, say), and may read what
// they all share.
#ifndef NAMEMEND_CHECK_IN_PARTS_H_
#define NAMEMEND_CHECK_IN_PARTS_H_

#include <cstddef>
#include <functional>

namespace namemend {

// How many parts count items are cut into: parts of at least least items
// each, and no more than the cpus the process may use (at most 16; 0 for
// unknown, which gets 1); 1 for a range too small to share.
std::size_t PartsFor(std::size_t count, std::size_t least, unsigned cpus);

// Calls work(part, from, to) for parts 0 to parts - 1, which cut the items
// 0 to count - 1 into runs of nearly equal length, as FanOut calls its
// work: part 0 on the calling thread, a part the system starts no thread
// for there too, and the lowest raising part's exception raised again once
// every part is done.
void InParts(std::size_t parts, std::size_t count,
             const std::function<void(std::size_t part, std::size_t from,
                                      std::size_t to)>& work);

}  // namespace namemend

#endif  // NAMEMEND_CHECK_IN_PARTS_H_
