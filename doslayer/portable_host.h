// The Host every system shares: the DOS rules over one system's calls. It
// keeps the handle table (with each handle's position), the access-code,
// regular-file and read-only rules, the transfer area, the break flag, the
// version, the command tail, the search table with its find data blocks and
// the byte order of their entries; the HostSystem below it only makes the
// calls.
//
// Threads: a PortableHost serves one thread. The workers of one run each
// have one of their own (MakeWorker) over the same system, whose calls
// must then be safe to make from several threads at once; they read the
// searches of the host that made them, which makes no search meanwhile.
#ifndef NAMEMEND_DOSLAYER_PORTABLE_HOST_H_
#define NAMEMEND_DOSLAYER_PORTABLE_HOST_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "doslayer/dos_names.h"
#include "doslayer/host.h"
#include "doslayer/host_system.h"
#include "doslayer/lazy_find_data.h"

namespace namemend {

// True when an entry with these facts belongs in a search with the
// attribute mask: mask 0 gives regular files (a link counting as what it
// leads to) that are neither hidden nor system; the hidden, system and
// directory bits add those.
bool FoundByMask(const EntryFacts& facts, std::uint16_t attributes);

// True iff a search with this pattern lists an entry of this name: a name
// DOS can hold, matching the pattern. (The attribute mask then decides by
// the entry's facts: FoundByMask.)
bool SearchListsName(std::string_view name, const DosPattern& pattern);

// The DOS code an open that the system answered so gives: its error, or 5
// for anything but a regular file and for a read-only file opened for
// writing (whoever runs the program); 0 when the open stands.
std::uint16_t OpenRefusal(const SystemOpen& opened, bool writing);

class PortableHost : public Host, public LazyFindData {
 public:
  // The most searches kept at once; starting one more drops the oldest,
  // whose next find-next then gives 18.
  static constexpr std::size_t kMaxSearches = 32;

  // arguments: the program's arguments, without its name.
  PortableHost(HostSystem& system, std::vector<std::string> arguments);
  // The same over a system that the host owns and outlives.
  PortableHost(std::unique_ptr<HostSystem> system,
               std::vector<std::string> arguments);
  ~PortableHost() override;
  PortableHost(const PortableHost&) = delete;
  PortableHost& operator=(const PortableHost&) = delete;

  // DOS 5.00.
  DosVersion GetVersion() override;
  // Kept here, off at the start; it changes nothing else.
  bool GetBreakFlag() override;
  void SetBreakFlag(bool on) override;
  // A standard stream on the console: a character device that is the
  // console output (80h | 02h); another character device 80h; a file or
  // pipe 0. A file handle 0. 6 for a handle that is not open.
  DosReply GetDeviceInfo(std::uint16_t handle) override;
  void DirectConsoleOutput(std::uint8_t byte) override;
  // Access 3 gives 12; a name longer than the path limit 3. Only a regular
  // file opens (anything else 5), and a read-only file only for reading
  // (5 otherwise, whoever runs the program). A name whose directory part
  // is written as a live search's pattern wrote it opens in the directory
  // that search reads, and only there. Handles are the lowest free from 5
  // on.
  DosReply Open(const char* name, std::uint8_t mode) override;
  // Empties an existing regular file that is not read-only, or makes a new
  // one with the attribute's read-only bit; the handle reads and writes.
  DosReply Create(const char* name, std::uint16_t attribute) override;
  // The same for a name that no entry has yet; 80 when one has.
  DosReply CreateNew(const char* name, std::uint16_t attribute) override;
  DosReply Close(std::uint16_t handle) override;
  // A handle that was not opened for the direction gives 5.
  DosReply Read(std::uint16_t handle, void* buffer,
                std::uint16_t count) override;
  DosReply Write(std::uint16_t handle, const void* buffer,
                 std::uint16_t count) override;
  // The position is the host's own, so a move makes no system call but for
  // the length a move from the end needs. A move before the start gives 5;
  // offsets past 4 GiB report 4294967295.
  DosReply Seek(std::uint16_t handle, SeekMethod method,
                std::int32_t distance) override;
  DosReply LockRegion(std::uint16_t handle, bool lock, std::uint32_t offset,
                      std::uint32_t length) override;
  std::uint8_t* GetTransferArea() override;
  void SetTransferArea(std::uint8_t* area) override;
  // The entries whose host name is a valid DOS name matching the pattern
  // by DOS's rules and that the mask wants (FoundByMask), in byte order of
  // their names, each once. A search lasts until its transfer area starts
  // another (or the oldest of too many is dropped): its names open where
  // it listed them, also after find-next has given 18. The list is fixed here:
  // an entry added or removed later may or may not be seen. Errors: 3 for a
  // directory that does not exist or a pattern longer than the path limit, 2
  // when nothing matches (find-next then gives 18).
  DosReply FindFirst(const char* pattern, std::uint16_t attributes) override;
  DosReply FindNext() override;
  // An entry whose listing told only its kind (a regular file or a
  // directory) gets its attribute, size, time and date when they are asked
  // for, from a look at it then. An entry that is gone by then, or whose
  // search was dropped for a newer one, reads as an empty file with the
  // archive bit, dated 1 January 1980.
  void CompleteFindData(std::uint8_t* block) override;
  // A blank before each argument.
  std::string CommandTail() override;
  // The console's width, or 80 when the system cannot tell it.
  int ConsoleWidth() override;
  std::size_t PathLimit() override;
  // The file's links as the system told them at the open.
  std::uint32_t NameCount(std::uint16_t handle) override;

