// What one operating system gives the portable host: files opened by name
// and read and written at an offset, directories listed, region locks, the
// standard streams and the console's facts. Each host folder implements it
// with system calls and maps the system's errors onto DOS codes; every DOS
// rule above these calls lives once, in the portable host.
#ifndef NAMEMEND_DOSLAYER_HOST_SYSTEM_H_
#define NAMEMEND_DOSLAYER_HOST_SYSTEM_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "doslayer/dos_formats.h"
#include "doslayer/dos_path.h"

namespace namemend {

// What a directory entry is, as far as DOS cares.
enum class EntryKind : std::uint8_t {
  Missing,      // no such entry, or (in a listing) a kind only a look tells
  RegularFile,  // a regular file, or a link that leads to one
  Directory,
  Other,  // a device, a FIFO, a socket, or anything else that is no file
};

// Which file an entry is, as the system tells files apart: the device and
// inode on POSIX, the volume serial number and file index on Windows, and
// where the system keeps it the file's time of birth (so that a number
// given again to a file made later tells another file). Two names with
// one identity are one file; all zero when it is not known.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t file = 0;
  std::uint64_t made = 0;  // 0: not kept
  bool known() const { return volume != 0 || file != 0; }
  bool operator==(const FileIdentity&) const = default;
  // Any order, so that identities can be keys.
  friend bool operator<(const FileIdentity& a, const FileIdentity& b) {
    if (a.volume != b.volume) return a.volume < b.volume;
    if (a.file != b.file) return a.file < b.file;
    return a.made < b.made;
  }
};

// The facts of one entry that a directory search reports.
struct EntryFacts {
  EntryKind kind = EntryKind::Missing;
  bool readOnly = false;  // the file refuses writing (its owner's bit)
  bool hidden = false;
  bool system = false;
  std::uint64_t size = 0;
  LocalTime modified;
  FileIdentity identity;  // known after an open; a listing may leave it out
  // How many directory entries name the file (its hard links), known
  // after an open; 1 where the system does not tell.
  std::uint32_t links = 1;
};

// The system's own token for an open file or directory.
using SystemHandle = std::intptr_t;

// The outcome of a system call: a DOS error code, or 0 and the call's value.
// systemError is the system's own code for a failure, where the call kept
// it (errno on POSIX, GetLastError on Windows); 0 when it is not known.
struct SystemReply {
  std::uint16_t error = 0;
  std::uint64_t value = 0;
  std::uint32_t systemError = 0;
};

// The outcome of opening an existing entry: error 0 and the entry's facts
// (its kind and read-only bit at least; for a regular file, also an open
// handle), or a DOS error code.
struct SystemOpen {
  std::uint16_t error = 0;
  SystemHandle handle = -1;  // only for a regular file
  EntryFacts facts;
  bool created = false;           // CreateFile made a new file
  std::uint32_t systemError = 0;  // as in SystemReply
};

enum class SystemAccess : std::uint8_t { Read, Write, ReadWrite };

// How CreateFile makes a file.
struct CreateOptions {
  bool readOnly = false;   // the new file refuses writing
  bool onlyNew = false;    // an existing entry of that name gives 80
  bool ownerOnly = false;  // the new file is its owner's alone to read
};

// The kinds of the standard streams.
enum class StreamKind : std::uint8_t {
  Closed,
  Console,          // the interactive display
  CharacterDevice,  // another character device (such as the null device)
  FileOrPipe,
};

// One entry of a directory listing: its host name and its kind as the
// listing tells it (Missing: a link or an entry of untold kind, to be
// looked at with EntryFactsIn). facts is null where the listing gives no
// more; such an entry is neither hidden nor system. link is set for an
// entry that is itself a link (its kind is then Missing).
struct ListedEntry {
  std::string_view name;
  EntryKind kind = EntryKind::Missing;
  const EntryFacts* facts = nullptr;
  bool link = false;
};

