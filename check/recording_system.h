// A system that lets a run read everything and change nothing: it sits
// under the portable host, passes every read, listing and lock test on to
// the real system, and keeps every write, cut and create in an overlay that
// later reads see, so that the run goes as it would on the real system. No
// lock is ever taken: a lock the run asks for is tested and, where it would
// be had, held in the overlay alone. What the run writes to standard output
// is kept as its transcript (in the form for a redirected output). A file
// opened for reading alone (the map) is read ahead in blocks of 64 KiB, so
// that the run's reads of 512 bytes cost no call of the real system each.
//
// Threads: the workers of a run call it at once. A handle is its opener's
// alone and is found without a lock. The overlays and the locks the run
// holds are kept in shards by file identity, each under a mutex of its own,
// so that workers on different files seldom meet, and a file that has no
// overlay is mostly known so without a lock. The spellings of the
// directories are kept for the recording's life, and the table of those
// the run holds open is read without a lock (each change makes a new one);
// the refusals and the transcript are under one mutex. No mutex is held over a
// call of the real system. The field-read and listing callbacks are called on
// the calling thread, under no lock: calls can come at once.
#ifndef NAMEMEND_CHECK_RECORDING_SYSTEM_H_
#define NAMEMEND_CHECK_RECORDING_SYSTEM_H_

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "doslayer/forwarding_system.h"
#include "doslayer/host_system.h"
#include "doslayer/thread_safety.h"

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

// One entry of a directory the run lists, or (entry null) the end of that
// listing.
struct SeenEntry {
  const std::string& directory;  // the host's spelling, as in FileChange
  SystemHandle handle = -1;  // the listed directory, open while it is listed
  const ListedEntry* entry = nullptr;
  std::uint16_t error = 0;  // at the end: 0, or the DOS code that stopped it
};

class RecordingSystem : public ForwardingSystem {
 public:
  using FieldRead = std::function<void(const SeenField& field)>;
  using EntryListed = std::function<void(const SeenEntry& seen)>;

  explicit RecordingSystem(HostSystem& real);
  ~RecordingSystem() override;  // closes what the run left open
  RecordingSystem(const RecordingSystem&) = delete;
  RecordingSystem& operator=(const RecordingSystem&) = delete;

  // Both callbacks are set before the run starts.
  void OnFieldRead(FieldRead fieldRead) { fieldRead_ = std::move(fieldRead); }
  // Called for every entry the run's listings pass on, after the run has
  // seen it, and once at the end of each listing.
  void OnEntryListed(EntryListed entryListed) {
    entryListed_ = std::move(entryListed);
  }

