#include "host/posix/posix_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "host/posix/cpu_allowance.h"
#include "host/posix/posix_errors.h"
#include "host/posix/posix_path_resolver.h"

namespace namemend {
namespace {

// Locks that belong to the open file, not to the process, where the system
// has them: another handle, or another thread, is kept out as another
// process is, and closing some other descriptor of the file drops nothing.
#ifdef F_OFD_SETLK
constexpr int kSetLockCommand = F_OFD_SETLK;
constexpr int kGetLockCommand = F_OFD_GETLK;
#else
constexpr int kSetLockCommand = F_SETLK;
constexpr int kGetLockCommand = F_GETLK;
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

// The kind, the owner's write bit, the size and the identity of an entry:
// what an open needs to know.
EntryFacts KindOf(const struct stat& st) {
  EntryFacts facts;
  if (S_ISREG(st.st_mode)) {
    facts.kind = EntryKind::RegularFile;
  } else if (S_ISDIR(st.st_mode)) {
    facts.kind = EntryKind::Directory;
  } else {
    facts.kind = EntryKind::Other;
  }
  facts.readOnly = (st.st_mode & S_IWUSR) == 0;
  facts.size = static_cast<std::uint64_t>(st.st_size);
  facts.identity = FileIdentity{static_cast<std::uint64_t>(st.st_dev),
                                static_cast<std::uint64_t>(st.st_ino)};
  facts.links = static_cast<std::uint32_t>(st.st_nlink);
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

SystemOpen Refused(std::uint16_t error) {
  SystemOpen refused;
  refused.error = error;
  return refused;
}

SystemOpen Failed(int error) {
  SystemOpen failed = Refused(DosErrorFromErrno(error));
  failed.systemError = static_cast<std::uint32_t>(error);
  return failed;
}

// A reply for a call that failed with the errno value error.
SystemReply FailedReply(int error) {
  return SystemReply{DosErrorFromErrno(error), 0,
                     static_cast<std::uint32_t>(error)};
}

int DescriptorOf(SystemHandle handle) { return static_cast<int>(handle); }

int OpenFlagsOf(SystemAccess access) {
  switch (access) {
    case SystemAccess::Write:
      return O_WRONLY;
    case SystemAccess::ReadWrite:
      return O_RDWR;
    case SystemAccess::Read:
      break;
  }
  return O_RDONLY;
}

// The facts of the entry that fd refers to, its time of birth in its
// identity where the system keeps one (an inode number alone can come back
// for a file made after another was removed). False, with errno, when it
// cannot be looked at.
bool ReadFacts(int fd, EntryFacts& facts) {
#ifdef STATX_BTIME
  struct statx seen {};
  // Only what KindOf reads (the device comes always): a file system that
  // must ask for the rest is spared that.
  constexpr unsigned kAskedFor = STATX_TYPE | STATX_MODE | STATX_NLINK |
                                 STATX_INO | STATX_SIZE | STATX_BTIME;
  if (statx(fd, "", AT_EMPTY_PATH, kAskedFor, &seen) == 0) {
    struct stat st {};
    st.st_mode = seen.stx_mode;
    st.st_size = static_cast<off_t>(seen.stx_size);
    st.st_dev = makedev(seen.stx_dev_major, seen.stx_dev_minor);
    st.st_ino = seen.stx_ino;
    st.st_nlink = seen.stx_nlink;
    facts = KindOf(st);
    if ((seen.stx_mask & STATX_BTIME) != 0) {
      facts.identity.made =
          static_cast<std::uint64_t>(seen.stx_btime.tv_sec) * 1000000000u +
          seen.stx_btime.tv_nsec;
    }
    return true;
  }
  if (errno != ENOSYS) return false;
#endif
  struct stat st {};
  if (fstat(fd, &st) != 0) return false;
  facts = KindOf(st);
  return true;
}

// True when fd is the file that was looked at; closes it, with errno
// EACCES, when it is not.
bool StillSeen(int fd, const FileIdentity& seen) {
  struct stat again {};
  if (fstat(fd, &again) == 0 &&
      static_cast<std::uint64_t>(again.st_dev) == seen.volume &&
      static_cast<std::uint64_t>(again.st_ino) == seen.file) {
    return true;
  }
  close(fd);
  errno = EACCES;  // the entry changed between the look and the open
  return false;
}

// Opens name again where the system cannot reopen a reference: by its
// name, never blocking and, for writing, never through a link, and kept
// only while it is the file that was looked at. A device swapped in for a
// regular file between the look and this open would be opened (and closed
// at once); only a system without O_PATH, or without /proc where the
// process may not open files by their handles, comes here.
int ReopenByName(int directory, const char* name, SystemAccess access,
                 const FileIdentity& seen) {
  int flags = OpenFlagsOf(access) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  if (access != SystemAccess::Read) flags |= O_NOFOLLOW;
  const int fd = RetryingCall([&] { return openat(directory, name, flags); });
  if (fd < 0 || !StillSeen(fd, seen)) return -1;
  return fd;
}

#ifdef MAX_HANDLE_SZ
// The file system's own handle of a file, with room for the largest.
struct FileHandleOf {
  alignas(file_handle) unsigned char storage[sizeof(file_handle) +
                                             MAX_HANDLE_SZ] = {};
  int mount = -1;  // the mount it was taken on
  file_handle* get() { return reinterpret_cast<file_handle*>(storage); }
  // Takes the handle of what fd refers to; false with errno otherwise.
  bool ReadFrom(int fd) {
    get()->handle_bytes = MAX_HANDLE_SZ;
    return name_to_handle_at(fd, "", get(), &mount, AT_EMPTY_PATH) == 0;
  }
};
#endif

// Opens the file that reference refers to again through the file system's
// own handle of it, so that nothing swapped in under its name meanwhile
// can be what is opened. The handle is opened on the mount of name's
// directory, and only when the file lies on that very mount. -1 with
// errno where the file system gives no handle, the file lies on another
// mount (EXDEV), or the process may not open by handles (that takes the
// capability to read and search every directory, which the superuser has).
int ReopenByHandle([[maybe_unused]] int directory,
                   [[maybe_unused]] const char* name,
                   [[maybe_unused]] int reference,
                   [[maybe_unused]] SystemAccess access,
                   [[maybe_unused]] const FileIdentity& seen) {
#ifdef MAX_HANDLE_SZ
  FileHandleOf file;
  if (!file.ReadFrom(reference)) return -1;
  // The directory the name is looked up in: a directory is opened as one
  // and never reaches a device.
  const char* slash = std::strrchr(name, '/');
  int parent = directory;
  if (slash != nullptr || directory == AT_FDCWD) {
    const std::string where = slash == nullptr ? std::string(".")
                              : slash == name  ? std::string("/")
                                               : std::string(name, slash);
    parent = RetryingCall([&] {
      return openat(directory, where.c_str(),
                    O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    });
    if (parent < 0) return -1;
  }
  FileHandleOf mount;
  int fd = -1;
  if (!mount.ReadFrom(parent)) {
  } else if (mount.mount != file.mount) {
    errno = EXDEV;
  } else {
    fd = RetryingCall([&] {
      return open_by_handle_at(parent, file.get(),
                               OpenFlagsOf(access) | O_NOCTTY | O_CLOEXEC);
    });
  }
  const int error = errno;
  if (parent != directory) close(parent);
  errno = error;
  if (fd >= 0 && !StillSeen(fd, seen)) return -1;
  return fd;
#else
  errno = ENOSYS;
  return -1;
#endif
}

// True when an entry with these facts is opened for the access: a regular
// file, and for writing one that does not refuse it.
bool Opens(const EntryFacts& facts, SystemAccess access) {
  return facts.kind == EntryKind::RegularFile &&
         (access == SystemAccess::Read || !facts.readOnly);
}

// A descriptor's number in decimal, as its name in /proc (one per open: no
// formatting by the C library).
class DescriptorName {
 public:
  explicit DescriptorName(int fd) {
    char* at = digits_ + sizeof(digits_) - 1;
    *at = '\0';
    auto value = static_cast<unsigned>(fd);
    do {
      *--at = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    start_ = at;
  }
  const char* c_str() const { return start_; }

 private:
  char digits_[12] = {};
  const char* start_;
};

// The calling thread's own descriptors in /proc (its table is its own
// after PrepareWorker), opened once per thread and closed when the thread
// ends; -1, with errno, where there are none. It is kept under a key of the
// thread library, not in a thread_local object with a destructor: such a
// destructor takes memory to register in each thread, and where there is
// none the C library ends the process. A key's value takes none. A child
// made by fork gets a directory of its own again: the one it inherits
// would be its parent's.
//
// A key's value is the descriptor + 2; 0, where every value starts, is
// "not opened yet", and 1 "there is none" (no /proc).
constexpr std::intptr_t kNoDescriptors = 1;

// A key's value for the number kept: a number, never a pointer to follow.
void* ValueOf(std::intptr_t kept) {
  return reinterpret_cast<void*>(kept);  // NOLINT(performance-no-int-to-ptr)
}

void CloseDescriptorsOf(void* value) {
  const auto kept = reinterpret_cast<std::intptr_t>(value);
  if (kept > kNoDescriptors) close(static_cast<int>(kept - 2));
}

struct DescriptorsKey {
  pthread_key_t key{};
  bool made = false;
};

const DescriptorsKey& TheDescriptorsKey();

void ForgetAfterFork() {
  const DescriptorsKey& kept = TheDescriptorsKey();
  CloseDescriptorsOf(pthread_getspecific(kept.key));
  pthread_setspecific(kept.key, nullptr);
}

const DescriptorsKey& TheDescriptorsKey() {
  static const DescriptorsKey kept = [] {
    DescriptorsKey made;
    made.made = pthread_key_create(&made.key, CloseDescriptorsOf) == 0;
    if (made.made) pthread_atfork(nullptr, nullptr, ForgetAfterFork);
    return made;
  }();
  return kept;
}

int ThreadDescriptorDirectory() {
  const DescriptorsKey& kept = TheDescriptorsKey();
  if (!kept.made) return -1;
  const auto value =
      reinterpret_cast<std::intptr_t>(pthread_getspecific(kept.key));
  if (value == kNoDescriptors) return -1;
  if (value > kNoDescriptors) return static_cast<int>(value - 2);
  const int fd = RetryingCall([] {
    return open("/proc/thread-self/fd", O_PATH | O_DIRECTORY | O_CLOEXEC);
  });
  if (fd < 0) {
    // Only a missing /proc is kept: a want of descriptors or memory may
    // pass, and the next open asks again.
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) {
      pthread_setspecific(kept.key, ValueOf(kNoDescriptors));
    }
    errno = error;
    return -1;
  }
  if (pthread_setspecific(kept.key,
                          ValueOf(static_cast<std::intptr_t>(fd) + 2)) != 0) {
    close(fd);  // no room to keep it
    errno = ENOMEM;
    return -1;
  }
  return fd;
}

// Opens name relative to directory without ever opening what is no
// regular file. The entry is first taken as a bare reference, which
// reaches no device driver and no FIFO (a link in the last component is
// followed only for reading), and looked at; only a regular file is then
// opened, through that reference, so that an entry swapped in between
// cannot be what is opened.
SystemOpen OpenLooked(int directory, const char* name, SystemAccess access) {
  const bool writing = access != SystemAccess::Read;
  SystemOpen opened;
#ifdef O_PATH
  const int reference = RetryingCall([&] {
    return openat(directory, name,
                  O_PATH | O_CLOEXEC | (writing ? O_NOFOLLOW : 0));
  });
  if (reference < 0) return Failed(errno);
  if (!ReadFacts(reference, opened.facts)) {
    const int error = errno;
    close(reference);
    return Failed(error);
  }
  if (!Opens(opened.facts, access)) {
    close(reference);
    return opened;
  }
  int fd = -1;
  errno = ENOENT;
  if (const int descriptors = ThreadDescriptorDirectory(); descriptors >= 0) {
    const DescriptorName number(reference);
    fd = RetryingCall([&] {
      return openat(descriptors, number.c_str(),
                    OpenFlagsOf(access) | O_NOCTTY | O_CLOEXEC);
    });
  }
  if (fd < 0 && errno == ENOENT) {  // no /proc
    fd = ReopenByHandle(directory, name, reference, access,
                        opened.facts.identity);
    if (fd < 0 && (errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS ||
                   errno == EINVAL || errno == EXDEV)) {
      fd = ReopenByName(directory, name, access, opened.facts.identity);
    }
  }
  const int error = errno;
  close(reference);
#else
  struct stat seen {};
  if (fstatat(directory, name, &seen, writing ? AT_SYMLINK_NOFOLLOW : 0) != 0) {
    return Failed(errno);
  }
  opened.facts = KindOf(seen);
  if (!Opens(opened.facts, access)) return opened;
  const int fd = ReopenByName(directory, name, access, opened.facts.identity);
  const int error = errno;
#endif
  if (fd < 0) return Failed(error);
  opened.handle = fd;
  return opened;
}

// Keeps fd, a file just made, with what fstat tells of it.
SystemOpen Made(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    const int error = errno;
    close(fd);
    return Failed(error);
  }
  SystemOpen made;
  made.facts = KindOf(st);
  made.handle = fd;
  made.created = true;
  return made;
}

// Closes the descriptors first to last of the calling thread's table,
// where the system can close a range in one call.
[[maybe_unused]] void CloseRange([[maybe_unused]] unsigned first,
                                 [[maybe_unused]] unsigned last) {
#ifdef SYS_close_range
  syscall(SYS_close_range, first, last, 0U);
#endif
}

}  // namespace

SystemOpen PosixSystem::OpenFile(const DosPath& path, SystemAccess access,
                                 std::uint8_t /*sharing*/) {
  std::string host_path;
  if (const std::uint16_t error = HostPathOf(path, host_path)) {
    return Refused(error);
  }
  SystemOpen opened = OpenLooked(AT_FDCWD, host_path.c_str(), access);
  if (!NamesNothing(opened)) return opened;
  if (const std::uint16_t error = ResolveIgnoringCase(host_path)) {
    return Refused(error);
  }
  return OpenLooked(AT_FDCWD, host_path.c_str(), access);
}

SystemOpen PosixSystem::OpenFileIn(SystemHandle directory,
                                   std::string_view name, SystemAccess access,
                                   std::uint8_t /*sharing*/) {
  // The name, NUL-ended, where a call can take it: on the stack when it is
  // the short name of a listed file, as it nearly always is.
  char short_leaf[64];
  std::string long_leaf;
  const char* leaf = short_leaf;
  if (name.size() < sizeof(short_leaf)) {
    name.copy(short_leaf, name.size());
    short_leaf[name.size()] = '\0';
  } else {
    long_leaf.assign(name);
    leaf = long_leaf.c_str();
  }
  const int fd = DescriptorOf(directory);
  SystemOpen opened = OpenLooked(fd, leaf, access);
  if (opened.error != dos_error::kFileNotFound) return opened;
  std::string twin(name);
  if (FindIgnoringCaseIn(fd, twin) != 0) return opened;
  return OpenLooked(fd, twin.c_str(), access);
}

SystemOpen PosixSystem::CreateFile(const DosPath& path,
                                   const CreateOptions& options) {
  std::string host_path;
  if (const std::uint16_t error = HostPathOf(path, host_path)) {
    return Refused(error);
  }
  // An existing file, spelled exactly or found ignoring case, is opened as
  // it is (or, when only a new one will do, left alone); otherwise the file
  // is made with the name as written.
  if (!options.onlyNew) {
    SystemOpen opened =
        OpenLooked(AT_FDCWD, host_path.c_str(), SystemAccess::ReadWrite);
    if (!NamesNothing(opened)) return opened;
  }
  const std::uint16_t error = ResolveIgnoringCase(host_path);
  if (error == 0) {
    if (options.onlyNew) return Refused(dos_error::kFileExists);
    return OpenLooked(AT_FDCWD, host_path.c_str(), SystemAccess::ReadWrite);
  }
  if (error != dos_error::kFileNotFound) return Refused(error);
  const mode_t writable = options.readOnly ? 0444 : 0666;
  const mode_t mode = options.ownerOnly ? (writable & 0600) : writable;
  const int fd = RetryingCall([&] {
    return open(host_path.c_str(),
                O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                mode);
  });
  if (fd >= 0) return Made(fd);
  if (errno != EEXIST) return Failed(errno);
  // Made by someone else since the lookup.
  if (options.onlyNew) return Refused(dos_error::kFileExists);
  return OpenLooked(AT_FDCWD, host_path.c_str(), SystemAccess::ReadWrite);
}

void PosixSystem::CloseFile(SystemHandle file) { close(DescriptorOf(file)); }

SystemReply PosixSystem::ReadAt(SystemHandle file, void* buffer,
                                std::uint32_t count, std::uint64_t offset) {
  const ssize_t n = RetryingCall([&] {
    return pread(DescriptorOf(file), buffer, count, static_cast<off_t>(offset));
  });
  if (n < 0) return FailedReply(errno);
  return SystemReply{0, static_cast<std::uint64_t>(n)};
}

namespace {

// What a write call that gave n (or -1 with errno) took.
SystemReply Took(ssize_t n) {
  if (n < 0) return FailedReply(errno);
  return SystemReply{0, static_cast<std::uint64_t>(n)};
}

}  // namespace

SystemReply PosixSystem::WriteAt(SystemHandle file, const void* buffer,
                                 std::uint32_t count, std::uint64_t offset) {
  const char* bytes = static_cast<const char*>(buffer);
  return WriteAll(count, [&](std::uint32_t done) {
    return Took(RetryingCall([&] {
      return pwrite(DescriptorOf(file), bytes + done, count - done,
                    static_cast<off_t>(offset + done));
    }));
  });
}

SystemReply PosixSystem::FileLength(SystemHandle file) {
  struct stat st {};
  if (fstat(DescriptorOf(file), &st) != 0) return FailedReply(errno);
  return SystemReply{0, static_cast<std::uint64_t>(st.st_size)};
}

SystemReply PosixSystem::FlushFile(SystemHandle file) {
  if (RetryingCall([&] { return fsync(DescriptorOf(file)); }) != 0) {
    return FailedReply(errno);
  }
  return SystemReply{};
}

namespace {

// Flushes the directory that holds the host path's last name.
SystemReply FlushDirectoryOf(const std::string& host_path) {
  const std::size_t slash = host_path.rfind('/');
  const std::string directory = slash == std::string::npos ? "."
                                : slash == 0               ? "/"
                                             : host_path.substr(0, slash);
  const int fd = RetryingCall([&] {
    return open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  });
  if (fd < 0) return FailedReply(errno);
  const int flushed = RetryingCall([&] { return fsync(fd); });
  const int error = errno;
  close(fd);
  // A directory that cannot be flushed by itself (EINVAL) is flushed with
  // its file system's writes.
  if (flushed != 0 && error != EINVAL) return FailedReply(error);
  return SystemReply{};
}

// Gives from the name to without replacing an entry: as a second link that
// the first then leaves, or where the file system keeps no links, by a
// rename that refuses to replace.
int RenameWithoutReplacing(const char* from, const char* to) {
  if (link(from, to) == 0) {
    // The file has its name now, whole: a first name that stays behind
    // takes nothing from that.
    unlink(from);
    return 0;
  }
#ifdef RENAME_NOREPLACE
  if (errno == EPERM || errno == EOPNOTSUPP || errno == EXDEV) {
    return renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
  }
#endif
  return -1;
}

}  // namespace

SystemReply PosixSystem::RenameFile(const DosPath& from, const DosPath& to,
                                    bool replace) {
  std::string source;
  std::string target;
  if (const std::uint16_t error = HostPathOf(from, source)) {
    return SystemReply{error, 0};
  }
  if (const std::uint16_t error = HostPathOf(to, target)) {
    return SystemReply{error, 0};
  }
  if (!replace) {
    if (RenameWithoutReplacing(source.c_str(), target.c_str()) != 0) {
      if (errno == EEXIST) {
        return SystemReply{dos_error::kFileExists, 0,
                           static_cast<std::uint32_t>(EEXIST)};
      }
      return FailedReply(errno);
    }
  } else {
    struct stat st {};
    if (lstat(target.c_str(), &st) == 0) {
      if (!S_ISREG(st.st_mode)) return SystemReply{dos_error::kAccessDenied, 0};
      // The file that takes the name keeps the replaced one's permissions
      // and, where it may, its owner.
      if (chmod(source.c_str(), st.st_mode & 07777) != 0) {
        return FailedReply(errno);
      }
      [[maybe_unused]] const int owned =
          lchown(source.c_str(), st.st_uid, st.st_gid);
    }
    if (rename(source.c_str(), target.c_str()) != 0) return FailedReply(errno);
  }
  return FlushDirectoryOf(target);
}

SystemReply PosixSystem::RemoveFile(const DosPath& path) {
  std::string host_path;
  if (const std::uint16_t error = HostPathOf(path, host_path)) {
    return SystemReply{error, 0};
  }
  if (unlink(host_path.c_str()) != 0) return FailedReply(errno);
  return SystemReply{};
}

namespace {

// The errno value a DOS code stands for, for words where the system's own
// code was not kept.
int ErrnoOfDosError(std::uint16_t dos_error) {
  switch (dos_error) {
    case dos_error::kFileNotFound:
    case dos_error::kPathNotFound:
    case dos_error::kNoMoreFiles:
      return ENOENT;
    case dos_error::kTooManyOpenFiles:
      return EMFILE;
    case dos_error::kInvalidHandle:
      return EBADF;
    case dos_error::kNotEnoughMemory:
      return ENOMEM;
    case dos_error::kInvalidAccess:
      return EINVAL;
    case dos_error::kSharingViolation:
      return EBUSY;
    case dos_error::kLockViolation:
      return EAGAIN;
    case dos_error::kFileExists:
      return EEXIST;
    default:
      return EACCES;
  }
}

// strerror_r comes in two forms: the one that gives its text, and the one
// that gives 0 and fills the buffer.
[[maybe_unused]] const char* TextOf(const char* given, const char* /*buffer*/) {
  return given;
}
[[maybe_unused]] const char* TextOf(int result, const char* buffer) {
  return result == 0 ? buffer : "Unknown error";
}

}  // namespace

std::string PosixSystem::ErrorText(std::uint16_t dos_error,
                                   std::uint32_t system_error) {
  const int error = system_error != 0 ? static_cast<int>(system_error)
                                      : ErrnoOfDosError(dos_error);
  char buffer[256] = {};
  return TextOf(strerror_r(error, buffer, sizeof(buffer)), buffer);
}

std::uint16_t PosixSystem::SetFileLength(SystemHandle file,
                                         std::uint64_t length) {
  const int result = RetryingCall([&] {
    return ftruncate(DescriptorOf(file), static_cast<off_t>(length));
  });
  return result == 0 ? 0 : DosErrorFromErrno(errno);
}

namespace {

struct flock RegionOf(short type, std::uint64_t offset, std::uint64_t length) {
  struct flock region {};
  region.l_type = type;
  region.l_whence = SEEK_SET;
  region.l_start = static_cast<off_t>(offset);
  region.l_len = static_cast<off_t>(length);
  return region;
}

}  // namespace

std::uint16_t PosixSystem::LockRegion(SystemHandle file, bool lock,
                                      bool exclusive, std::uint64_t offset,
                                      std::uint64_t length) {
  // A handle open for reading only takes a read lock, which still keeps
  // every writer's lock out.
  struct flock region = RegionOf(static_cast<short>(!lock       ? F_UNLCK
                                                    : exclusive ? F_WRLCK
                                                                : F_RDLCK),
                                 offset, length);
  if (fcntl(DescriptorOf(file), kSetLockCommand, &region) == 0) return 0;
  if (errno == EAGAIN || errno == EACCES) return dos_error::kLockViolation;
  return DosErrorFromErrno(errno);
}

std::uint16_t PosixSystem::TestLock(SystemHandle file, bool exclusive,
                                    std::uint64_t offset,
                                    std::uint64_t length) {
  struct flock region = RegionOf(
      static_cast<short>(exclusive ? F_WRLCK : F_RDLCK), offset, length);
  if (fcntl(DescriptorOf(file), kGetLockCommand, &region) != 0) {
    return DosErrorFromErrno(errno);
  }
  return region.l_type == F_UNLCK ? 0 : dos_error::kLockViolation;
}

SystemOpen PosixSystem::OpenDirectory(const DosPath& path) {
  std::string host_path;
  if (const std::uint16_t error = HostPathOf(path, host_path)) {
    return Refused(error);
  }
  const auto open_directory = [&] {
    return RetryingCall([&] {
      return open(host_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    });
  };
  int fd = open_directory();
  if (fd < 0 && IsMissing(errno)) {
    const std::uint16_t error = ResolveIgnoringCase(host_path);
    if (error != 0) {
      return Refused(
          error == dos_error::kFileNotFound ? dos_error::kPathNotFound : error);
    }
    fd = open_directory();
  }
  if (fd < 0) {
    return Refused(IsMissing(errno) ? dos_error::kPathNotFound
                                    : DosErrorFromErrno(errno));
  }
  SystemOpen opened;
  opened.handle = fd;
  opened.facts.kind = EntryKind::Directory;
  return opened;
}

std::uint16_t PosixSystem::ListDirectory(
    SystemHandle directory,
    const std::function<void(const ListedEntry&)>& visit) {
  std::uint16_t error = 0;
  DIR* dir = OpenListing(DescriptorOf(directory), error);
  if (dir == nullptr) return error;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    ListedEntry listed;
    listed.name = name;
    EntryFacts facts;
    switch (entry->d_type) {
      case DT_REG:
        listed.kind = EntryKind::RegularFile;
        break;
      case DT_DIR:
        listed.kind = EntryKind::Directory;
        break;
      case DT_LNK:
        listed.kind = EntryKind::Missing;  // what it leads to counts
        listed.link = true;
        break;
      case DT_UNKNOWN: {
        // The file system tells no kinds: one look at the entry itself.
        struct stat st {};
        if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
          continue;  // gone meanwhile
        }
        if (S_ISLNK(st.st_mode)) {
          listed.kind = EntryKind::Missing;
          listed.link = true;
        } else {
          facts = FactsOf(st);
          listed.kind = facts.kind;
          listed.facts = &facts;
        }
        break;
      }
      default:
        listed.kind = EntryKind::Other;
        break;
    }
    visit(listed);
  }
  closedir(dir);
  return 0;
}

EntryFacts PosixSystem::EntryFactsIn(SystemHandle directory,
                                     std::string_view name) {
  const std::string leaf(name);
  struct stat st {};
  if (fstatat(DescriptorOf(directory), leaf.c_str(), &st, 0) != 0) return {};
  return FactsOf(st);
}

void PosixSystem::CloseDirectory(SystemHandle directory) {
  close(DescriptorOf(directory));
}

StreamKind PosixSystem::StandardStreamKind(int stream) {
  struct stat st {};
  if (fstat(stream, &st) != 0) return StreamKind::Closed;
  if (isatty(stream)) return StreamKind::Console;
  if (S_ISCHR(st.st_mode)) return StreamKind::CharacterDevice;
  return StreamKind::FileOrPipe;
}

SystemReply PosixSystem::WriteStream(int stream, const void* buffer,
                                     std::uint32_t count) {
  const char* bytes = static_cast<const char*>(buffer);
  return WriteAll(count, [&](std::uint32_t done) {
    return Took(RetryingCall(
        [&] { return write(stream, bytes + done, count - done); }));
  });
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

unsigned PosixSystem::UsableCpus() { return namemend::UsableCpus(); }

ShownDirectory PosixSystem::ShowDirectory(const DosPath& path) {
  ShownDirectory shown;
  shown.error = HostPathOf(path, shown.path);
  if (shown.error == 0) {
    shown.error = ResolveIgnoringCase(shown.path);
    if (shown.error == dos_error::kFileNotFound) {
      shown.error = dos_error::kPathNotFound;
    }
  }
  if (shown.path.empty() || shown.path.back() != '/') shown.path.push_back('/');
  if (shown.path.front() != '/') {
    // Shown from the root where the current directory can be told; the
    // path is never used to reach anything.
    const std::string current = CurrentDirectory();
    if (!current.empty()) {
      shown.path =
          shown.path == "./" ? current + "/" : current + "/" + shown.path;
    }
  }
  return shown;
}

void PosixSystem::PrepareWorker(std::span<const SystemHandle> kept) {
  // Without it every open and close of every worker takes the one lock of
  // the process's table. Should it fail, the table stays shared: slower,
  // no less right. ThreadSanitizer takes descriptors to be the process's,
  // and would see one number in two tables as one descriptor shared: its
  // builds keep the one table.
#if defined(CLONE_FILES) && !defined(NAMEMEND_THREAD_SANITIZER)
  if (unshare(CLONE_FILES) != 0) return;
  // The copy holds every descriptor of the run's (the map, the files the
  // run's thread has open, its look into /proc); under a low limit they
  // would leave the worker none to open with. All but the standard
  // streams and the kept ones go; where the system cannot close a range,
  // the copies stay, and an open that finds no descriptor free is left to
  // the run's own thread.
  std::vector<int> keep;
  keep.reserve(kept.size());
  for (const SystemHandle handle : kept) keep.push_back(DescriptorOf(handle));
  std::sort(keep.begin(), keep.end());
  unsigned first = 3;
  for (const int fd : keep) {
    if (fd < 0 || static_cast<unsigned>(fd) < first) continue;
    if (static_cast<unsigned>(fd) > first) {
      CloseRange(first, static_cast<unsigned>(fd) - 1);
    }
    first = static_cast<unsigned>(fd) + 1;
  }
  CloseRange(first, UINT_MAX);
#else
  static_cast<void>(kept);
#endif
}

std::string PosixSystem::CurrentDirectory() {
  std::string directory(PATH_MAX, '\0');
  if (getcwd(directory.data(), directory.size()) == nullptr) return "";
  directory.resize(directory.find('\0'));
  // A backslash in a host name would read as a separator.
  if (directory.find('\\') != std::string::npos) return "";
  return directory;
}

}  // namespace namemend