// The host's own spelling of a directory, for showing to a user: the path
// as the system finds it, ending in its separator, and 0; or the DOS code
// that finding it gave (the spelling then is the name as written).
struct ShownDirectory {
  std::string path;
  std::uint16_t error = 0;
};

// Writes count bytes by as many calls of write_some(done) as it takes, each
// handed the bytes done so far and giving a SystemReply of what it took:
// the bytes written in all, and an error only when none could be.
template <typename WriteSome>
SystemReply WriteAll(std::uint32_t count, WriteSome write_some) {
  std::uint32_t done = 0;
  while (done < count) {
    const SystemReply reply = write_some(done);
    if (reply.error != 0 || reply.value == 0) {
      if (done > 0) break;
      return SystemReply{reply.error, 0, reply.systemError};
    }
    done += static_cast<std::uint32_t>(reply.value);
  }
  return SystemReply{0, done};
}

// Threads: one system serves a run's workers, each on a thread of its own
// with a host of its own, and the check's reviews beside them. Every call
// but those of the standard streams and the console (StandardStreamKind to
// ConsoleWidth, made by one thread at a time) may come from several
// threads at once. A handle is used only by the thread that opened it,
// except a directory that the run's thread opened: workers open names in
// it and look at its entries at once (OpenFileIn, EntryFactsIn), and it is
// not closed while they work. An implementation keeps whatever it holds
// across calls (a table of handles, a cache) locked or per thread, so that
// calls made at once never see each other's half-made state.
class HostSystem {
 public:
  virtual ~HostSystem() = default;

  // Opens the existing entry that path names. Reading follows a link in the
  // last component; writing (Write, ReadWrite) never does: a link there
  // comes back as Other. sharing is the DOS sharing mode (0 compatibility,
  // 1 deny both, 2 deny write, 3 deny read, 4 deny none), which a host may
  // ignore. Nothing blocks, and the entry is looked at before it is opened,
  // so no device, FIFO or socket is ever opened, even one swapped in
  // meanwhile: an entry that is no regular file comes back with its kind
  // and no handle, and so does a read-only file asked for writing. A
  // handle's facts carry the file's identity.
  virtual SystemOpen OpenFile(const DosPath& path, SystemAccess access,
                              std::uint8_t sharing) = 0;
  // The same for the entry name of a directory that OpenDirectory opened,
  // looked up in that directory only (found without regard to letter case
  // where the system needs it), never by a path from elsewhere.
  virtual SystemOpen OpenFileIn(SystemHandle directory, std::string_view name,
                                SystemAccess access, std::uint8_t sharing) = 0;
  // Opens path for reading and writing, making an empty file when there is
  // none. An existing file is opened as it is, never through a link, and
  // not emptied: its facts tell what it is; with onlyNew it is not opened
  // at all and gives 80.
  virtual SystemOpen CreateFile(const DosPath& path,
                                const CreateOptions& options) = 0;
  virtual void CloseFile(SystemHandle file) = 0;

