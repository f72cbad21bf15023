/*
 * Turns a find-first into a snapshot: the directory is opened, its qualifying names are collected
 * and sorted, and the list is kept under a number written to the caller's block. A find-next reads
 * number and cursor back from the block, checks the next names against the disk again and reports
 * the first that still qualifies. Each kept search owns one open descriptor, closed when the
 * search runs out, when its block starts another, when the table is full, or with the finder.
 */
#include "host/posix/posix_find.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "doslayer/dos_names.h"
#include "host/posix/posix_errors.h"
#include "host/posix/posix_path_resolver.h"

namespace namemend {
namespace {

constexpr std::size_t kIdOffset = find_data::kReservedOffset;
constexpr std::size_t kCursorOffset = find_data::kReservedOffset + 4;
constexpr std::uint32_t kLargestSize = 0xFFFFFFFFu;

int OpenDirectory(const char* path) {
  int fd;
  do {
    fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// The DOS error for a directory that cannot be opened.
std::uint16_t DirectoryError(int error) {
  // The general mapping gives 2 for ENOENT, meaning a missing file; a missing directory has to
  // read as 3.
  if (error == ENOENT || error == ENOTDIR) return dos_error::kPathNotFound;
  return DosErrorFromErrno(error);
}

// DOS time and date of a host time, in local time. Times before 1980 read
// as 1 January 1980 00:00:00, times after 2107 as its last second.
void DosTimeAndDate(time_t when, std::uint16_t& time, std::uint16_t& date) {
  std::tm local{};
  if (localtime_r(&when, &local) == nullptr || local.tm_year < 80) {
    time = 0;
    date = (1 << 5) | 1;
    return;
  }
  if (local.tm_year > 207) {
    time = (23 << 11) | (59 << 5) | 29;
    date = (127 << 9) | (12 << 5) | 31;
    return;
  }
  // Hours, minutes and 2-second units: 13:45:58 packs as 13, 45 and 29. The cap at 59 keeps a leap
  // second, 60, from reading as 30 units.
  time =
      static_cast<std::uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) |
                                 (std::min(local.tm_sec, 59) / 2));
  date = static_cast<std::uint16_t>(((local.tm_year - 80) << 9) |
                                    ((local.tm_mon + 1) << 5) | local.tm_mday);
}

}  // namespace

PosixFinder::~PosixFinder() {
  for (const Search& search : searches_) close(search.directory_fd);
}

DosReply PosixFinder::FindFirst(std::string_view pattern,
                                std::uint16_t attributes, std::uint8_t* block) {
  // Starting a search abandons the one this block held.
  Drop(find_data::Get(block + kIdOffset, 4));
  // Done before anything below can fail, so that after an error a find-next on this block sees
  // number 0 and gives 18.
  std::memset(block + find_data::kReservedOffset, 0, find_data::kReservedSize);

  const std::size_t mask_start = LastComponentStart(pattern);
  const std::string_view mask = pattern.substr(mask_start);
  if (const std::uint16_t error =
          ExactHostPath(pattern.substr(0, mask_start), path_)) {
    return DosFail(error);
  }
  int fd = OpenDirectory(path_.c_str());
  // The spelling as given is tried first; only when that fails are directories scanned for names
  // in another case, which rewrites path_ for the second open.
  if (fd < 0 && (errno == ENOENT || errno == ENOTDIR)) {
    const std::uint16_t error = ResolveIgnoringCase(path_);
    // The resolver gives 2 when just the last component is missing, but here that component is a
    // directory too, so the caller gets 3.
    if (error == dos_error::kFileNotFound) {
      return DosFail(dos_error::kPathNotFound);
    }
    if (error != 0) return DosFail(error);
    fd = OpenDirectory(path_.c_str());
  }
  if (fd < 0) return DosFail(DirectoryError(errno));

  Search search;
  search.id = next_id_++;
  if (next_id_ == 0) next_id_ = 1;
  search.directory_fd = fd;
  search.dos_directory.assign(pattern.substr(0, mask_start));
  search.with_directories = (attributes & attribute::kDirectory) != 0;
  // Until the search is in searches_ nothing else owns fd, so each failure from here on closes it
  // by hand.
  if (const std::uint16_t error = ListDirectory(mask, search)) {
    close(fd);
    return DosFail(error);
  }
  if (!WriteMatch(search, 0, block)) {
    close(fd);
    std::memset(block + find_data::kReservedOffset, 0,
                find_data::kReservedSize);
    return DosFail(dos_error::kFileNotFound);
  }
  // Room is made only after the new search has succeeded, so one that fails never costs another
  // block its search.
  if (searches_.size() == kMaxSearches) {
    close(searches_.front().directory_fd);
    searches_.erase(searches_.begin());
  }
  searches_.push_back(std::move(search));
  return DosOk();
}

int PosixFinder::DirectoryOfSearch(std::string_view dos_directory) const {
  for (auto it = searches_.rbegin(); it != searches_.rend(); ++it) {
    if (it->dos_directory == dos_directory) return it->directory_fd;
  }
  return -1;
}

DosReply PosixFinder::FindNext(std::uint8_t* block) {
  const std::uint32_t id = find_data::Get(block + kIdOffset, 4);
  const std::uint32_t cursor = find_data::Get(block + kCursorOffset, 4);
  Search* search = FindSearch(id);
  if (search == nullptr) return DosFail(dos_error::kNoMoreFiles);
  // The block keeps the old number after the end, but that number is no longer found, so later
  // calls give 18 too.
  if (!WriteMatch(*search, cursor, block)) {
    Drop(id);
    return DosFail(dos_error::kNoMoreFiles);
  }
  return DosOk();
}

std::uint16_t PosixFinder::ListDirectory(std::string_view mask,
                                         Search& search) {
  // closedir closes the descriptor given to fdopendir, so the listing gets a duplicate and the
  // search keeps its own for later fstatat calls.
  const int listing_fd = fcntl(search.directory_fd, F_DUPFD_CLOEXEC, 0);
  if (listing_fd < 0) return DosErrorFromErrno(errno);
  DIR* dir = fdopendir(listing_fd);
  if (dir == nullptr) {
    const int error = errno;
    close(listing_fd);
    return DosErrorFromErrno(error);
  }
  const DosPattern pattern(mask);
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name(entry->d_name);
    if (!IsValidDosName(name) || !pattern.Matches(name)) continue;
    bool wanted;
    // The entry type saves a stat in plain cases. Links, and entries without a known type, need
    // fstatat, which follows links, so a dangling one is left out.
    switch (entry->d_type) {
      case DT_REG:
        wanted = true;
        break;
      case DT_DIR:
        wanted = search.with_directories;
        break;
      case DT_LNK:
      case DT_UNKNOWN: {
        struct stat st {};
        wanted = fstatat(search.directory_fd, entry->d_name, &st, 0) == 0 &&
                 (S_ISREG(st.st_mode) ||
                  (S_ISDIR(st.st_mode) && search.with_directories));
        break;
      }
      default:
        wanted = false;
        break;
    }
    if (!wanted) continue;
    // The new element starts zeroed, so the copy is NUL-terminated as long as the name check above
    // holds names to 12 bytes.
    Name& stored = search.names.emplace_back();
    std::memcpy(stored.data(), name.data(), name.size());
  }
  closedir(dir);
  std::sort(search.names.begin(), search.names.end(),
            [](const Name& a, const Name& b) {
              return std::memcmp(a.data(), b.data(), a.size()) < 0;
            });
  return 0;
}