  std::string transcript() const;
  // The files the run changes, in byte order of their directories and
  // names (the order one worker changes the files of one directory in).
  std::vector<FileChange> Changes() const;
  // How many files the run changes (a file of several names once).
  std::size_t changedFiles() const;
  // The refusals, in the same order. A file the run could not open for
  // reading, or a directory it could not open or list (with an empty
  // name), for want of descriptors or memory, is one too.
  std::vector<Refusal> refusals() const;
  // The whole content the file would have after the run, given what it
  // holds now; none when the run leaves it as it is.
  std::optional<std::string> FinalContent(const FileIdentity& identity,
                                          std::string_view realBytes) const;
  // Locks the run holds now (none is real).
  std::size_t locksHeld() const;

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
  SystemReply RenameFile(const DosPath& from, const DosPath& to,
                         bool replace) override;
  SystemReply RemoveFile(const DosPath& path) override;
  std::uint16_t SetFileLength(SystemHandle file, std::uint64_t length) override;
  std::uint16_t LockRegion(SystemHandle file, bool lock, bool exclusive,
                           std::uint64_t offset, std::uint64_t length) override;
  std::uint16_t TestLock(SystemHandle file, bool exclusive,
                         std::uint64_t offset, std::uint64_t length) override;
  SystemOpen OpenDirectory(const DosPath& path) override;
  std::uint16_t ListDirectory(
      SystemHandle directory,
      const std::function<void(const ListedEntry&)>& visit) override;
  void CloseDirectory(SystemHandle directory) override;
  // Every stream is a file: the run writes its plain form.
  StreamKind StandardStreamKind(int stream) override;
  SystemReply WriteStream(int stream, const void* buffer,
                          std::uint32_t count) override;
  SystemReply ReadStream(int stream, void* buffer,
                         std::uint32_t count) override;
  int ConsoleWidth() override;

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
  // Where a read of the file as the run leaves it falls: wanted bytes in
  // all, of which the first fromReal come from the real file.
  struct ReadSpan {
    std::uint64_t wanted = 0;
    std::uint64_t fromReal = 0;
  };
  using Key = std::pair<std::uint64_t, std::uint64_t>;
  // A directory's spelling and an entry's name in it.
  using NamePlace = std::pair<const std::string*, std::string>;
  struct KeyHash {
    std::size_t operator()(const Key& key) const {
      return static_cast<std::size_t>(
          (key.second ^ (key.first << 17)) * 0x9E3779B97F4A7C15U >> 16);
    }
  };
  struct Open;
  // A region of a file that an open of it holds locked.
  struct Held {
    const Open* owner = nullptr;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
  };
  // The overlays and held locks of the files whose identities fall in it,
  // on cache lines of its own, so that workers on other shards never wait
  // on its lines.
  struct alignas(64) Shard {
    mutable Mutex mutex;
    std::unordered_map<Key, Overlay, KeyHash> overlays GUARDED_BY(mutex);
    std::unordered_map<Key, std::vector<Held>, KeyHash> locks GUARDED_BY(mutex);
    // The names under which the run opened, for writing, a file that more
    // than one entry names: a change to it shows under each of them.
    std::unordered_map<Key, std::vector<NamePlace>, KeyHash> names
        GUARDED_BY(mutex);
    std::atomic<std::uint64_t> made{0};  // overlays made in it so far
    // A bit for each 512th of the identities' hashes, set once an overlay
    // of such a file is made: a clear bit tells, without the mutex, that
    // the file has none.
    std::array<std::atomic<std::uint64_t>, 8> present{};
  };
  // An open file: its opener's alone, and only its opener's thread touches
  // what changes in it.
  struct Open {
    SystemHandle real = -1;  // -1 for a file that exists in the overlay only
    FileIdentity identity;
    Shard* shard = nullptr;  // its identity's
    // The spelling of the directory it was opened in.
    const std::string* directory = nullptr;
    std::string name;
    std::uint64_t size = 0;  // when it was opened
    bool writing = false;
    bool fieldRead = false;
    bool locked = false;             // it has held a lock in the overlay
    Overlay* overlay = nullptr;      // the file's, once it has one
    std::uint64_t overlaysSeen = 0;  // its shard's made when overlay was sought
    // Opened for reading alone: the bytes of the real file from aheadStart
    // on, as one read of kAhead bytes gave them, once read; none again
    // once such a read failed.
    bool readAhead = false;
    bool aheadFailed = false;
    std::string ahead;
    std::uint64_t aheadStart = 0;
  };
  // The most files open at once (the run's workers open one each).
  static constexpr std::size_t kSlots = 256;
  static constexpr std::size_t kShards = 64;  // ShardOf gives 6 bits
  // The block a file opened for reading alone is read ahead in, and the
  // most bytes a read may ask to be served from it.
  static constexpr std::uint32_t kAhead = 65536;
  static constexpr std::uint32_t kServedAhead = 4096;

  static Key KeyOf(const FileIdentity& identity) {
    return {identity.volume, identity.file};
  }
  static std::size_t ShardOf(const FileIdentity& identity);  // its index
  static std::uint64_t LengthOf(const Overlay& overlay, std::uint64_t realSize);
  static ReadSpan SpanOf(const Overlay& overlay, std::uint64_t realSize,
                         std::uint64_t offset, std::uint64_t count);
  // Puts the bytes the run wrote over the wanted bytes at offset.
  static void PutWritten(const Overlay& overlay, std::uint64_t offset,
                         char* bytes, std::uint64_t wanted);
  // The file as the run leaves it, from offset, at most count bytes, where
  // realBytes are what the real file holds from its start.
  static std::string ReadThrough(const Overlay& overlay,
                                 std::string_view realBytes,
                                 std::uint64_t realSize, std::uint64_t offset,
                                 std::uint64_t count);

