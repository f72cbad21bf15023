/*
 * Turns DOS names into host paths in two stages: ExactHostPath spells the name as written, and
 * PosixPathResolver then corrects the letter case in place where an exact lookup fails.
 * ApplyRemembered can be tried first, since it leaves the path alone when it returns false.
 * Searches made for the directory part are recorded in searched_ with open descriptors, and a
 * resolution whose searches had all settled moves them to remembered_searched_. Records left by an
 * early return are released by the next resolution or the destructor.
 */
#include "doslayer/posix_path_resolver.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "doslayer/dos_names.h"
#include "doslayer/host.h"
#include "doslayer/posix_errors.h"

namespace namemend {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The time of the last change of the entry's status.
timespec ChangeTime(const struct stat& st) {
#if defined(__APPLE__)
  return st.st_ctimespec;
#else
  return st.st_ctim;
#endif
}

bool SameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The length of the directory part of host_path: up to its last "/", or
// the "/" alone of the root; 0 when the path has no directory part.
std::size_t DirectoryPartLength(const std::string& host_path) {
  const std::size_t slash = host_path.rfind('/');
  if (slash == std::string::npos) return 0;
  return slash == 0 ? 1 : slash;
}

}  // namespace

// For example, "c:msgs\\1.MSG" gives "/msgs/1.MSG": the drive alone sets from_root, even with no
// separator after it, and a run of separators adds a single "/". A separator at the end leaves
// nothing behind.
std::uint16_t ExactHostPath(std::string_view dos_name, std::string& host_path) {
  host_path.clear();
  std::size_t i = 0;
  bool from_root = false;
  if (dos_name.size() >= 2 && dos_name[1] == ':') {
    const char drive = AsciiUpper(dos_name[0]);
    // A character other than a letter before the colon makes no drive, so "1:X" is kept whole as a
    // component.
    if (drive >= 'A' && drive <= 'Z') {
      if (drive != 'C') return dos_error::kPathNotFound;
      from_root = true;
      i = 2;
    }
  }
  if (i < dos_name.size() && IsSeparator(dos_name[i])) from_root = true;
  if (from_root) host_path.push_back('/');
  while (i < dos_name.size()) {
    if (IsSeparator(dos_name[i])) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < dos_name.size() && !IsSeparator(dos_name[i])) ++i;
    if (!host_path.empty() && host_path.back() != '/') host_path.push_back('/');
    host_path.append(dos_name.substr(start, i - start));
  }
  if (host_path.empty()) host_path.push_back('.');
  return 0;
}

std::uint16_t PosixPathResolver::FindIgnoringCase(const char* directory,
                                                  char* component,
                                                  std::size_t length,
                                                  bool remember, bool by_path) {
  int fd;
  do {
    // O_DIRECTORY makes the open fail with ENOTDIR on anything that is not a directory, which
    // becomes the path error below.
    fd = open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    return errno == ENOENT || errno == ENOTDIR ? dos_error::kPathNotFound
                                               : DosErrorFromErrno(errno);
  }
  struct stat before {};
  const bool known = fstat(fd, &before) == 0;
  // closedir will close fd, so a record needs a descriptor of its own.
  const int kept = remember && known ? fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    // fdopendir takes over fd only when it succeeds, so both descriptors are closed here; errno is
    // saved first because close can change it.
    const int error = errno;
    close(fd);
    if (kept >= 0) close(kept);
    return DosErrorFromErrno(error);
  }
  const std::string_view wanted(component, length);
  std::string best;
  bool found = false;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name(entry->d_name);
    if (!EqualsIgnoringAsciiCase(name, wanted)) continue;
    // readdir promises no order, so the lowest name is kept to make the choice the same each time:
    // "B.MSG" wins over "b.msg".
    if (!found || name.compare(best) < 0) best.assign(name);
    found = true;
  }
  if (remember) {
    // Settled: unchanged by the search and older than the settle time, so
    // that a later change cannot carry the same change time.
    struct stat after {};
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const timespec changed = ChangeTime(before);
    const auto age = std::chrono::seconds(now.tv_sec - changed.tv_sec) +
                     std::chrono::nanoseconds(now.tv_nsec - changed.tv_nsec);
    // This must come before closedir, while fd is still open. One directory that fails a condition
    // clears searches_settled_ and so keeps the whole resolution from being remembered. A change
    // time ahead of the clock gives a negative age and fails as well.
    if (kept >= 0 && searched_.size() < kMaxSearched &&
        fstat(fd, &after) == 0 && SameTime(changed, ChangeTime(after)) &&
        age > settle_) {
      searched_.push_back(Searched{directory, before.st_dev, before.st_ino,
                                   changed, kept, by_path});
    } else {
      if (kept >= 0) close(kept);
      searches_settled_ = false;
    }
  }
  closedir(dir);
  if (!found) return dos_error::kFileNotFound;
  // Writes straight into the caller's path, which works because a name that differs only in letter
  // case has the same length.
  std::memcpy(component, best.data(), length);
  return 0;
}