bool PosixFinder::WriteMatch(const Search& search, std::uint32_t cursor,
                             std::uint8_t* block) {
  while (cursor < search.names.size()) {
    // The cursor moves past the name before it is checked, so the stored value points after the
    // match: with names 0 to 2 and name 1 deleted, a step from 1 returns name 2 and stores 3.
    const Name& name = search.names[cursor++];
    struct stat st {};
    if (fstatat(search.directory_fd, name.data(), &st, 0) != 0) continue;
    std::uint8_t attribute;
    std::uint32_t size = 0;
    if (S_ISREG(st.st_mode)) {
      attribute = (st.st_mode & S_IWUSR) != 0 ? attribute::kArchive
                                              : attribute::kReadOnly;
      size = static_cast<std::uintmax_t>(st.st_size) > kLargestSize
                 ? kLargestSize
                 : static_cast<std::uint32_t>(st.st_size);
    } else if (S_ISDIR(st.st_mode) && search.with_directories) {
      attribute = attribute::kDirectory;
    } else {
      continue;
    }
    std::uint16_t time;
    std::uint16_t date;
    DosTimeAndDate(st.st_mtime, time, date);

    std::memset(block, 0, find_data::kBlockSize);
    find_data::Put(block + kIdOffset, search.id, 4);
    find_data::Put(block + kCursorOffset, cursor, 4);
    block[find_data::kAttributeOffset] = attribute;
    find_data::Put(block + find_data::kTimeOffset, time, 2);
    find_data::Put(block + find_data::kDateOffset, date, 2);
    find_data::Put(block + find_data::kSizeOffset, size, 4);
    std::memcpy(block + find_data::kNameOffset, name.data(),
                find_data::kNameSize);
    return true;
  }
  return false;
}

PosixFinder::Search* PosixFinder::FindSearch(std::uint32_t id) {
  if (id == 0) return nullptr;
  for (Search& search : searches_) {
    if (search.id == id) return &search;
  }
  return nullptr;
}

void PosixFinder::Drop(std::uint32_t id) {
  if (id == 0) return;
  for (auto it = searches_.begin(); it != searches_.end(); ++it) {
    if (it->id == id) {
      close(it->directory_fd);
      searches_.erase(it);
      return;
    }
  }
}

}  // namespace namemend
