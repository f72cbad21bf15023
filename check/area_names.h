// The names that a predicted run compares, one record per distinct name
// with what the check tells of the files that hold it (memory grows with
// the names, not the files).
//
// Threads: the run's workers note names at once; SeenNames keeps them in
// shards by hash, each under a mutex of its own, so that they seldom meet.
#ifndef NAMEMEND_CHECK_AREA_NAMES_H_
#define NAMEMEND_CHECK_AREA_NAMES_H_

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "check/recording_system.h"
#include "doslayer/thread_safety.h"

namespace namemend {

// One name the run compared.
struct AreaName {
  std::size_t files = 0;
  // Files that hold it as namemend writes a replacement of this name.
  std::size_t written = 0;
  std::string example;  // the host path of the first such file in name
                        // order
  // The line of the last entry whose match name it is (the entry whose
  // name a file of it is left with); 0 when it is no entry's match name.
  int matchLine = 0;
};

struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view name) const {
    return std::hash<std::string_view>{}(name);
  }
};
using AreaNames =
    std::unordered_map<std::string, AreaName, NameHash, std::equal_to<>>;

// The names as the run's workers read them.
class SeenNames {
 public:
  // Notes the name the run compares in field.
  void Note(const SeenField& field);
  // All of them, once the workers are done; it leaves none behind.
  AreaNames Drain();

 private:
  static constexpr std::size_t kShards = 64;
  struct alignas(64) Shard {  // on cache lines of its own
    Mutex mutex;
    AreaNames names GUARDED_BY(mutex);
  };
  std::array<Shard, kShards> shards_;
};

}  // namespace namemend

#endif  // NAMEMEND_CHECK_AREA_NAMES_H_
