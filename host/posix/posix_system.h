// The system calls of a POSIX host under the portable host: DOS paths
// spelled as host paths (looked up again without regard to letter case when
// the exact spelling names nothing), files over descriptors, directories
// over directory streams, record locks, and the console on the standard
// streams. It keeps no state of its own, so one PosixSystem may serve
// several threads at once.
#ifndef NAMEMEND_HOST_POSIX_POSIX_SYSTEM_H_
#define NAMEMEND_HOST_POSIX_POSIX_SYSTEM_H_

#include <string>

#include "doslayer/host_system.h"

namespace namemend {

class PosixSystem : public HostSystem {
 public:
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
  std::size_t PathLimit() override;
  // On Linux, the CPUs of the affinity mask, fewer where the cgroup's
  // quota allows less (cpu_allowance.h); elsewhere the CPUs online.
  unsigned UsableCpus() override;
  ShownDirectory ShowDirectory(const DosPath& path) override;
  std::string CurrentDirectory() override;
  // On Linux, a descriptor table of the thread's own, holding only the
  // standard streams and kept: opens and closes of one thread then never
  // wait on another's, and the run's descriptors take none of its room.
  void PrepareWorker(std::span<const SystemHandle> kept) override;
};

}  // namespace namemend

#endif  // NAMEMEND_HOST_POSIX_POSIX_SYSTEM_H_
