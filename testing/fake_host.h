// An in-memory Host for tests: a directory tree of files held in memory,
// under the same portable host as the real systems, so that it answers by
// the same DOS rules. It logs every call and lets a test inject faults (an
// old DOS version, a break flag that was on, an open, read, write, move or
// lock that fails or is cut short, a lock held by another process). Names
// are DOS names: letters compare without regard to case, both "\" and "/"
// separate components, and any drive is the one drive.
#ifndef NAMEMEND_TESTING_FAKE_HOST_H_
#define NAMEMEND_TESTING_FAKE_HOST_H_

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "doslayer/host.h"
#include "doslayer/lazy_find_data.h"

namespace namemend {

class HostSystem;
class PortableHost;

struct FakeFile {
  std::string bytes;
  bool readOnly = false;
  std::uint16_t time = 0;  // as a find data block holds them
  std::uint16_t date = 0;
  std::uint64_t id = 0;  // its identity: a new file gets a new one
};

class FakeHost : public Host, public LazyFindData {
 public:
  FakeHost();
  ~FakeHost() override;
  FakeHost(const FakeHost&) = delete;
  FakeHost& operator=(const FakeHost&) = delete;

  // The in-memory tree. Paths are stored in canonical form: capitals, "\"
  // separators, no drive and no leading separator ("MSGS\1.MSG").
  // AddFile makes the file's directories too.
  void AddFile(const std::string& path, const std::string& bytes,
               bool readOnly = false);
  void AddDirectory(const std::string& path);
  // The file's bytes; empty when it does not exist.
  std::optional<std::string> FileBytes(const std::string& path) const;
  FakeFile* FindFile(const std::string& path);
  static std::string Canonical(const std::string& path);

  // Settings a test may change before the run.
  DosVersion version{5, 0};
  bool breakFlag = false;
  std::uint16_t stdoutDeviceInfo = 0;  // a file: not a device
  int consoleWidth = 80;
  std::string commandTail;
  std::size_t pathLimit = 4095;
  unsigned usableCpus = 0;  // the CPUs the process may use (0: unknown)

  // Injected faults.
  std::map<std::string, std::uint16_t> openErrors;  // canonical name
  std::uint16_t readError = 0;              // every file read fails with it
  std::uint16_t writeError = 0;             // every file write fails with it
  std::uint16_t seekError = 0;              // every move of a position fails
  std::optional<std::uint16_t> writeLimit;  // a file write moves at most this
  // The moves of a position in a file that work before seekError hits.
  int seeksBeforeError = 0;
  // Files (canonical names) on which another process holds a lock: every
  // lock of a region of them gives 33.
  std::set<std::string> lockedElsewhere;
  std::uint16_t lockError = 0;    // every lock and unlock fails with it
  std::uint16_t flushError = 0;   // every flush of a file fails with it
  std::uint16_t lengthError = 0;  // every cut or extension fails with it

  // The in-memory system under the host, for a second portable host (or
  // a layer of its own) over the same tree.
  HostSystem& system();

  // What the run did.
  std::string output;              // bytes to handle 1 and by 06h, in order
  std::vector<std::string> calls;  // one line per call, e.g. "Open X 2"
  int OpenHandles() const;         // handles open now

  DosVersion GetVersion() override;
  bool GetBreakFlag() override;
  void SetBreakFlag(bool on) override;
  DosReply GetDeviceInfo(std::uint16_t handle) override;
  void DirectConsoleOutput(std::uint8_t byte) override;
  DosReply Open(const char* name, std::uint8_t mode) override;
  DosReply Create(const char* name, std::uint16_t attribute) override;
  DosReply CreateNew(const char* name, std::uint16_t attribute) override;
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
  void CompleteFindData(std::uint8_t* block) override;
  std::string CommandTail() override;
  int ConsoleWidth() override;
  std::size_t PathLimit() override;

 private:
  class Tree;  // the in-memory system under the portable host

  // True for a handle of an open file (injected faults hit only those).
  bool IsOpenFile(std::uint16_t handle);
  // A file of the tree with an identity no other file had.
  FakeFile NewFile(const std::string& bytes, bool readOnly);

  std::uint64_t lastFileId_ = 0;
  int fileSeeks_ = 0;  // moves of a position in a file so far

  std::unique_ptr<Tree> tree_;
  std::unique_ptr<PortableHost> base_;
};

}  // namespace namemend

#endif  // NAMEMEND_TESTING_FAKE_HOST_H_
