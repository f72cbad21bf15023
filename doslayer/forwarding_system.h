// A system that passes every call on to another one, so that a system that
// changes a few calls derives from it and overrides only those.
//
// Threads: it keeps nothing of its own, so it may be called from as many
// threads at once as the system it forwards to.
#ifndef NAMEMEND_DOSLAYER_FORWARDING_SYSTEM_H_
#define NAMEMEND_DOSLAYER_FORWARDING_SYSTEM_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "doslayer/host_system.h"

namespace namemend {

// Overrides the whole HostSystem interface, so a derived class is complete with just the calls it
// changes. A call that the target makes on itself does not come back through an override in the
// derived class.
class ForwardingSystem : public HostSystem {
 public:
  // Borrows the target without owning it: target must outlive this object.
  explicit ForwardingSystem(HostSystem& target) : target_(target) {}

  // The system every call goes to.
  HostSystem& target() const { return target_; }

  // The target's handle comes back unwrapped, so a derived class can pass it to the other calls as
  // it is. One that hands out handles of its own has to override the calls that take a handle as
  // well.
  SystemOpen OpenFile(const DosPath& path, SystemAccess access,
                      std::uint8_t sharing) override {
    return target_.OpenFile(path, access, sharing);
  }
  // A separate way to open a file, which does not pass through OpenFile: a derived class that
  // changes how files open must consider both, and CreateFile too.
  SystemOpen OpenFileIn(SystemHandle directory, std::string_view name,
                        SystemAccess access, std::uint8_t sharing) override {
    return target_.OpenFileIn(directory, name, access, sharing);
  }
  SystemOpen CreateFile(const DosPath& path,
                        const CreateOptions& options) override {
    return target_.CreateFile(path, options);
  }
  void CloseFile(SystemHandle file) override { target_.CloseFile(file); }
  SystemReply ReadAt(SystemHandle file, void* buffer, std::uint32_t count,
                     std::uint64_t offset) override {
    return target_.ReadAt(file, buffer, count, offset);
  }
  SystemReply WriteAt(SystemHandle file, const void* buffer,
                      std::uint32_t count, std::uint64_t offset) override {
    return target_.WriteAt(file, buffer, count, offset);
  }
  SystemReply FileLength(SystemHandle file) override {
    return target_.FileLength(file);
  }
  SystemReply FlushFile(SystemHandle file) override {
    return target_.FlushFile(file);
  }
  SystemReply RenameFile(const DosPath& from, const DosPath& to,
                         bool replace) override {
    return target_.RenameFile(from, to, replace);
  }
  SystemReply RemoveFile(const DosPath& path) override {
    return target_.RemoveFile(path);
  }
  // Goes to the same system that gave the replies, since systemError is a number of that system's
  // own.
  std::string ErrorText(std::uint16_t dosError,
                        std::uint32_t systemError) override {
    return target_.ErrorText(dosError, systemError);
  }
  std::uint16_t SetFileLength(SystemHandle file,
                              std::uint64_t length) override {
    return target_.SetFileLength(file, length);
  }
  std::uint16_t LockRegion(SystemHandle file, bool lock, bool exclusive,
                           std::uint64_t offset,
                           std::uint64_t length) override {
    return target_.LockRegion(file, lock, exclusive, offset, length);
  }
  std::uint16_t TestLock(SystemHandle file, bool exclusive,
                         std::uint64_t offset, std::uint64_t length) override {
    return target_.TestLock(file, exclusive, offset, length);
  }
  SystemOpen OpenDirectory(const DosPath& path) override {
    return target_.OpenDirectory(path);
  }
  // The target calls visit directly while it lists. To drop or change entries, a derived class
  // passes the target a visitor of its own that wraps this one.
  std::uint16_t ListDirectory(
      SystemHandle directory,
      const std::function<void(const ListedEntry&)>& visit) override {
    return target_.ListDirectory(directory, visit);
  }
  EntryFacts EntryFactsIn(SystemHandle directory,
                          std::string_view name) override {
    return target_.EntryFactsIn(directory, name);
  }
  void CloseDirectory(SystemHandle directory) override {
    target_.CloseDirectory(directory);
  }
  StreamKind StandardStreamKind(int stream) override {
    return target_.StandardStreamKind(stream);
  }
  SystemReply WriteStream(int stream, const void* buffer,
                          std::uint32_t count) override {
    return target_.WriteStream(stream, buffer, count);
  }
  SystemReply ReadStream(int stream, void* buffer,
                         std::uint32_t count) override {
    return target_.ReadStream(stream, buffer, count);
  }
  int ConsoleWidth() override { return target_.ConsoleWidth(); }
  std::size_t PathLimit() override { return target_.PathLimit(); }
  unsigned UsableCpus() override { return target_.UsableCpus(); }
  ShownDirectory ShowDirectory(const DosPath& path) override {
    return target_.ShowDirectory(path);
  }
  std::string CurrentDirectory() override { return target_.CurrentDirectory(); }
  // Runs on the caller's thread, which matters here: the target may set up state for the very
  // thread that calls it.
  void PrepareWorker(std::span<const SystemHandle> kept) override {
    target_.PrepareWorker(kept);
  }

 private:
  // A reference cannot be bound again, so the target stays the same for the object's life and the
  // object cannot be assigned to.
  HostSystem& target_;
};

}  // namespace namemend

#endif  // NAMEMEND_DOSLAYER_FORWARDING_SYSTEM_H_
