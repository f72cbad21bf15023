#include "host/posix/posix_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>

#include "host/posix/posix_errors.h"
#include "host/posix/posix_path_resolver.h"

namespace namemend {
namespace {

// Locks that belong to the open file, not to the process, where the system
// has them: another handle, or another thread, is kept out as another
// process is, and closing some other descriptor of the file drops nothing.
#ifdef F_OFD_SETLK
constexpr int kSetLockCommand = F_OFD_SETLK;
#else
constexpr int kSetLockCommand = F_SETLK;
#endif

template <typename Call>
auto RetryingCall(Call call) {
  decltype(call()) result;
  do {
    result = call();
  } while (result < 0 && errno == EINTR);
  return result;
}

bool IsMissing(int error) { return error == ENOENT || error == ENOTDIR; }

// True when an open failed because the exact spelling names nothing, so
// that a lookup without regard to letter case may still find the entry.
bool NamesNothing(const SystemOpen& opened) {
  return opened.error == dos_error::kFileNotFound ||
         opened.error == dos_error::kPathNotFound;
}

// The kind, the owner's write bit and the size of an entry: what an open
// needs to know.
EntryFacts KindOf(const struct stat& st) {
  EntryFacts facts;
  if (S_ISREG(st.st_mode)) {
    facts.kind = EntryKind::kRegularFile;
  } else if (S_ISDIR(st.st_mode)) {
    facts.kind = EntryKind::kDirectory;
  } else {
    facts.kind = EntryKind::kOther;
  }
  facts.read_only = (st.st_mode & S_IWUSR) == 0;
  facts.size = static_cast<std::uint64_t>(st.st_size);
  return facts;
}

// Everything a directory search reports, the modification time in local
// time included.
EntryFacts FactsOf(const struct stat& st) {
  EntryFacts facts = KindOf(st);
  std::tm local{};
  const time_t when = st.st_mtime;
  if (localtime_r(&when, &local) != nullptr) {
    facts.modified = LocalTime{local.tm_year + 1900, local.tm_mon + 1,
                               local.tm_mday, local.tm_hour, local.tm_min,
                               // a leap second reads as the one before
                               local.tm_sec > 59 ? 59 : local.tm_sec};
  } else {
    facts.modified = LocalTime{1970, 1, 1, 0, 0, 0};
  }
  return facts;
}

SystemOpen Failed(int error) {
  SystemOpen opened;
  opened.error = DosErrorFromErrno(error);
  return opened;
}

// Keeps fd, just opened, when it is a regular file; anything else is
// closed again and reported by its kind alone. What fstat saw goes to seen
// when it is given.
SystemOpen Examined(int fd, struct stat* seen = nullptr) {
  struct stat own {};
  struct stat& st = seen != nullptr ? *seen : own;
  if (fstat(fd, &st) != 0) {
    const int error = errno;
    close(fd);
    return Failed(error);
  }
  SystemOpen opened;
  opened.facts = KindOf(st);
  if (opened.facts.kind == EntryKind::kRegularFile) {
    opened.handle = fd;
  } else {
    close(fd);
  }
  return opened;
}

int DescriptorOf(SystemHandle handle) { return static_cast<int>(handle); }

// Opens name for reading, following a link, without ever opening what is
// no regular file: the entry is first opened as a bare reference (which
// reaches no device driver and no FIFO), looked at, and only a regular
// file is then opened through that reference, so that an entry swapped in
// between cannot be what is read.
SystemOpen OpenForReading(int directory, const char* name) {
#ifdef O_PATH
  const int reference =
      RetryingCall([&] { return openat(directory, name, O_PATH | O_CLOEXEC); });
  if (reference < 0) return Failed(errno);
  struct stat seen {};
  SystemOpen opened = Examined(reference, &seen);
  // Failed, or no regular file (the reference is closed again).
  if (opened.handle == -1) return opened;
  char through[40];
  std::snprintf(through, sizeof(through), "/proc/self/fd/%d", reference);
  int fd = RetryingCall(
      [&] { return open(through, O_RDONLY | O_NOCTTY | O_CLOEXEC); });
  if (fd < 0 && errno == ENOENT) {
    // No /proc: the name is opened again, and must still be the same file.
    fd = RetryingCall([&] {
      return openat(directory, name,
                    O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    });
    struct stat again {};
    if (fd >= 0 && (fstat(fd, &again) != 0 || again.st_dev != seen.st_dev ||
                    again.st_ino != seen.st_ino)) {
      close(fd);
      close(reference);
      SystemOpen changed;
      changed.error = dos_error::kAccessDenied;
      return changed;
    }
  }
  const int error = errno;
  close(reference);
  if (fd < 0) return Failed(error);
  opened.handle = fd;
  return opened;
#else
  const int fd = RetryingCall([&] {
    return openat(directory, name,
                  O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  });
  if (fd < 0) return Failed(errno);
  return Examined(fd);
#endif
}

}  // namespace

SystemOpen PosixSystem::OpenAt(int directory, const char* name,
                               SystemAccess access) {
  if (access == SystemAccess::kRead) return OpenForReading(directory, name);
  // O_NONBLOCK: a FIFO never blocks the open. Writing never follows a link
  // in the last component.
  int flags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  switch (access) {
    case SystemAccess::kRead:
      break;
    case SystemAccess::kWrite:
      flags |= O_WRONLY | O_NOFOLLOW;
      break;
    case SystemAccess::kReadWrite:
      flags |= O_RDWR | O_NOFOLLOW;
      break;
  }
  const int fd = RetryingCall([&] { return openat(directory, name, flags); });
  if (fd >= 0) return Examined(fd);
  const int error = errno;
  if (error == ELOOP && (flags & O_NOFOLLOW) != 0) {
    // The last component is a link, which writing never follows.
    struct stat st {};
    if (fstatat(directory, name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(st.st_mode)) {
      SystemOpen refused;
      refused.error = DosErrorFromErrno(EACCES);
      return refused;
    }
  }
  return Failed(error);
}

SystemOpen PosixSystem::OpenFile(const DosPath& path, SystemAccess access,
                                 std::uint8_t /*sharing*/) {
  if (const std::uint16_t error = HostPathOf(path, path_)) {
    SystemOpen refused;
    refused.error = error;
    return refused;
  }
  SystemOpen opened = OpenAt(AT_FDCWD, path_.c_str(), access);
  if (!NamesNothing(opened)) return opened;
  if (const std::uint16_t error = ResolveIgnoringCase(path_)) {
    SystemOpen refused;
    refused.error = error;
    return refused;
  }
  return OpenAt(AT_FDCWD, path_.c_str(), access);
}

SystemOpen PosixSystem::OpenFileIn(SystemHandle directory,
                                   std::string_view name, SystemAccess access,
                                   std::uint8_t /*sharing*/) {
  leaf_.assign(name);
  return OpenAt(DescriptorOf(directory), leaf_.c_str(), access);
}

SystemOpen PosixSystem::CreateFile(const DosPath& path, bool read_only) {
  if (const std::uint16_t error = HostPathOf(path, path_)) {
    SystemOpen refused;
    refused.error = error;
    return refused;
  }
  // An existing file, spelled exactly or found ignoring case, is opened as
  // it is; otherwise the file is made with the name as written.
  SystemOpen opened = OpenAt(AT_FDCWD, path_.c_str(), SystemAccess::kReadWrite);
  if (!NamesNothing(opened)) return opened;
  const std::uint16_t error = ResolveIgnoringCase(path_);
  if (error == 0) {
    return OpenAt(AT_FDCWD, path_.c_str(), SystemAccess::kReadWrite);
  }
  if (error != dos_error::kFileNotFound) {
    SystemOpen refused;
    refused.error = error;
    return refused;
  }
  const mode_t mode = read_only ? 0444 : 0666;
  const int fd = RetryingCall([&] {
    return open(path_.c_str(),
                O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                mode);
  });
  if (fd < 0) {
    if (errno == EEXIST) {
      return OpenAt(AT_FDCWD, path_.c_str(), SystemAccess::kReadWrite);
    }
    return Failed(errno);
  }
  SystemOpen created = Examined(fd);
  created.created = true;
  return created;
}

void PosixSystem::CloseFile(SystemHandle file) { close(DescriptorOf(file)); }

SystemReply PosixSystem::ReadAt(SystemHandle file, void* buffer,
                                std::uint32_t count, std::uint64_t offset) {
  const ssize_t n = RetryingCall([&] {
    return pread(DescriptorOf(file), buffer, count, static_cast<off_t>(offset));
  });
  if (n < 0) return SystemReply{DosErrorFromErrno(errno), 0};
  return SystemReply{0, static_cast<std::uint64_t>(n)};
}

SystemReply PosixSystem::WriteAt(SystemHandle file, const void* buffer,
                                 std::uint32_t count, std::uint64_t offset) {
  const char* bytes = static_cast<const char*>(buffer);
  std::uint32_t done = 0;
  while (done < count) {
    const ssize_t n = RetryingCall([&] {
      return pwrite(DescriptorOf(file), bytes + done, count - done,
                    static_cast<off_t>(offset + done));
    });
    if (n <= 0) {
      if (done > 0) break;
      return SystemReply{n < 0 ? DosErrorFromErrno(errno) : std::uint16_t{0},
                         0};
    }
    done += static_cast<std::uint32_t>(n);
  }
  return SystemReply{0, done};
}

SystemReply PosixSystem::FileLength(SystemHandle file) {
  struct stat st {};
  if (fstat(DescriptorOf(file), &st) != 0) {
    return SystemReply{DosErrorFromErrno(errno), 0};
  }
  return SystemReply{0, static_cast<std::uint64_t>(st.st_size)};
}

std::uint16_t PosixSystem::SetFileLength(SystemHandle file,
                                         std::uint64_t length) {
  const int result = RetryingCall([&] {
    return ftruncate(DescriptorOf(file), static_cast<off_t>(length));
  });
  return result == 0 ? 0 : DosErrorFromErrno(errno);
}

std::uint16_t PosixSystem::LockRegion(SystemHandle file, bool lock,
                                      bool exclusive, std::uint64_t offset,
                                      std::uint64_t length) {
  struct flock region {};
  // A handle open for reading only takes a read lock, which still keeps
  // every writer's lock out.
  region.l_type = static_cast<short>(!lock       ? F_UNLCK
                                     : exclusive ? F_WRLCK
                                                 : F_RDLCK);
  region.l_whence = SEEK_SET;
  region.l_start = static_cast<off_t>(offset);
  region.l_len = static_cast<off_t>(length);
  if (fcntl(DescriptorOf(file), kSetLockCommand, &region) == 0) return 0;
  if (errno == EAGAIN || errno == EACCES) return dos_error::kLockViolation;
  return DosErrorFromErrno(errno);
}

SystemOpen PosixSystem::OpenDirectory(const DosPath& path) {
  SystemOpen opened;
  if (const std::uint16_t error = HostPathOf(path, path_)) {
    opened.error = error;
    return opened;
  }
  const auto open_directory = [&] {
    return RetryingCall([&] {
      return open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    });
  };
  int fd = open_directory();
  if (fd < 0 && IsMissing(errno)) {
    const std::uint16_t error = ResolveIgnoringCase(path_);
    if (error != 0) {
      opened.error =
          error == dos_error::kFileNotFound ? dos_error::kPathNotFound : error;
      return opened;
    }
    fd = open_directory();
  }
  if (fd < 0) {
    opened.error =
        IsMissing(errno) ? dos_error::kPathNotFound : DosErrorFromErrno(errno);
    return opened;
  }
  opened.handle = fd;
  opened.facts.kind = EntryKind::kDirectory;
  return opened;
}

std::uint16_t PosixSystem::ListDirectory(
    SystemHandle directory,
    const std::function<void(const ListedEntry&)>& visit) {
  const int listing_fd = fcntl(DescriptorOf(directory), F_DUPFD_CLOEXEC, 0);
  if (listing_fd < 0) return DosErrorFromErrno(errno);
  DIR* dir = fdopendir(listing_fd);
  if (dir == nullptr) {
    const int error = errno;
    close(listing_fd);
    return DosErrorFromErrno(error);
  }
  rewinddir(dir);
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    ListedEntry listed;
    listed.name = name;
    switch (entry->d_type) {
      case DT_REG:
        listed.kind = EntryKind::kRegularFile;
        break;
      case DT_DIR:
        listed.kind = EntryKind::kDirectory;
        break;
      case DT_LNK:
      case DT_UNKNOWN:
        listed.kind = EntryKind::kMissing;  // only a look tells
        break;
      default:
        listed.kind = EntryKind::kOther;
        break;
    }
    visit(listed);
  }
  closedir(dir);
  return 0;
}

EntryFacts PosixSystem::EntryFactsIn(SystemHandle directory,
                                     std::string_view name) {
  leaf_.assign(name);
  struct stat st {};
  if (fstatat(DescriptorOf(directory), leaf_.c_str(), &st, 0) != 0) return {};
  return FactsOf(st);
}

void PosixSystem::CloseDirectory(SystemHandle directory) {
  close(DescriptorOf(directory));
}

StreamKind PosixSystem::StandardStreamKind(int stream) {
  struct stat st {};
  if (fstat(stream, &st) != 0) return StreamKind::kClosed;
  if (isatty(stream)) return StreamKind::kConsole;
  if (S_ISCHR(st.st_mode)) return StreamKind::kCharacterDevice;
  return StreamKind::kFileOrPipe;
}

SystemReply PosixSystem::WriteStream(int stream, const void* buffer,
                                     std::uint32_t count) {
  const char* bytes = static_cast<const char*>(buffer);
  std::uint32_t done = 0;
  while (done < count) {
    const ssize_t n =
        RetryingCall([&] { return write(stream, bytes + done, count - done); });
    if (n <= 0) {
      if (done > 0) break;
      return SystemReply{n < 0 ? DosErrorFromErrno(errno) : std::uint16_t{0},
                         0};
    }
    done += static_cast<std::uint32_t>(n);
  }
  return SystemReply{0, done};
}

SystemReply PosixSystem::ReadStream(int stream, void* buffer,
                                    std::uint32_t count) {
  const ssize_t n = RetryingCall([&] { return read(stream, buffer, count); });
  if (n < 0) return SystemReply{DosErrorFromErrno(errno), 0};
  return SystemReply{0, static_cast<std::uint64_t>(n)};
}

int PosixSystem::ConsoleWidth() {
  winsize size{};
  if (isatty(STDOUT_FILENO) && ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0) {
    return size.ws_col;
  }
  return 0;
}

std::size_t PosixSystem::PathLimit() { return PATH_MAX - 1; }

}  // namespace namemend
