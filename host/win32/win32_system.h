// The system calls of a Windows host under the portable host: DOS paths
// spelled as wide names in the long form (drives and UNC names real, letter
// case the file system's, no limit of 260 characters), files over handles
// with real sharing modes and byte-range locks, directories listed with
// FindFirstFileExW, and the console on the standard handles (written in
// UTF-16, whatever its code page). Its file and directory calls may be made
// from several threads at once.
#ifndef NAMEMEND_HOST_WIN32_WIN32_SYSTEM_H_
#define NAMEMEND_HOST_WIN32_WIN32_SYSTEM_H_

#include <array>
#include <map>
#include <string>

#include "doslayer/host_system.h"
#include "doslayer/thread_safety.h"
#include "host/win32/win32_console_text.h"

namespace namemend {

class Win32System : public HostSystem {
 public:
  Win32System() = default;
  Win32System(const Win32System&) = delete;
  Win32System& operator=(const Win32System&) = delete;
  // Shows what is held of a character never finished on a console.
  ~Win32System() override;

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
  SystemReply FlushFile(SystemHandle file) override;
  SystemReply RenameFile(const DosPath& from, const DosPath& to,
                         bool replace) override;
  SystemReply RemoveFile(const DosPath& path) override;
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
  StreamKind StandardStreamKind(int stream) override;
  SystemReply WriteStream(int stream, const void* buffer,
                          std::uint32_t count) override;
  SystemReply ReadStream(int stream, void* buffer,
                         std::uint32_t count) override;
  int ConsoleWidth() override;
  // 32767: what the long form of a name allows (kLongPathLimit).
  std::size_t PathLimit() override;
  // The CPUs of the process's affinity mask; all the system's where the
  // mask cannot be had (a process whose threads span processor groups).
  unsigned UsableCpus() override;
  ShownDirectory ShowDirectory(const DosPath& path) override;
  std::string CurrentDirectory() override;
  // Nothing: the handles of a process need no sharing out.
  void PrepareWorker(std::span<const SystemHandle> kept) override;

 private:
  // An open directory: its wide prefix (see WideDirectoryPrefix), and a
  // handle that keeps it where it is while it is open.
  struct OpenDirectoryEntry {
    std::wstring prefix;
    void* held = nullptr;  // a HANDLE
  };
  // The prefix of an open directory; false when there is none.
  bool PrefixOf(SystemHandle directory, std::wstring& prefix)
      EXCLUDES(directoriesMutex_);

  // The open directories, each under a number of the host's. Workers of
  // one run open and list in them from several threads at once.
  SharedMutex directoriesMutex_;
  std::map<SystemHandle, OpenDirectoryEntry> directories_
      GUARDED_BY(directoriesMutex_);
  SystemHandle nextDirectory_ GUARDED_BY(directoriesMutex_) = 1;
  // What each standard stream that is a console (1 and 2) still holds of
  // a character. Only the run's own thread writes to the streams.
  std::array<ConsoleText, 3> consoleText_;
};

}  // namespace namemend

#endif  // NAMEMEND_HOST_WIN32_WIN32_SYSTEM_H_