std::uint16_t PosixPathResolver::ResolveIgnoringCase(std::string& host_path) {
  const std::size_t directory_length = DirectoryPartLength(host_path);
  // Copied before the searches rewrite the path, as it becomes the key that ApplyRemembered
  // compares with.
  const std::string exact_directory = host_path.substr(0, directory_length);
  Release(searched_);
  searches_settled_ = true;
  // Where the component chosen by the last search ends: a directory that
  // ends there is that chosen entry.
  std::size_t chosen_end = std::string::npos;

  std::uint16_t result = 0;
  std::size_t i = 0;
  while (i < host_path.size()) {
    if (host_path[i] == '/') {
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < host_path.size() && host_path[i] != '/') ++i;
    const std::size_t length = i - start;
    const bool last = i == host_path.size();
    const std::string_view component(host_path.data() + start, length);
    if (component == "." || component == "..") continue;

    // The exact lookup sees the path up to and including this component.
    if (!last) host_path[i] = '\0';
    struct stat st {};
    // Links are not followed, so a link that leads nowhere still counts as an entry with the exact
    // name.
    const int exact =
        fstatat(AT_FDCWD, host_path.c_str(), &st, AT_SYMLINK_NOFOLLOW);
    const int exact_error = errno;
    if (!last) host_path[i] = '/';
    if (exact == 0) continue;
    if (exact_error == ENOTDIR) return dos_error::kPathNotFound;
    if (exact_error != ENOENT) return DosErrorFromErrno(exact_error);

    // The search reads the directory that holds the component.
    std::uint16_t error;
    char* const found = host_path.data() + start;
    // Only the directory part is remembered, so the search for the last component leaves no
    // record.
    const bool remember = !last;
    if (start == 0) {
      error = FindIgnoringCase(".", found, length, remember, true);
    } else if (start == 1) {
      error = FindIgnoringCase("/", found, length, remember, true);
    } else {
      // Cuts the path before the component to name its directory: in "/a/B" the component starts
      // at 3, so the "/" at 2 becomes the end and "/a" is searched. The two cases above have no
      // such prefix to cut.
      host_path[start - 1] = '\0';
      error = FindIgnoringCase(host_path.c_str(), found, length, remember,
                               chosen_end != start - 1);
      host_path[start - 1] = '/';
    }
    // If "A" in "/A/B/C" was chosen by a search, chosen_end is 2; "B" starts at 3, so a search for
    // it passes by_path as false.
    chosen_end = i;
    if (error == dos_error::kFileNotFound) {
      if (!last) return dos_error::kPathNotFound;
      result = dos_error::kFileNotFound;
    } else if (error != 0) {
      return error;
    }
  }

  // Remembers the directory part when it took a search and every search
  // was of a settled directory.
  if (!searched_.empty()) {
    if (searches_settled_) {
      remembered_exact_ = exact_directory;
      remembered_resolved_ = host_path.substr(0, directory_length);
      Release(remembered_searched_);
      // Release has just emptied the old records, so the swap hands over the descriptors and
      // leaves searched_ empty.
      remembered_searched_.swap(searched_);
    } else {
      Release(searched_);
      if (remembered_exact_ == exact_directory) {
        remembered_exact_.clear();
        Release(remembered_searched_);
      }
    }
  }
  return result;
}

bool PosixPathResolver::ApplyRemembered(std::string& host_path) {
  // Needed because a cleared remembered_exact_ would equal the empty directory part of a bare file
  // name.
  if (remembered_searched_.empty()) return false;
  const std::size_t directory_length = DirectoryPartLength(host_path);
  if (directory_length != remembered_exact_.size() ||
      host_path.compare(0, directory_length, remembered_exact_) != 0) {
    return false;
  }
  for (const Searched& searched : remembered_searched_) {
    // One changed directory drops the whole memory, since each later choice was made below the
    // earlier ones.
    if (!Unchanged(searched)) {
      remembered_exact_.clear();
      Release(remembered_searched_);
      return false;
    }
  }
  host_path.replace(0, directory_length, remembered_resolved_);
  return true;
}

PosixPathResolver::~PosixPathResolver() {
  Release(searched_);
  Release(remembered_searched_);
}

// Device and inode show whether the path still leads to the same directory, and the change time
// whether its entries may differ. The descriptor held keeps the inode number from being reused for
// a new directory meanwhile.
bool PosixPathResolver::Unchanged(const Searched& searched) {
  struct stat st {};
  const int result = searched.by_path ? stat(searched.path.c_str(), &st)
                                      : fstat(searched.fd, &st);
  return result == 0 && st.st_dev == searched.device &&
         st.st_ino == searched.inode &&
         SameTime(ChangeTime(st), searched.changed);
}

void PosixPathResolver::Release(std::vector<Searched>& searched) {
  for (const Searched& one : searched) {
    if (one.fd >= 0) close(one.fd);
  }
  searched.clear();
}

}  // namespace namemend
