// The Host on a POSIX system: DOS names resolved on the host file system,
// DOS handles over file descriptors, the console on standard output.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "host/posix/posix_errors.h"
#include "host/posix/posix_find.h"
#include "host/posix/posix_path_resolver.h"
#include "host/system_host.h"

namespace namemend {
namespace {

// The largest handle a DOS handle word can carry.
constexpr int kLargestHandle = 0xFFFF;
// Handles 0 to 2 are the standard handles every program starts with.
constexpr std::uint16_t kStandardHandles = 3;

// Locks that belong to the open file, not to the process, where the system
// has them: another handle, or another thread, is kept out as another
// process is, and closing some other descriptor of the file drops nothing.
#ifdef F_OFD_SETLK
constexpr int kSetLockCommand = F_OFD_SETLK;
#else
constexpr int kSetLockCommand = F_SETLK;
#endif

int OpenRetrying(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = open(path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

bool IsMissing(int error) { return error == ENOENT || error == ENOTDIR; }

class PosixHost : public Host {
 public:
  explicit PosixHost(std::vector<std::string> arguments)
      : arguments_(std::move(arguments)),
        transfer_area_(own_transfer_area_.data()) {}

  DosVersion GetVersion() override { return DosVersion{5, 0}; }
  bool GetBreakFlag() override { return break_flag_; }
  void SetBreakFlag(bool on) override { break_flag_ = on; }

  DosReply GetDeviceInfo(std::uint16_t handle) override {
    if (!IsOpen(handle)) return DosFail(dos_error::kInvalidHandle);
    struct stat st {};
    if (fstat(handle, &st) != 0) return DosFail(DosErrorFromErrno(errno));
    if (isatty(handle)) {
      return DosOk(device_info::kCharacterDevice | device_info::kConsoleOutput);
    }
    if (S_ISCHR(st.st_mode)) return DosOk(device_info::kCharacterDevice);
    return DosOk(0);
  }

  void DirectConsoleOutput(std::uint8_t byte) override {
    WriteAll(STDOUT_FILENO, &byte, 1);
  }

  DosReply Open(const char* name, std::uint8_t mode) override {
    static constexpr std::array<int, 3> kAccessFlags = {O_RDONLY, O_WRONLY,
                                                        O_RDWR};
    const unsigned access = mode & 3u;
    if (access == 3) return DosFail(dos_error::kInvalidAccess);
    if (const std::uint16_t error = HostPathOf(name)) return DosFail(error);
    const int flags = kAccessFlags[access] | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = OpenInSearchedDirectory(name, flags);
    if (fd < 0 && IsMissing(errno)) fd = OpenRetrying(path_.c_str(), flags);
    if (fd < 0 && IsMissing(errno)) {
      if (const std::uint16_t error = ResolveIgnoringCase(path_)) {
        return DosFail(error);
      }
      fd = OpenRetrying(path_.c_str(), flags);
    }
    if (fd < 0) return DosFail(DosErrorFromErrno(errno));
    return AdoptOpened(fd, /*writing=*/access != 0);
  }

  DosReply Create(const char* name, std::uint16_t attribute) override {
    if (const std::uint16_t error = HostPathOf(name)) return DosFail(error);
    const int flags = O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    // An existing file, spelled exactly or found ignoring case, is emptied;
    // otherwise the file is made with the name as written.
    int fd = OpenRetrying(path_.c_str(), flags);
    if (fd < 0 && IsMissing(errno)) {
      const std::uint16_t error = ResolveIgnoringCase(path_);
      if (error == dos_error::kFileNotFound) {
        const mode_t mode =
            (attribute & attribute::kReadOnly) != 0 ? 0444 : 0666;
        fd = OpenRetrying(path_.c_str(), flags | O_CREAT | O_EXCL, mode);
        if (fd >= 0) return AdoptCreated(fd);
        if (errno != EEXIST) return DosFail(DosErrorFromErrno(errno));
      } else if (error != 0) {
        return DosFail(error);
      }
      fd = OpenRetrying(path_.c_str(), flags);
    }
    if (fd < 0) return DosFail(DosErrorFromErrno(errno));
    const DosReply opened = AdoptOpened(fd, /*writing=*/true);
    if (!opened.ok()) return opened;
    if (ftruncate(fd, 0) != 0) {
      const int error = errno;
      Forget(fd);
      close(fd);
      return DosFail(DosErrorFromErrno(error));
    }
    return opened;
  }

  DosReply Close(std::uint16_t handle) override {
    if (!IsOpen(handle)) return DosFail(dos_error::kInvalidHandle);
    Forget(handle);
    if (close(handle) != 0 && errno != EINTR) {
      return DosFail(DosErrorFromErrno(errno));
    }
    return DosOk();
  }

  DosReply Read(std::uint16_t handle, void* buffer,
                std::uint16_t count) override {
    if (!IsOpen(handle)) return DosFail(dos_error::kInvalidHandle);
    ssize_t n;
    do {
      n = read(handle, buffer, count);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return DosFail(TransferError(handle, errno));
    return DosOk(static_cast<std::uint32_t>(n));
  }

  DosReply Write(std::uint16_t handle, const void* buffer,
                 std::uint16_t count) override {
    if (!IsOpen(handle)) return DosFail(dos_error::kInvalidHandle);
    if (count == 0) return EndFileHere(handle);
    const ssize_t n = WriteAll(handle, buffer, count);
    if (n < 0) return DosFail(TransferError(handle, errno));
    return DosOk(static_cast<std::uint32_t>(n));
  }

  DosReply Seek(std::uint16_t handle, SeekMethod method,
                std::int32_t distance) override {
    if (!IsOpen(handle)) return DosFail(dos_error::kInvalidHandle);
    off_t at;
    switch (method) {
      case SeekMethod::FromStart:
        // From the start DOS reads the distance as an unsigned offset.
        at = lseek(handle,
                   static_cast<off_t>(static_cast<std::uint32_t>(distance)),
                   SEEK_SET);
        break;
      case SeekMethod::FromCurrent:
        at = lseek(handle, distance, SEEK_CUR);
        break;
      case SeekMethod::FromEnd:
        at = lseek(handle, distance, SEEK_END);
        break;
      default:
        return DosFail(dos_error::kAccessDenied);
    }
    if (at < 0) return DosFail(DosErrorFromErrno(errno));
    constexpr off_t kLargestOffset = 0xFFFFFFFF;
    return DosOk(static_cast<std::uint32_t>(std::min(at, kLargestOffset)));
  }

  DosReply LockRegion(std::uint16_t handle, bool lock, std::uint32_t offset,
                      std::uint32_t length) override {
    if (!IsOpen(handle) || handle < kStandardHandles) {
      return DosFail(dos_error::kInvalidHandle);
    }
    if (length == 0) return DosOk();
    const int flags = fcntl(handle, F_GETFL);
    if (flags < 0) return DosFail(DosErrorFromErrno(errno));
    struct flock region {};
    // A write lock needs a handle open for writing; a handle open for
    // reading only takes a read lock, which still keeps every writer's
    // lock out.
    region.l_type = !lock                             ? F_UNLCK
                    : (flags & O_ACCMODE) != O_RDONLY ? F_WRLCK
                                                      : F_RDLCK;
    region.l_whence = SEEK_SET;
    region.l_start = static_cast<off_t>(offset);
    region.l_len = static_cast<off_t>(length);
    if (fcntl(handle, kSetLockCommand, &region) != 0) {
      if (errno == EAGAIN || errno == EACCES) {
        return DosFail(dos_error::kLockViolation);
      }
      return DosFail(DosErrorFromErrno(errno));
    }
    return DosOk();
  }

  std::uint8_t* GetTransferArea() override { return transfer_area_; }
  void SetTransferArea(std::uint8_t* area) override { transfer_area_ = area; }

  DosReply FindFirst(const char* pattern, std::uint16_t attributes) override {
    const std::size_t length = strnlen(pattern, PathLimit() + 1);
    if (length > PathLimit()) return DosFail(dos_error::kPathNotFound);
    return finder_.FindFirst(std::string_view(pattern, length), attributes,
                             transfer_area_);
  }
  DosReply FindNext() override { return finder_.FindNext(transfer_area_); }

  std::string CommandTail() override {
    std::string tail;
    for (const std::string& argument : arguments_) {
      tail += ' ';
      tail += argument;
    }
    return tail;
  }

  int ConsoleWidth() override {
    winsize size{};
    if (isatty(STDOUT_FILENO) && ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 &&
        size.ws_col > 0) {
      return size.ws_col;
    }
    return 80;
  }

  std::size_t PathLimit() override { return PATH_MAX - 1; }

 private:
  // Puts the exact host spelling of the NUL-ended DOS name in path_.
  // Returns 0, or 3 for a name longer than PathLimit() or another drive.
  std::uint16_t HostPathOf(const char* name) {
    const std::size_t length = strnlen(name, PathLimit() + 1);
    if (length > PathLimit()) return dos_error::kPathNotFound;
    return ExactHostPath(std::string_view(name, length), path_);
  }

  // Opens the NUL-ended DOS name relative to the directory that a live
  // search reads, when the name's directory part is written exactly as that
  // search's pattern wrote it: the entries the search returns open where it
  // found them, with no second resolution of the directory. Gives the
  // descriptor, or -1 with errno set (ENOENT when no search applies).
  int OpenInSearchedDirectory(const char* name, int flags) {
    const std::string_view dos_name(name);
    const std::size_t start = LastComponentStart(dos_name);
    const std::string_view leaf = dos_name.substr(start);
    const int directory = finder_.DirectoryOfSearch(dos_name.substr(0, start));
    if (directory < 0 || leaf.empty() || leaf == "." || leaf == "..") {
      errno = ENOENT;
      return -1;
    }
    int fd;
    do {
      fd = openat(directory, name + start, flags);
    } while (fd < 0 && errno == EINTR);
    return fd;
  }

  // Keeps fd, just opened on an existing entry, as a handle: only a regular
  // file is kept, and for writing only one its owner may write. Anything
  // else is closed again and refused with 5.
  DosReply AdoptOpened(int fd, bool writing) {
    struct stat st {};
    if (fstat(fd, &st) != 0) {
      const int error = errno;
      close(fd);
      return DosFail(DosErrorFromErrno(error));
    }
    if (!S_ISREG(st.st_mode) || (writing && (st.st_mode & S_IWUSR) == 0)) {
      close(fd);
      return DosFail(dos_error::kAccessDenied);
    }
    return AdoptCreated(fd);
  }

  // Keeps fd, a regular file, as a handle. It was opened non-blocking,
  // which means nothing for a regular file, so its flags stay as they are.
  DosReply AdoptCreated(int fd) {
    if (fd > kLargestHandle) {
      close(fd);
      return DosFail(dos_error::kTooManyOpenFiles);
    }
    if (opened_.size() <= static_cast<std::size_t>(fd)) {
      opened_.resize(static_cast<std::size_t>(fd) + 1, false);
    }
    opened_[fd] = true;
    return DosOk(static_cast<std::uint32_t>(fd));
  }

  // True for the standard handles and for handles this host gave out and
  // has not closed; other descriptors of the process are not DOS handles.
  bool IsOpen(std::uint16_t handle) const {
    return handle < kStandardHandles ||
           (handle < opened_.size() && opened_[handle]);
  }
  void Forget(std::uint16_t handle) {
    if (handle < opened_.size()) opened_[handle] = false;
  }

  // The DOS error of a failed read or write: an open handle that refuses
  // the direction it was not opened for gives 5, a closed one 6.
  static std::uint16_t TransferError(int fd, int error) {
    if (error == EBADF && fcntl(fd, F_GETFD) != -1) {
      return dos_error::kAccessDenied;
    }
    return DosErrorFromErrno(error);
  }

  // A write of 0 bytes: a file ends at the handle's position (cut or
  // extended); on anything else it moves nothing.
  DosReply EndFileHere(std::uint16_t handle) {
    struct stat st {};
    if (fstat(handle, &st) != 0) return DosFail(DosErrorFromErrno(errno));
    if (!S_ISREG(st.st_mode)) return DosOk(0);
    const off_t at = lseek(handle, 0, SEEK_CUR);
    if (at < 0) return DosFail(DosErrorFromErrno(errno));
    int result;
    do {
      result = ftruncate(handle, at);
    } while (result != 0 && errno == EINTR);
    if (result != 0) return DosFail(DosErrorFromErrno(errno));
    return DosOk(0);
  }

  // Writes until every byte is moved, a write moves nothing or fails;
  // retries a write that a signal interrupts. Gives the bytes moved, or -1
  // (errno set) when the first write failed.
  static ssize_t WriteAll(int fd, const void* buffer, std::size_t count) {
    const char* bytes = static_cast<const char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
      const ssize_t n = write(fd, bytes + done, count - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return done > 0 ? static_cast<ssize_t>(done) : n;
      done += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(done);
  }

  std::vector<std::string> arguments_;
  bool break_flag_ = false;
  std::array<std::uint8_t, 128> own_transfer_area_{};
  std::uint8_t* transfer_area_;
  std::string path_;
  std::vector<bool> opened_;
  PosixFinder finder_;
};

}  // namespace

std::unique_ptr<Host> MakeSystemHost(std::vector<std::string> arguments) {
  return std::make_unique<PosixHost>(std::move(arguments));
}

}  // namespace namemend
