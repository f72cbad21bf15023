// A system that lets a run read everything and change nothing: it sits
// under the portable host, in place of the real system's calls, passes
// every read, listing and lock test through to them, and records every
// write, every cut and every create as an overlay that later reads see, so
// that the run behaves as it would on the real system. No lock is ever
// taken: a lock the run asks for is tested and, where it would be had,
// kept in the overlay alone. What the run writes to standard output is kept
// as its transcript (in the form for a redirected output).
//
// Threads: the workers of a run call it at once. Each file handle is its
// opener's alone and is found without a lock. The overlays and the locks
// the run holds are kept in shards by file identity, each under a mutex of
// its own, so that workers on different files seldom meet; the directory
// spellings are shared under a reader-writer lock, and the refusals and
// the transcript under one mutex. The field-read callback is called on the
// reading worker's thread, under no lock: calls can come at once.
#ifndef NAMEMEND_CHECK_RECORDING_SYSTEM_H_
#define NAMEMEND_CHECK_RECORDING_SYSTEM_H_

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "doslayer/host_system.h"

namespace namemend {

// What the run would leave of one file it changes. Memory grows with the
// files changed, not with the writes.
struct FileChange {
  std::string directory;  // the host's spelling, ending in its separator
  std::string name;       // the entry's name in it
  FileIdentity identity;  // unknown for a file the run would make
  bool created = false;   // the run makes the file
  bool emptied = false;   // the run empties it (a create over it)
  std::uint64_t sizeBefore = 0;
  std::uint64_t sizeAfter = 0;
  std::string fieldBefore;  // its first 36 bytes (fewer when shorter)
  std::string fieldAfter;
  std::uint64_t writes = 0;  // writes and cuts the run makes to it
};

// An open, or a lock, that the run would be refused.
struct Refusal {
  enum class What : std::uint8_t { Open, Lock };
  What what = What::Open;
  std::string directory;  // as in FileChange
  std::string name;
  std::uint16_t error = 0;  // 0 for an open that found no file it may use
  EntryKind kind = EntryKind::Missing;  // what the open found
  bool readOnly = false;
};

// The first read from the start of a file that the run opened for
// writing: the name field as the run first reads it.
struct SeenField {
  const std::string& directory;  // as in FileChange
  std::string_view name;
  FileIdentity identity;
  std::uint64_t size = 0;  // the file's size when it was opened
  std::string_view bytes;
};

class RecordingSystem : public HostSystem {
 public:
  using FieldRead = std::function<void(const SeenField& field)>;

  // config_name, when not empty, is opened whenever NAMEMEND.CFG is.
  explicit RecordingSystem(HostSystem& real, std::string config_name = "");
  ~RecordingSystem() override;  // closes what the run left open
  RecordingSystem(const RecordingSystem&) = delete;
  RecordingSystem& operator=(const RecordingSystem&) = delete;

  void OnFieldRead(FieldRead field_read) { fieldRead_ = std::move(field_read); }

  const std::string& transcript() const { return transcript_; }
  // The files the run changes, in byte order of their directories and
  // names (the order one worker changes the files of one directory in).
  std::vector<FileChange> Changes() const;
  std::size_t changed_files() const;
  // The refusals, in the same order. A file the run could not open for
  // reading, or a directory it could not open or list (with an empty
  // name), for want of descriptors or memory, is one too.
  std::vector<Refusal> refusals() const;
  // The whole content the file would have after the run, given what it
  // holds now; none when the run leaves it as it is.
  std::optional<std::string> FinalContent(const FileIdentity& identity,
                                          std::string_view real_bytes) const;
  // Locks the run holds now (none is real).
  std::size_t locks_held() const;

