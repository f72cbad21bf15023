// The Host on a POSIX system. (Stand-in: the console services are real;
// the file and search services are being built.)
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>

#include "doslayer/posix_errors.h"
#include "doslayer/system_host.h"

namespace namemend {
namespace {

// Passes handles to the system as file descriptors with the same number, and turns errno into a
// DOS code at each failing call, before another call can change it.
class PosixHost : public Host {
 public:
  explicit PosixHost(std::vector<std::string> arguments)
      : arguments_(std::move(arguments)),
        transfer_area_(own_transfer_area_.data()) {}

  // From 3.0 on, the file layer puts the sharing mode into the open mode, so this answer turns
  // that on.
  DosVersion GetVersion() override { return DosVersion{5, 0}; }
  bool GetBreakFlag() override { return break_flag_; }
  void SetBreakFlag(bool on) override { break_flag_ = on; }

  DosReply GetDeviceInfo(std::uint16_t handle) override {
    struct stat st {};
    if (fstat(handle, &st) != 0) return DosFail(DosErrorFromErrno(errno));
    // Asked before the S_ISCHR test, because a terminal is a character device too. Only a terminal
    // gets the console bit; a device such as /dev/null gets the character bit alone.
    if (isatty(handle)) {
      return DosOk(device_info::kCharacterDevice | device_info::kConsoleOutput);
    }
    if (S_ISCHR(st.st_mode)) return DosOk(device_info::kCharacterDevice);
    return DosOk(0);
  }

  void DirectConsoleOutput(std::uint8_t byte) override {
    WriteAll(STDOUT_FILENO, &byte, 1);
  }

  DosReply Open(const char*, std::uint8_t) override {
    return DosFail(dos_error::kFileNotFound);
  }
  DosReply Create(const char*, std::uint16_t) override {
    return DosFail(dos_error::kPathNotFound);
  }
  DosReply Close(std::uint16_t handle) override {
    if (close(handle) != 0) return DosFail(DosErrorFromErrno(errno));
    return DosOk();
  }
  DosReply Read(std::uint16_t handle, void* buffer,
                std::uint16_t count) override {
    // A read that a signal interrupts before any byte arrives fails with EINTR; it moved nothing,
    // so it can simply be repeated.
    ssize_t n;
    do {
      n = read(handle, buffer, count);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return DosFail(DosErrorFromErrno(errno));
    return DosOk(static_cast<std::uint32_t>(n));
  }
  DosReply Write(std::uint16_t handle, const void* buffer,
                 std::uint16_t count) override {
    const ssize_t n = WriteAll(handle, buffer, count);
    if (n < 0) return DosFail(DosErrorFromErrno(errno));
    // May be less than count: a partial write is passed on as it is, and the caller compares the
    // two.
    return DosOk(static_cast<std::uint32_t>(n));
  }
  DosReply Seek(std::uint16_t handle, SeekMethod method,
                std::int32_t distance) override {
    const int whence = method == SeekMethod::FromStart     ? SEEK_SET
                       : method == SeekMethod::FromCurrent ? SEEK_CUR
                                                           : SEEK_END;
    const off_t at = lseek(handle, distance, whence);
    if (at < 0) return DosFail(DosErrorFromErrno(errno));
    return DosOk(static_cast<std::uint32_t>(at));
  }
  std::uint8_t* GetTransferArea() override { return transfer_area_; }
  // Only the pointer is kept. The caller still owns the area and must keep it alive as long as the
  // host may use it.
  void SetTransferArea(std::uint8_t* area) override { transfer_area_ = area; }
  DosReply FindFirst(const char*, std::uint16_t) override {
    return DosFail(dos_error::kFileNotFound);
  }
  DosReply FindNext() override { return DosFail(dos_error::kNoMoreFiles); }

  // The arguments "a" and "b c" give " a b c": blanks inside an argument look like those between
  // arguments.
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
    // Used when output goes to a file or pipe, or when the terminal reports no width or 0 columns.
    return 80;
  }

  // PATH_MAX counts the closing NUL, which PathLimit() leaves out.
  std::size_t PathLimit() override { return PATH_MAX - 1; }

 private:
  // One write, retried when a signal interrupts it. Gives write's result.
  static ssize_t WriteAll(int fd, const void* buffer, std::size_t count) {
    ssize_t n;
    do {
      n = write(fd, buffer, count);
    } while (n < 0 && errno == EINTR);
    return n;
  }

  std::vector<std::string> arguments_;
  bool break_flag_ = false;
  // 128 bytes is the least that a transfer area must hold.
  std::array<std::uint8_t, 128> own_transfer_area_{};
  // Must stay declared after own_transfer_area_, whose address the constructor stores here. It
  // points into this object, so a copy would refer to the original's area.
  std::uint8_t* transfer_area_;
};

}  // namespace

std::unique_ptr<Host> MakeSystemHost(std::vector<std::string> arguments) {
  return std::make_unique<PosixHost>(std::move(arguments));
}

}  // namespace namemend