  // 68h: writes what was written through the handle through to the disk.
  DosReply CommitFile(std::uint16_t handle);
  // Gives the file from the name to in the same directory (as 56h, but
  // never replacing an entry to has, which gives 80, unless replace, and
  // then only a regular file; never through a link), with the directory
  // flushed to the disk before it returns. Both names as written.
  DosReply RenameFile(const char* from, const char* to, bool replace);
  // 41h: removes the name of a regular file.
  DosReply DeleteFile(const char* name);
  // The system's own words for a DOS error code: as 59h (get extended
  // error) tells it, those of the system's error that the last failed call
  // of this host met where it gave that code, else those for the code.
  std::string ErrorText(std::uint16_t error);

  // The CPUs the system lets this process use now; 0 when it cannot tell.
  unsigned UsableCpus();

  // The files open now, the standard streams not counted.
  int OpenFileCount() const;
  // The identity of the file that the handle was opened on; unknown for a
  // handle that is not open.
  FileIdentity IdentityOf(std::uint16_t handle);

  // A host of its own (handles, positions, transfer area) over the same
  // system, for a worker that opens what this host's searches list: a
  // name whose directory part is written as one of them wrote it opens
  // where that search listed it. Made on the worker's own thread, which
  // the system then prepares (HostSystem::PrepareWorker). This host must
  // outlive the worker and start or continue no search while it runs.
  std::unique_ptr<PortableHost> MakeWorker();

 private:
  struct OpenHandle {
    bool open = false;
    SystemHandle file = -1;
    std::uint64_t position = 0;
    bool canRead = false;
    bool canWrite = false;
    FileIdentity identity;
    std::uint32_t links = 1;
  };
  // A host name of at most 12 bytes, NUL-filled, as three big-endian words:
  // their order is the byte order of the names, and a sort of a large
  // directory compares whole words.
  using Name = std::array<std::uint32_t, 3>;
  // The fields of a find data block besides the name.
  struct FoundFields {
    std::uint8_t attribute = 0;
    std::uint16_t time = 0;
    std::uint16_t date = 0;
    std::uint32_t size = 0;
  };
  // An entry whose fields the listing (or a look at it) gave at once.
  struct KnownEntry {
    Name name{};
    FoundFields fields;
  };
  struct Search {
    std::uint32_t id = 0;
    SystemHandle directory = -1;
    std::string dosDirectory;  // the pattern's directory part, as written
    std::uint16_t attributes = 0;
    std::vector<Name> names;        // in byte order
    std::vector<KnownEntry> known;  // in byte order of their names
  };

  // The NUL-ended name, or an empty view with error 3 past the limit.
  bool WithinLimit(const char* name, std::string_view& out);
  DosReply Adopt(const SystemOpen& opened, bool can_read, bool can_write);
  // DosFail of error, kept with the system's code for ErrorText.
  DosReply Failed(std::uint16_t error, std::uint32_t system_error);
  DosReply CreateWith(const char* name, std::uint16_t attribute, bool only_new);
  OpenHandle* FileHandle(std::uint16_t handle);
  bool IsStandard(std::uint16_t handle) const;
  // True when a comes before b in byte order.
  static bool NameBefore(const Name& a, const Name& b);
  static Name NameOf(std::string_view name);
  // The name's bytes, NUL-ended (13 bytes).
  static void NameBytes(const Name& name, char* out);
  static FoundFields FieldsOf(const EntryFacts& facts);
  static void PutFields(const FoundFields& fields, std::uint8_t* block);
  // Writes the block of the entry at cursor: its fields when they are
  // known, else a mark that they are still to be filled.
  static void WriteMatch(const Search& search, std::uint32_t cursor,
                         std::uint8_t* block);
  Search* FindSearch(std::uint32_t id);
  void Drop(std::uint32_t id);

  // Destroyed after the destructor's body, which still closes through it.
  std::unique_ptr<HostSystem> ownedSystem_;
  HostSystem& system_;
  const PortableHost* lister_ = nullptr;  // whose searches a worker reads
  std::vector<std::string> arguments_;
  bool breakFlag_ = false;
  std::array<bool, 3> standardOpen_ = {true, true, true};
  std::vector<OpenHandle> handles_;  // indexed by DOS handle
  std::array<std::uint8_t, 128> ownTransferArea_{};
  std::uint8_t* transferArea_;
  std::vector<Search> searches_;  // oldest first
  std::uint32_t nextSearchId_ = 1;
  std::uint16_t lastError_ = 0;  // of the last call that failed through Failed
  std::uint32_t lastSystemError_ = 0;
};

}  // namespace namemend

#endif  // NAMEMEND_DOSLAYER_PORTABLE_HOST_H_