  SystemOpen OpenFile(const DosPath& path, SystemAccess access,
                      std::uint8_t sharing) override;
  SystemOpen OpenFileIn(SystemHandle directory, std::string_view name,
                        SystemAccess access, std::uint8_t sharing) override;
  SystemOpen CreateFile(const DosPath& path,
                        const CreateOptions& options) override;
  void CloseFile(SystemHandle file) override;
  SystemReply ReadAt(SystemHandle file, void* buffer, std::uint32_t count,
                     std::uint64_t offset) override;
  SystemReply WriteAt(SystemHandle file, const void* buffer,
                      std::uint32_t count, std::uint64_t offset) override;
  SystemReply FileLength(SystemHandle file) override;
  // A run changes nothing: a flush, a placing or a removal is refused (5).
  SystemReply FlushFile(SystemHandle file) override;
  SystemReply PlaceFile(const DosPath& from, const DosPath& to,
                        bool replace) override;
  SystemReply RemoveFile(const DosPath& path) override;
  // The real system's words.
  std::string ErrorText(std::uint16_t dos_error,
                        std::uint32_t system_error) override;
  std::uint16_t SetFileLength(SystemHandle file, std::uint64_t length) override;
  std::uint16_t LockRegion(SystemHandle file, bool lock, bool exclusive,
                           std::uint64_t offset, std::uint64_t length) override;
  std::uint16_t TestLock(SystemHandle file, bool exclusive,
                         std::uint64_t offset, std::uint64_t length) override;
  SystemOpen OpenDirectory(const DosPath& path) override;
  std::uint16_t ListDirectory(
      SystemHandle directory,
      const std::function<void(const ListedEntry&)>& visit) override;
  EntryFacts EntryFactsIn(SystemHandle directory,
                          std::string_view name) override;
  void CloseDirectory(SystemHandle directory) override;
  // Every stream is a file: the run writes its plain form.
  StreamKind StandardStreamKind(int stream) override;
  SystemReply WriteStream(int stream, const void* buffer,
                          std::uint32_t count) override;
  SystemReply ReadStream(int stream, void* buffer,
                         std::uint32_t count) override;
  int ConsoleWidth() override;
  std::size_t PathLimit() override;
  unsigned UsableCpus() override;
  ShownDirectory ShowDirectory(const DosPath& path) override;
  std::string CurrentDirectory() override;
  void PrepareWorker(std::span<const SystemHandle> kept) override;

 private:
  // The recorded changes of one file: bytes written over it, where a cut
  // made it end, and what the report says of it.
  struct Overlay {
    std::string data;                     // bytes 0..data.size() as written
    std::vector<bool> written;            // which bytes of data were written
    std::optional<std::uint64_t> cut;     // real bytes from here are gone
    std::optional<std::uint64_t> length;  // the length the last cut gave
    FileChange change;
  };
  struct Open;
  // A region of a file that an open of it holds locked.
  struct Held {
    const Open* owner = nullptr;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
  };
  using Key = std::pair<std::uint64_t, std::uint64_t>;
  // A directory's spelling and an entry's name in it.
  using NamePlace = std::pair<std::shared_ptr<const std::string>, std::string>;
  struct KeyHash {
    std::size_t operator()(const Key& key) const {
      return static_cast<std::size_t>(
          (key.second ^ (key.first << 17)) * 0x9E3779B97F4A7C15U >> 16);
    }
  };
  // The overlays and held locks of the files whose identities fall in it
  // (on cache lines of its own, as a slot is: workers at work on other
  // shards or slots never wait on its lines).
  struct alignas(64) Shard {
    mutable std::mutex mutex;
    std::unordered_map<Key, Overlay, KeyHash> overlays;
    std::unordered_map<Key, std::vector<Held>, KeyHash> locks;
    // The names under which the run opened, for writing, a file that more
    // than one entry names: a change to it shows under each of them.
    std::unordered_map<Key, std::vector<NamePlace>, KeyHash> names;
    std::atomic<std::uint64_t> made{0};  // overlays made in it so far
  };
  // An open file: its opener's alone.
  struct Open {
    SystemHandle real = -1;  // -1 for a file that exists in the overlay only
    FileIdentity identity;
    Shard* shard = nullptr;  // its identity's
    // The spelling of the directory it was opened in.
    std::shared_ptr<const std::string> directory;
    std::string name;
    std::uint64_t size = 0;  // when it was opened
    bool writing = false;
    bool fieldRead = false;
    bool locked = false;             // it has held a lock
    Overlay* overlay = nullptr;      // the file's, once it has one
    std::uint64_t overlaysSeen = 0;  // its shard's made when overlay was sought
  };
  // The most files open at once (the run's workers open one each).
  static constexpr std::size_t kSlots = 256;
  static constexpr std::size_t kShards = 64;  // ShardOf gives 6 bits

