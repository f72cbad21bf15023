// An in-memory Host for tests: a directory tree of files held in memory, a
// log of every call, and faults that a test can inject (an old DOS version,
// a break flag that was on, an open, read or write that fails or is cut
// short). Names are DOS names: letters compare without regard to case and
// both "\" and "/" separate components. As on DOS, find-next after a
// failed find-first has nothing left to give (18).
#ifndef NAMEMEND_TESTING_FAKE_HOST_H_
#define NAMEMEND_TESTING_FAKE_HOST_H_

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "doslayer/host.h"

namespace namemend {

struct FakeFile {
  std::string bytes;
  bool read_only = false;
  std::uint16_t time = 0;
  std::uint16_t date = 0;
};

class FakeHost : public Host {
 public:
  FakeHost();

  // The in-memory tree. Paths are stored in canonical form: capitals, "\"
  // separators, no drive and no leading separator ("MSGS\1.MSG").
  // AddFile makes the file's directories too.
  void AddFile(const std::string& path, const std::string& bytes,
               bool read_only = false);
  void AddDirectory(const std::string& path);
  // The file's bytes; a test failure (empty optional) when it does not
  // exist.
  std::optional<std::string> FileBytes(const std::string& path) const;
  FakeFile* FindFile(const std::string& path);
  static std::string Canonical(const std::string& path);

  // Settings a test may change before the run.
  DosVersion version{5, 0};
  bool break_flag = false;
  std::uint16_t stdout_device_info = 0;  // a file: not a device
  int console_width = 80;
  std::string command_tail;
  std::size_t path_limit = 4095;

  // Injected faults.
  std::map<std::string, std::uint16_t> open_errors;  // canonical name
  std::uint16_t read_error = 0;              // every file read fails with it
  std::uint16_t write_error = 0;             // every file write fails with it
  std::uint16_t seek_error = 0;              // every move of a position fails
  std::optional<std::uint16_t> write_limit;  // a file write moves at most this
  // Files (canonical names) on which another process holds a lock: every
  // lock of a region of them gives 33.
  std::set<std::string> locked_elsewhere;
  std::uint16_t lock_error = 0;  // every lock and unlock fails with it

  // What the run did.
  std::string output;              // bytes to handle 1 and by 06h, in order
  std::vector<std::string> calls;  // one line per call, e.g. "Open X 2"
  int open_handles() const { return static_cast<int>(handles_.size()); }

  DosVersion GetVersion() override;
  bool GetBreakFlag() override;
  void SetBreakFlag(bool on) override;
  DosReply GetDeviceInfo(std::uint16_t handle) override;
  void DirectConsoleOutput(std::uint8_t byte) override;
  DosReply Open(const char* name, std::uint8_t mode) override;
  DosReply Create(const char* name, std::uint16_t attribute) override;
  DosReply Close(std::uint16_t handle) override;
  DosReply Read(std::uint16_t handle, void* buffer,
                std::uint16_t count) override;
  DosReply Write(std::uint16_t handle, const void* buffer,
                 std::uint16_t count) override;
  DosReply Seek(std::uint16_t handle, SeekMethod method,
                std::int32_t distance) override;
  DosReply LockRegion(std::uint16_t handle, bool lock, std::uint32_t offset,
                      std::uint32_t length) override;
  std::uint8_t* GetTransferArea() override;
  void SetTransferArea(std::uint8_t* area) override;
  DosReply FindFirst(const char* pattern, std::uint16_t attributes) override;
  DosReply FindNext() override;
  std::string CommandTail() override;
  int ConsoleWidth() override;
  std::size_t PathLimit() override;

 private:
  struct Region {
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
  };
  struct OpenFile {
    std::string path;
    std::uint32_t position = 0;
    bool can_read = false;
    bool can_write = false;
    std::vector<Region> locks;  // the regions this handle holds
  };
  struct Search {
    std::vector<std::string> names;  // full canonical paths, in order
    std::size_t next = 0;
  };

  DosReply WriteFound(Search& search, std::uint32_t id);

  std::map<std::string, FakeFile> files_;
  std::set<std::string> directories_;
  std::map<std::uint16_t, OpenFile> handles_;
  std::uint16_t next_handle_ = 5;
  std::vector<Search> searches_;
  std::array<std::uint8_t, 128> own_transfer_area_{};
  std::uint8_t* transfer_area_;
};

}  // namespace namemend

#endif  // NAMEMEND_TESTING_FAKE_HOST_H_