  Open* OpenOf(SystemHandle file);
  // Reads count bytes at offset of a file opened for reading alone, which
  // has no overlay, from the block read ahead where it holds them: the
  // same bytes, and the same reply, as a read of the real file at once.
  SystemReply ReadAhead(Open& open, char* bytes, std::uint32_t count,
                        std::uint64_t offset);
  // Adds the open under a handle of the recording's own; -1 when every slot
  // is taken.
  SystemHandle AddHandle(std::unique_ptr<Open> open);
  // The file's overlay, or null when it has none; its shard's mutex not
  // held.
  Overlay* OverlayOf(Open& open);
  // A new overlay for the file, with what the real file holds now.
  Overlay NewOverlay(const Open& open);
  // Calls change with the file's overlay, made first where it has none,
  // under its shard's mutex.
  template <typename Change>
  void ChangeOverlay(Open& open, const Change& change);
  // Adds what the open gave as a handle of the run's, and notes that it
  // was refused. directory: the spelling of the one it was opened in.
  // When memory runs out on the way it closes the real handle and raises
  // std::bad_alloc, adding nothing.
  SystemOpen AddOpen(SystemOpen opened, SystemAccess access,
                     const std::string* directory, std::string_view name)
      EXCLUDES(mutex_);
  // AddOpen's work; the real handle is AddOpen's to close when it raises.
  SystemOpen AddOpenOrRaise(SystemOpen opened, SystemAccess access,
                            const std::string* directory, std::string_view name)
      EXCLUDES(mutex_);
  static bool HeldByAnother(const Shard& shard, const Open& open,
                            std::uint64_t offset, std::uint64_t length)
      REQUIRES(shard.mutex);
  void Refuse(Refusal refusal) EXCLUDES(mutex_);
  // Withdraws the refusals for want of descriptors or memory of the name.
  void WithdrawWants(const std::string& directory, std::string_view name)
      REQUIRES(mutex_);
  // The directory part of path in the host's spelling, and its last name.
  std::pair<const std::string*, std::string> SplitPath(const DosPath& path)
      EXCLUDES(mutex_);
  // SplitPath, for a path the real system opened: when memory runs out it
  // closes the real handle and raises std::bad_alloc.
  std::pair<const std::string*, std::string> SplitOpenedPath(
      const DosPath& path, const SystemOpen& opened) EXCLUDES(mutex_);
  // The spelling kept for the recording's life that equals spelling.
  const std::string* Kept(std::string spelling) EXCLUDES(directoriesMutex_);
  // Marks the identity's overlay made in its shard, whose mutex is held.
  static void MarkPresent(Shard& shard, const Key& key) REQUIRES(shard.mutex);
  static bool MayBePresent(const Shard& shard, const Key& key);
  // The host's spelling of a directory, as ShowDirectory gives it.
  std::string SpellingOf(const DosPath& directory) EXCLUDES(mutex_);
  // The spelling of a directory the run opened; empty for another.
  const std::string* SpellingOf(SystemHandle directory) const;

  FieldRead fieldRead_;
  EntryListed entryListed_;
  // Handle h is slot h - 1; a slot is taken and given back atomically.
  struct alignas(64) Slot {
    std::atomic<Open*> open{nullptr};
  };
  std::array<Slot, kSlots> slots_{};
  std::array<Shard, kShards> shards_;
  std::atomic<std::uint64_t> nextMade_{1};  // identities of files it makes
  // The directories the run holds open, with their spellings.
  using DirectoryTable =
      std::vector<std::pair<SystemHandle, const std::string*>>;
  mutable Mutex directoriesMutex_;
  std::set<std::string, std::less<>> spellings_ GUARDED_BY(directoriesMutex_);
  // Every table made; the last is the one in use.
  std::vector<std::unique_ptr<const DirectoryTable>> tables_
      GUARDED_BY(directoriesMutex_);
  std::atomic<const DirectoryTable*> directories_{nullptr};
  mutable Mutex mutex_;
  std::vector<Refusal> refusals_ GUARDED_BY(mutex_);
  // Refusals for want of descriptors or memory, which a later open of the
  // same name (by the run's own thread, after its workers) withdraws.
  std::atomic<std::size_t> wants_{0};
  std::string transcript_ GUARDED_BY(mutex_);
};

}  // namespace namemend

#endif  // NAMEMEND_CHECK_RECORDING_SYSTEM_H_