  static Key KeyOf(const FileIdentity& identity) {
    return {identity.volume, identity.file};
  }
  static std::size_t ShardOf(const FileIdentity& identity);  // its index
  Open* Find(SystemHandle file);
  // Keeps the open under a handle of the recording's own; -1 when every
  // slot is taken.
  SystemHandle Add(std::unique_ptr<Open> open);
  // The spelling of a directory the run opened; empty for another.
  std::shared_ptr<const std::string> Spelling(SystemHandle directory) const;
  // The file's overlay, or null when it has none (its shard's mutex not
  // held).
  Overlay* OverlayOf(Open& open);
  Overlay& OverlayFor(Open& open);  // its shard's mutex held
  std::uint64_t RealLength(const Open& open);
  static std::uint64_t LengthOf(const Overlay& overlay);
  // Keeps what the open gave under a handle of the run's, or notes that it
  // was refused. directory: the spelling of the one it was opened in. When
  // memory runs out on the way it closes the real handle and raises
  // std::bad_alloc, keeping nothing.
  SystemOpen Opened(SystemOpen opened, SystemAccess access,
                    std::shared_ptr<const std::string> directory,
                    std::string_view name);
  // Opened's work; the real handle is Opened's to close when it raises.
  SystemOpen Kept(SystemOpen opened, SystemAccess access,
                  std::shared_ptr<const std::string> directory,
                  std::string_view name);
  // Its shard's mutex held.
  static bool HeldByAnother(const Shard& shard, const Open& open,
                            std::uint64_t offset, std::uint64_t length);
  void Refuse(Refusal refusal);
  // Takes back the refusals for want of descriptors or memory of the name.
  void TakeBackWants(const std::string& directory, std::string_view name);
  // The directory part of path in the host's spelling, and its last name.
  std::pair<std::shared_ptr<const std::string>, std::string> Place(
      const DosPath& path);
  // The host's spelling of a directory, as ShowDirectory gives it.
  std::string Spelled(const DosPath& directory);
  // Place, for a path the real system opened: when memory runs out it
  // closes the real handle and raises std::bad_alloc.
  std::pair<std::shared_ptr<const std::string>, std::string> PlaceOf(
      const DosPath& path, const SystemOpen& opened);

  HostSystem& real_;
  std::string configName_;
  FieldRead fieldRead_;
  // Handle h is slot h - 1; a slot is taken and given back atomically.
  struct alignas(64) Slot {
    std::atomic<Open*> open{nullptr};
  };
  std::array<Slot, kSlots> slots_{};
  std::array<Shard, kShards> shards_;
  std::atomic<std::uint64_t> nextMade_{1};  // identities of files it makes
  mutable std::shared_mutex directoriesMutex_;
  std::map<SystemHandle, std::shared_ptr<const std::string>> directories_;
  mutable std::mutex mutex_;  // the refusals' and the transcript's
  std::vector<Refusal> refusals_;
  // Refusals for want of descriptors or memory, which a later open of the
  // same name (by the run's own thread, after its workers) takes back.
  std::atomic<std::size_t> wants_{0};
  std::string transcript_;
};

}  // namespace namemend

#endif  // NAMEMEND_CHECK_RECORDING_SYSTEM_H_
