// The message area as the scan will meet it, asked of the host's system
// with the host's own rules: the directory a DOS name lands on, and the
// entries in it that a user should hear about before a run (links and
// other entries the scan passes over, names the scan cannot see, a base
// name that stops the run, names on the path that differ only in letter
// case). Files the run opens but cannot write are told by the run itself.
// The review reads the area from the run's own listing of it, which
// RunListings keeps from what the recording system shows.
#ifndef NAMEMEND_CHECK_AREA_REVIEW_H_
#define NAMEMEND_CHECK_AREA_REVIEW_H_

#include <cstddef>
#include <cstdint>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "check/check_warning.h"
#include "check/recording_system.h"
#include "doslayer/host_system.h"
#include "doslayer/thread_safety.h"

namespace namemend {

// One entry of a listing, with the facts the review needs (the few, so that
// a large area's listing stays small): a message file's kind is looked up
// where the listing did not tell it.
struct AreaEntry {
  std::string name;
  EntryKind kind = EntryKind::Missing;
  bool hidden = false;
  bool system = false;
  bool link = false;
};

// The entries of one directory's listing, in the system's order, and 0 or
// the DOS code that stopped it.
struct AreaListing {
  std::vector<AreaEntry> entries;
  std::uint16_t error = 0;
};

// The listings the run makes, kept from the recording system's listing
// callback. Threads: Note may be called from any thread; a mutex guards
// the listings.
class RunListings {
 public:
  // system is the one the listed directories are open on.
  explicit RunListings(HostSystem& system) : system_(system) {}

  void Note(const SeenEntry& seen) EXCLUDES(mutex_);
  // Tells AwaitListing that the run is over.
  void RunEnded() EXCLUDES(mutex_);
  // Waits until the run has finished a listing, or is over.
  void AwaitListing() const { releasedFuture_.wait(); }
  // The first finished listing of the directory of that spelling, which
  // stays as it is; null when the run finished none.
  const AreaListing* Of(const std::string& directory) const EXCLUDES(mutex_);

 private:
  void Release() REQUIRES(mutex_);  // ends every AwaitListing, once

  HostSystem& system_;
  std::promise<void> release_;
  std::shared_future<void> releasedFuture_ = release_.get_future().share();
  mutable Mutex mutex_;
  bool released_ GUARDED_BY(mutex_) = false;
  std::unordered_map<SystemHandle, AreaListing> listing_ GUARDED_BY(mutex_);
  std::map<std::string, AreaListing, std::less<>> listed_ GUARDED_BY(mutex_);
};

struct AreaReview {
  std::string dosDirectory;   // as the run spells it: capitals, "\" at end
  std::string hostDirectory;  // the host's spelling, ending in a separator
  bool readable = false;      // the directory exists and can be listed
  std::uint16_t error = 0;    // the DOS code that stopped the listing
  // The names of the message files the scan hands to the rewrite, in scan
  // order, up to a stopping name and past it.
  std::vector<std::string> messageFiles;
  std::optional<std::string> stoppingName;  // the first such base name
  std::size_t beforeStopping = 0;  // message files the scan reaches first
  std::vector<CheckWarning> warnings;
};

// Reviews the area that the command tail names, on the system: from the
// run's listing of it where listings holds one, else from a listing of its
// own.
AreaReview ReviewArea(HostSystem& system, std::string_view commandTail,
                      const RunListings* listings = nullptr);
// ReviewArea in two halves. The first needs no listing of the area (the
// area's spelling, and names on its path that differ only in letter case),
// so it can be made beside the run; the second completes it from the
// run's listing, as ReviewArea does.
AreaReview ReviewAreaPath(HostSystem& system, std::string_view commandTail);
void ReviewAreaListing(HostSystem& system, AreaReview& review,
                       const RunListings* listings);

// How many message files the scan hands to the rewrite: those before a
// name that stops it.
std::size_t FilesHandedToRewrite(const AreaReview& area);

}  // namespace namemend

#endif  // NAMEMEND_CHECK_AREA_REVIEW_H_