  // Reads up to count bytes at offset. Value: the bytes read (0 at the end).
  virtual SystemReply ReadAt(SystemHandle file, void* buffer,
                             std::uint32_t count, std::uint64_t offset) = 0;
  // Writes count bytes at offset, as many calls as it takes. Value: the
  // bytes written; an error only when none could be.
  virtual SystemReply WriteAt(SystemHandle file, const void* buffer,
                              std::uint32_t count, std::uint64_t offset) = 0;
  // Value: the file's length.
  virtual SystemReply FileLength(SystemHandle file) = 0;
  // Writes everything written to the file so far through to the disk, as
  // far as the system can tell; an error when it cannot.
  virtual SystemReply FlushFile(SystemHandle file) = 0;
  // Renames the regular file from to the name to in the same directory.
  // An entry named to is never replaced (80) unless replace is set, and
  // then only a regular file (anything else gives 5); no link is
  // followed. A replaced file's permissions pass to the renamed one where
  // the system keeps them. The directory is flushed to the disk before it
  // returns. Both names are taken as written, never looked up without
  // regard to letter case.
  virtual SystemReply RenameFile(const DosPath& from, const DosPath& to,
                                 bool replace) = 0;
  // Removes the name of a regular file, spelled as written (never a link's
  // target).
  virtual SystemReply RemoveFile(const DosPath& path) = 0;
  // The system's own words for a failure: those of system_error where it
  // is known (not 0), else those of the system error that the DOS code
  // stands for. Safe to call from several threads at once.
  virtual std::string ErrorText(std::uint16_t dos_error,
                                std::uint32_t system_error) = 0;
  // Cuts or extends the file to length. Gives 0 or a DOS error code.
  virtual std::uint16_t SetFileLength(SystemHandle file,
                                      std::uint64_t length) = 0;
  // Locks (exclusive: for writing, else shared) or unlocks length bytes
  // from offset, never waiting. 33 when another process holds a lock
  // there; 0 or another DOS error code otherwise.
  virtual std::uint16_t LockRegion(SystemHandle file, bool lock, bool exclusive,
                                   std::uint64_t offset,
                                   std::uint64_t length) = 0;
  // Whether LockRegion would lock now: 0 when it would, 33 when another
  // process holds a lock there, another DOS code otherwise. Leaves no lock
  // behind (a host that can only try a lock releases it at once).
  virtual std::uint16_t TestLock(SystemHandle file, bool exclusive,
                                 std::uint64_t offset,
                                 std::uint64_t length) = 0;

  // Opens the directory that path names for listing. 3 when there is none.
  virtual SystemOpen OpenDirectory(const DosPath& path) = 0;
  // Calls visit for every entry of the directory but "." and "..". Gives 0
  // or a DOS error code.
  virtual std::uint16_t ListDirectory(
      SystemHandle directory,
      const std::function<void(const ListedEntry&)>& visit) = 0;
  // The facts of the entry name of the directory, a link followed; kind
  // Missing when it is gone or leads nowhere.
  virtual EntryFacts EntryFactsIn(SystemHandle directory,
                                  std::string_view name) = 0;
  virtual void CloseDirectory(SystemHandle directory) = 0;

  // The standard streams, 0 to 2.
  virtual StreamKind StandardStreamKind(int stream) = 0;
  // Writes every byte, as many calls as it takes. Value: the bytes written.
  virtual SystemReply WriteStream(int stream, const void* buffer,
                                  std::uint32_t count) = 0;
  virtual SystemReply ReadStream(int stream, void* buffer,
                                 std::uint32_t count) = 0;
  // The console's width in columns; 0 when it cannot be learnt.
  virtual int ConsoleWidth() = 0;

  // The longest name, in bytes, that the system can take.
  virtual std::size_t PathLimit() = 0;

  // How many CPUs this process may run on now: those the system lets it be
  // scheduled on, fewer where a CPU quota allows less time; 0 when it
  // cannot be told.
  virtual unsigned UsableCpus() = 0;

  // Where the directory that path names lies, in the host's own spelling,
  // for showing to a user (from the root where the system can tell it; it
  // is never used to reach anything).
  virtual ShownDirectory ShowDirectory(const DosPath& path) = 0;
  // The current directory as an absolute DOS name that this system reads
  // back as the same directory; empty when it cannot be told or named.
  virtual std::string CurrentDirectory() = 0;

  // Called on a worker's own thread before its first call: the system may
  // give that thread state of its own, so that the calls of several
  // workers do not wait on each other. What the thread opens afterwards
  // is its own. kept are the handles the worker goes on using (the
  // directories of the searches it opens names in); a system that gives
  // the thread a table of its own keeps no other handle of the run's in
  // it, so that the worker has every free descriptor the process has.
  virtual void PrepareWorker(std::span<const SystemHandle> kept) = 0;
};

}  // namespace namemend

#endif  // NAMEMEND_DOSLAYER_HOST_SYSTEM_H_
