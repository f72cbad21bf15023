// A Host that lets a run read everything and change nothing: it passes
// every read, search and lock through to the host it wraps, and records
// every write and create instead of making it. Later reads see the recorded
// bytes over the real ones, so a run over it behaves as the run on the real
// host would. What the run prints is kept as its transcript (in the form
// for a redirected standard output), not shown.
#ifndef NAMEMEND_CHECK_RECORDING_HOST_H_
#define NAMEMEND_CHECK_RECORDING_HOST_H_

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "doslayer/host.h"

namespace namemend {

// One change the run asked for, in the order it asked.
struct RecordedWrite {
  enum class Kind : std::uint8_t {
    Write,   // bytes written at offset
    SetEnd,  // a 0-byte write: the file ends at offset
    Create,  // the file created, or emptied
  };
  Kind kind = Kind::Write;
  std::string dos_name;   // the name the handle was opened or created with
  std::string host_path;  // where that name lands on the host
  std::uint32_t offset = 0;
  std::string before;  // the bytes at offset..offset+size() before the write
  std::string bytes;   // the bytes written
};

// An open, create or lock that the host refused.
struct RecordedRefusal {
  std::string dos_name;
  std::string what;  // "open" or "lock"
  std::uint16_t error = 0;
};

class RecordingHost : public Host {
 public:
  // Gives the host path a DOS name lands on; files are told apart by it.
  using PathOf = std::function<std::string(const std::string& dos_name)>;

  // config_name, when not empty, is opened instead of NAMEMEND.CFG.
  RecordingHost(Host& inner, PathOf path_of, std::string config_name = "");
  ~RecordingHost() override;  // closes what is still open, locks included
  RecordingHost(const RecordingHost&) = delete;
  RecordingHost& operator=(const RecordingHost&) = delete;

  const std::vector<RecordedWrite>& writes() const { return writes_; }
  const std::vector<RecordedRefusal>& refusals() const { return refusals_; }
  const std::string& transcript() const { return transcript_; }
  // The first bytes read from the start of each file opened for writing,
  // by DOS name, in the order they were read.
  const std::vector<std::pair<std::string, std::string>>& fields_read() const {
    return fields_read_;
  }
  // The whole content the file at host_path would have after the run,
  // given what it holds now; empty optional when the run changes nothing
  // in it.
  std::optional<std::string> FinalContent(const std::string& host_path,
                                          const std::string& real_bytes) const;
  // The host paths of the files the run changes, in byte order.
  std::vector<std::string> changed_paths() const;
  // The number of locks taken through this host and not yet released.
  std::size_t locks_held() const;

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
  // The recorded state of one file: bytes written over it, and where a
  // 0-byte write or a create made it end.
  struct Shadow {
    std::string data;                       // bytes 0..data.size() as written
    std::vector<bool> written;              // which bytes of data were written
    std::optional<std::uint64_t> real_cut;  // real bytes from here are gone
    std::optional<std::uint64_t> set_size;  // the size a cut gave
  };
  struct OpenFile {
    std::optional<std::uint16_t> inner;  // none for a created file
    std::uint8_t access = 0;             // 0 read, 1 write, 2 both
    std::string dos_name;
    std::optional<std::string> host_path;  // found when first needed
    std::uint64_t position = 0;
    bool inner_at_position = true;
    bool first_read_done = false;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> locks;
  };

  OpenFile* Find(std::uint16_t handle);
  const std::string& HostPathOf(OpenFile& file);
  Shadow* ShadowOf(OpenFile& file);
  // The size of the real file behind the handle; 0 for a created one.
  std::uint64_t RealSize(OpenFile& file);
  std::uint64_t SizeOf(OpenFile& file, const Shadow& shadow);
  // Reads count bytes at offset as the run would see them, at most to the
  // end; error when the real read fails.
  DosReply ReadAt(OpenFile& file, std::uint64_t offset, std::uint16_t count,
                  std::string& out);
  std::uint16_t NewHandle(OpenFile file);
  // The last component of a DOS name or host path, in capitals.
  static std::string LeafKey(std::string_view name);
  // The shadow of the file at path, made when there is none.
  Shadow& ShadowFor(const std::string& dos_name, const std::string& path);
  void ReleaseLocks(OpenFile& file);

  Host& inner_;
  PathOf path_of_;
  std::string config_name_;
  bool break_flag_ = false;
  std::map<std::uint16_t, OpenFile> handles_;
  std::map<std::string, Shadow> shadows_;  // by host path
  std::set<std::string> shadowed_leaves_;  // LeafKey of their names
  std::vector<RecordedWrite> writes_;
  std::vector<RecordedRefusal> refusals_;
  std::vector<std::pair<std::string, std::string>> fields_read_;
  std::string transcript_;
};

}  // namespace namemend

#endif  // NAMEMEND_CHECK_RECORDING_HOST_H_
