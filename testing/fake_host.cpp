/*
 * Answers DOS calls from a tree of files held in memory. Most FakeHost calls first write a line to
 * the log, then apply a fault the test has set, and hand the rest to a PortableHost, which reaches
 * the tree through the HostSystem interface. The tree keeps files and directories under canonical
 * names, so lookups, listings and lock checks come down to comparing strings. The two layers share
 * state: the tree reads settings and faults straight from the FakeHost's fields and adds its own
 * log lines and the output bytes there.
 */
#include "testing/fake_host.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>

#include "doslayer/dos_names.h"
#include "doslayer/host_system.h"
#include "doslayer/portable_host.h"

namespace namemend {
namespace {

// The root is the empty string, and a name without a separator lies in it: "MSGS\1.MSG" gives
// "MSGS", "MSGS" gives "", and "" gives "" again. Loops that climb the tree must therefore stop at
// the empty name themselves.
std::string ParentOf(const std::string& canonical) {
  const std::size_t slash = canonical.rfind('\\');
  return slash == std::string::npos ? std::string()
                                    : canonical.substr(0, slash);
}

// The directory must be canonical already, as capitals are made of the name alone. No separator
// follows the root, or stored names would begin with one: "" and "msgs" give "MSGS", then "MSGS"
// and "1.msg" give "MSGS\1.MSG".
std::string Joined(const std::string& directory, std::string_view name) {
  std::string path = directory;
  if (!path.empty()) path.push_back('\\');
  for (const char c : name) path.push_back(AsciiUpper(c));
  return path;
}

// The canonical form of a parsed DOS path: the drive and the root are the
// tree's own.
std::string CanonicalOf(const DosPath& path) {
  // Starts at the root and adds one component at a time, so a path without components comes out as
  // "", the root's own name.
  std::string out;
  for (const std::string_view component : path.components) {
    out = Joined(out, component);
  }
  return out;
}

// The most bytes a file of the tree may hold, and what a longer one gives.
constexpr std::uint64_t kDiskSize = std::uint64_t{1} << 28;
constexpr std::uint16_t kDiskFull = dos_error::kAccessDenied;

// Splits the packed DOS fields. The date holds years since 1980 in its top 7 bits, then 4 bits of
// month and 5 of day; the time holds 5 bits of hour, 6 of minute and 5 of seconds halved. Date
// 0x1E69 gives 15, 3 and 9, so 9 March 1995; time 0x6DBD gives 13:45 and 2 * 29 = 58 seconds. A
// zero date gives month 0 and day 0, which no calendar has.
LocalTime Unpacked(std::uint16_t time, std::uint16_t date) {
  return LocalTime{1980 + (date >> 9), (date >> 5) & 0x0F, date & 0x1F,
                   time >> 11,         (time >> 5) & 0x3F, 2 * (time & 0x1F)};
}

}  // namespace

// The in-memory system: files and directories by canonical name, open
// files and directories by token, each open file's lock regions.
class FakeHost::Tree : public HostSystem {
 public:
  // The tree serves the workers of a run at once, each call under one
  // mutex (a listing's callback may call back into the tree).
  using Guard = std::lock_guard<std::recursive_mutex>;

  // The root has to be in the set from the start: a missing file in the root is told from a
  // missing directory by finding "" here, and CreateFile refuses a name whose parent is not in the
  // set.
  explicit Tree(FakeHost& host) : host_(host) { directories.insert(""); }

  // Keys are canonical names. The map's order is also the order in which ListDirectory shows the
  // files.
  std::map<std::string, FakeFile> files;
  std::set<std::string> directories;

  SystemOpen OpenFile(const DosPath& path, SystemAccess access,
                      std::uint8_t /*sharing*/) override {
    const Guard guard(mutex_);
    return OpenCanonical(CanonicalOf(path), access);
  }
  // The name is taken relative to an open directory. A token that is not open is refused with an
  // error here, where the calls that use at() throw.
  SystemOpen OpenFileIn(SystemHandle directory, std::string_view name,
                        SystemAccess access,
                        std::uint8_t /*sharing*/) override {
    const Guard guard(mutex_);
    const auto it = openDirectories_.find(directory);
    if (it == openDirectories_.end()) return Refused(dos_error::kPathNotFound);
    return OpenCanonical(Joined(it->second, name), access);
  }
  SystemOpen CreateFile(const DosPath& path,
                        const CreateOptions& options) override {
    const Guard guard(mutex_);
    const std::string canonical = CanonicalOf(path);
    // The parent must exist, as on DOS: making a file does not make its directories. AddFile
    // differs in this.
    if (directories.count(ParentOf(canonical)) == 0) {
      return Refused(dos_error::kPathNotFound);
    }
    // A directory of that name counts as existing too. With onlyNew either one is refused; without
    // it, the call becomes an ordinary open for both directions, which leaves the old bytes in
    // place and gives no handle for a read-only file or a directory.
    if (files.count(canonical) != 0 || directories.count(canonical) != 0) {
      if (options.onlyNew) return Refused(dos_error::kFileExists);
      return OpenCanonical(canonical);
    }
    // The tree needs the host here because identities are numbered there, in one sequence with the
    // files that AddFile makes.
    files[canonical] = host_.NewFile("", options.readOnly);
    // A file just made read-only still opens (the fake keeps no access).
    SystemOpen created = OpenCanonical(canonical, SystemAccess::Read);
    created.created = true;
    return created;
  }
  void CloseFile(SystemHandle file) override {
    const Guard guard(mutex_);
    openFiles_.erase(file);
  }

  // Copies what lies between the offset and the end of the file, at most count bytes. In a file of
  // 10 bytes, a read of 8 at offset 8 gives 2, and one at offset 10 gives 0, which is a success
  // and means the end.
  SystemReply ReadAt(SystemHandle file, void* buffer, std::uint32_t count,
                     std::uint64_t offset) override {
    const Guard guard(mutex_);
    const std::string& bytes = BytesOf(file);
    // The offset is compared first, because the subtraction is unsigned and would wrap round to a
    // huge number for an offset past the end.
    const std::size_t n =
        offset >= bytes.size()
            ? 0
            : std::min<std::size_t>(count, bytes.size() - offset);
    if (n != 0) std::memcpy(buffer, bytes.data() + offset, n);
    return SystemReply{0, n};
  }
  SystemReply WriteAt(SystemHandle file, const void* buffer,
                      std::uint32_t count, std::uint64_t offset) override {
    const Guard guard(mutex_);
    // Checked before anything changes, so a refused write leaves the file as it was. A write that
    // ends exactly at the limit still fits.
    if (offset + count > kDiskSize) return SystemReply{kDiskFull, 0};
    std::string& bytes = BytesOf(file);
    // A write past the end fills the gap with zero bytes: 2 bytes at offset 12 of a 10-byte file
    // make it 14 long, with zeros at 10 and 11.
    if (bytes.size() < offset + count) bytes.resize(offset + count, '\0');
    std::memcpy(bytes.data() + offset, buffer, count);
    return SystemReply{0, count};
  }
  SystemReply FileLength(SystemHandle file) override {
    const Guard guard(mutex_);
    return SystemReply{0, BytesOf(file).size()};
  }
  // Flushes, placings and removals are logged in the host's calls, each
  // with the canonical names it touched.
  SystemReply FlushFile(SystemHandle file) override {
    const Guard guard(mutex_);
    // Logged before the injected error is returned, so a flush that fails shows in the log as
    // well. A token that is not open makes at() throw.
    host_.calls.push_back("FlushFile " + openFiles_.at(file).path);
    return SystemReply{host_.flushError, 0};
  }
  SystemReply RenameFile(const DosPath& from, const DosPath& to,
                         bool replace) override {
    const Guard guard(mutex_);
    const std::string source = CanonicalOf(from);
    const std::string target = CanonicalOf(to);
    const auto it = files.find(source);
    if (it == files.end()) return SystemReply{dos_error::kFileNotFound, 0};
    // A file cannot take the place of a directory, whatever replace says; replace matters just for
    // a target that is a file.
    if (directories.count(target) != 0) {
      return SystemReply{dos_error::kAccessDenied, 0};
    }
    if (files.count(target) != 0 && !replace) {
      return SystemReply{dos_error::kFileExists, 0};
    }
    // The entry is copied out before the erase, which ends the iterator's life. Because the erase
    // comes before the insertion, a move onto its own name with replace set keeps the file.
    // Identity, times and the read-only flag travel with it.
    FakeFile moved = it->second;
    files.erase(it);
    files[target] = std::move(moved);
    host_.calls.push_back("RenameFile " + source + " " + target);
    // The flush of the target's directory is part of the move here, so a test can check the log
    // for it directly after the RenameFile line. Refused moves log neither.
    host_.calls.push_back("FlushDirectory " + ParentOf(target));
    return SystemReply{};
  }
  SystemReply RemoveFile(const DosPath& path) override {
    const Guard guard(mutex_);
    const std::string canonical = CanonicalOf(path);
    // Directories are not in this map, so naming one gives "file not found" as well.
    if (files.erase(canonical) == 0) {
      return SystemReply{dos_error::kFileNotFound, 0};
    }
    host_.calls.push_back("RemoveFile " + canonical);
    return SystemReply{};
  }
  std::string ErrorText(std::uint16_t dos_error,
                        std::uint32_t system_error) override {
    return "fake error " + std::to_string(dos_error) + "/" +
           std::to_string(system_error);
  }
  std::uint16_t SetFileLength(SystemHandle file,
                              std::uint64_t length) override {
    const Guard guard(mutex_);
    // The injected error comes first and leaves the length as it was. Otherwise the file is cut,
    // or extended with zero bytes.
    if (host_.lengthError != 0) return host_.lengthError;
    if (length > kDiskSize) return kDiskFull;
    BytesOf(file).resize(length, '\0');
    return 0;
  }
  // Takes or drops a region for one open of a file. The exclusive flag is ignored, so two shared
  // locks conflict here like exclusive ones. A conflict is answered at once with a lock violation;
  // nothing waits.
  std::uint16_t LockRegion(SystemHandle file, bool lock, bool /*exclusive*/,
                           std::uint64_t offset,
                           std::uint64_t length) override {
    const Guard guard(mutex_);
    OpenedFile& open = openFiles_.at(file);
    // Regions are half open, so neighbours do not overlap. With 0 to 36 locked, a request for 4
    // bytes at 36 passes, since 36 < 0 + 36 is false; one for 4 bytes at 35 conflicts.
    const auto overlaps = [&](const Region& region) {
      return region.offset < offset + length &&
             offset < region.offset + region.length;
    };
    // Unlocking comes before the conflict checks, so it works on a file listed in lockedElsewhere
    // too. It drops each of this open's regions that overlaps the range, and answers 0 even when
    // there was none.
    if (!lock) {
      std::erase_if(open.locks, overlaps);
      return 0;
    }
    if (host_.lockedElsewhere.count(open.path) != 0) {
      return dos_error::kLockViolation;
    }
    // Every other open of the file counts as another process, as on the
    // real hosts.
    for (const auto& [token, other] : openFiles_) {
      // An open's own regions do not stand in its way; a second open of the same file does
      // conflict, even within one test.
      if (token == file || other.path != open.path) continue;
      if (std::any_of(other.locks.begin(), other.locks.end(), overlaps)) {
        return dos_error::kLockViolation;
      }
    }
    open.locks.push_back(Region{offset, length});
    return 0;
  }

  // Goes through the same checks as a lock in LockRegion but records nothing, so the answer holds
  // until another open locks or unlocks. The two must be kept in step, or a test of a lock would
  // promise what the lock then refuses.
  std::uint16_t TestLock(SystemHandle file, bool /*exclusive*/,
                         std::uint64_t offset, std::uint64_t length) override {
    const Guard guard(mutex_);
    const OpenedFile& open = openFiles_.at(file);
    if (host_.lockedElsewhere.count(open.path) != 0) {
      return dos_error::kLockViolation;
    }
    for (const auto& [token, other] : openFiles_) {
      if (token == file || other.path != open.path) continue;
      for (const Region& region : other.locks) {
        if (region.offset < offset + length &&
            offset < region.offset + region.length) {
          return dos_error::kLockViolation;
        }
      }
    }
    return 0;
  }

  SystemOpen OpenDirectory(const DosPath& path) override {
    const Guard guard(mutex_);
    const std::string canonical = CanonicalOf(path);
    if (directories.count(canonical) == 0) {
      return Refused(dos_error::kPathNotFound);
    }
    SystemOpen opened;
    // Files and directories draw tokens from one counter, so a token never stands for both.
    opened.handle = nextToken_++;
    opened.facts.kind = EntryKind::Directory;
    openDirectories_[opened.handle] = canonical;
    return opened;
  }
  // Shows the direct children, files first and then directories, each group in name order. The
  // mutex stays held during the callbacks. The loop and the path refer into the tree's maps, so a
  // callback must not close this directory or remove the file being shown.
  std::uint16_t ListDirectory(
      SystemHandle directory,
      const std::function<void(const ListedEntry&)>& visit) override {
    const Guard guard(mutex_);
    const std::string& path = openDirectories_.at(directory);
    for (const auto& [name, file] : files) {
      if (ParentOf(name) != path) continue;
      // The entry carries a pointer to these facts and a view of the map's key; the facts live
      // just for the one visit, so a callback that wants to keep them must copy them.
      const EntryFacts facts = FactsOfFile(file);
      visit(ListedEntry{LeafOfView(name), facts.kind, &facts});
    }
    for (const std::string& name : directories) {
      // The root must be skipped by name: its parent is "" again, so it would otherwise be listed
      // as its own child.
      if (name.empty() || ParentOf(name) != path) continue;
      const EntryFacts facts = FactsOfDirectory();
      visit(ListedEntry{LeafOfView(name), facts.kind, &facts});
    }
    return 0;
  }
  EntryFacts EntryFactsIn(SystemHandle directory,
                          std::string_view name) override {
    const Guard guard(mutex_);
    const std::string path = Joined(openDirectories_.at(directory), name);
    if (const auto it = files.find(path); it != files.end()) {
      return FactsOfFile(it->second);
    }
    if (directories.count(path) != 0) return FactsOfDirectory();
    // Neither a file nor a directory has the name, which is answered with facts left at their
    // defaults and not with an error.
    return {};
  }
  void CloseDirectory(SystemHandle directory) override {
    const Guard guard(mutex_);
    openDirectories_.erase(directory);
  }

  StreamKind StandardStreamKind(int /*stream*/) override {
    return StreamKind::FileOrPipe;
  }
  SystemReply WriteStream(int stream, const void* buffer,
                          std::uint32_t count) override {
    const Guard guard(mutex_);
    // Bytes for the other streams are dropped but still reported as written, so the caller sees no
    // short write.
    if (stream == kStandardOutput) {
      host_.output.append(static_cast<const char*>(buffer), count);
    }
    return SystemReply{0, count};
  }
  SystemReply ReadStream(int /*stream*/, void* /*buffer*/,
                         std::uint32_t /*count*/) override {
    // Success with 0 bytes: standard input is at its end from the first read.
    return SystemReply{0, 0};
  }
  // This and the next two read the fields directly and not through the FakeHost's methods, so a
  // question from the portable host adds no line to the log.
  int ConsoleWidth() override { return host_.consoleWidth; }
  std::size_t PathLimit() override { return host_.pathLimit; }
  unsigned UsableCpus() override { return host_.usableCpus; }
  ShownDirectory ShowDirectory(const DosPath& path) override {
    const Guard guard(mutex_);
    const std::string canonical = CanonicalOf(path);
    ShownDirectory shown;
    // The path ends in a separator, the root being a single one: "" gives "\" and "D" gives "D\".
    // It is filled in even when the directory is missing and the error is set.
    shown.path = canonical.empty() ? "\\" : canonical + "\\";
    if (directories.count(canonical) == 0) {
      shown.error = dos_error::kPathNotFound;
    }
    return shown;
  }
  std::string CurrentDirectory() override { return "\\"; }
  void PrepareWorker(std::span<const SystemHandle> /*kept*/) override {}

 private:
  struct Region {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
  };
  struct OpenedFile {
    std::string path;
    std::vector<Region> locks;
  };

  static SystemOpen Refused(std::uint16_t error) {
    SystemOpen refused;
    refused.error = error;
    return refused;
  }
  static EntryFacts FactsOfFile(const FakeFile& file) {
    EntryFacts facts;
    facts.kind = EntryKind::RegularFile;
    facts.readOnly = file.readOnly;
    facts.size = file.bytes.size();
    facts.modified = Unpacked(file.time, file.date);
    // All files share the first number, as if on one volume, so two identities are equal exactly
    // when the file ids are.
    facts.identity = FileIdentity{1, file.id};
    return facts;
  }
  static EntryFacts FactsOfDirectory() {
    EntryFacts facts;
    facts.kind = EntryKind::Directory;
    // The tree keeps no times for directories, so each one shows the zero date and time.
    facts.modified = Unpacked(0, 0);
    return facts;
  }
  // The view points into the string passed in, which must outlive it; the callers pass keys of the
  // maps for that reason.
  static std::string_view LeafOfView(const std::string& canonical) {
    const std::size_t slash = canonical.rfind('\\');
    return slash == std::string::npos
               ? std::string_view(canonical)
               : std::string_view(canonical).substr(slash + 1);
  }

  // A read-only file asked for writing is looked at, not opened.
  SystemOpen OpenCanonical(const std::string& canonical,
                           SystemAccess access = SystemAccess::ReadWrite) {
    SystemOpen opened;
    if (const auto it = files.find(canonical); it != files.end()) {
      opened.facts = FactsOfFile(it->second);
      // Success without a handle: the facts are filled in and no token is used up. The caller must
      // look at them to tell this case, and that of a directory below, from a real open.
      if (opened.facts.readOnly && access != SystemAccess::Read) {
        return opened;
      }
      opened.handle = nextToken_++;
      // The open holds the name, and the bytes are looked up by it on each access, so two opens of
      // one file see each other's writes. Locks belong to the open and vanish with it in
      // CloseFile.
      openFiles_[opened.handle] = OpenedFile{canonical, {}};
      return opened;
    }
    if (directories.count(canonical) != 0) {
      opened.facts = FactsOfDirectory();
      return opened;
    }
    // DOS tells a missing file from a missing directory. With D in the tree, "D\NONE.TXT" gives
    // "file not found"; without X, "X\A.TXT" gives "path not found".
    return Refused(directories.count(ParentOf(canonical)) != 0
                       ? dos_error::kFileNotFound
                       : dos_error::kPathNotFound);
  }
  // The reference is good while the caller holds the mutex. A token that is not open makes at()
  // throw.
  std::string& BytesOf(SystemHandle file) {
    return files[openFiles_.at(file).path].bytes;
  }

  FakeHost& host_;
  std::recursive_mutex mutex_;
  std::map<SystemHandle, OpenedFile> openFiles_;
  std::map<SystemHandle, std::string> openDirectories_;
  SystemHandle nextToken_ = 100;
};

// The tree must exist before the portable host, which is given a reference to it. The order of the
// members in the class ensures that, and also that the portable host is destroyed first.
FakeHost::FakeHost()
    : tree_(std::make_unique<Tree>(*this)),
      base_(
          std::make_unique<PortableHost>(*tree_, std::vector<std::string>{})) {}

// Defined here because the unique_ptr members need the complete types of Tree and PortableHost to
// delete them, and the header just declares those.
FakeHost::~FakeHost() = default;

std::string FakeHost::Canonical(const std::string& path) {
  return CanonicalOf(ParseDosPath(path));
}

void FakeHost::AddDirectory(const std::string& path) {
  std::string dir = Canonical(path);
  // Adds each parent as well: "A\B\C" puts in "A\B\C", "A\B" and "A". The loop ends at the root,
  // which the tree's constructor has put in.
  while (!dir.empty()) {
    tree_->directories.insert(dir);
    dir = ParentOf(dir);
  }
}

void FakeHost::AddFile(const std::string& path, const std::string& bytes,
                       bool readOnly) {
  const std::string name = Canonical(path);
  AddDirectory(ParentOf(name));
  // Adding a file under a name in use replaces its bytes, flag and times and gives it a new
  // identity. The setup calls change the tree without its mutex, so use them while no worker is
  // running.
  tree_->files[name] = NewFile(bytes, readOnly);
}

FakeFile FakeHost::NewFile(const std::string& bytes, bool readOnly) {
  // The counter is raised first, so ids begin at 1, and 0 stays the value of a FakeFile that was
  // not made here.
  return FakeFile{bytes, readOnly, 0, 0, ++lastFileId_};
}

std::optional<std::string> FakeHost::FileBytes(const std::string& path) const {
  const auto it = tree_->files.find(Canonical(path));
  if (it == tree_->files.end()) return std::nullopt;
  return it->second.bytes;
}

// The pointer leads into the tree, so a test can set times or flags through it. It stays good
// until the file is removed or moved to another name.
FakeFile* FakeHost::FindFile(const std::string& path) {
  const auto it = tree_->files.find(Canonical(path));
  return it == tree_->files.end() ? nullptr : &it->second;
}

int FakeHost::OpenHandles() const { return base_->OpenFileCount(); }

HostSystem& FakeHost::system() { return *tree_; }

bool FakeHost::IsOpenFile(std::uint16_t handle) {
  // Handles 0 to 2 are the standard ones. The question goes to the portable host directly, so that
  // the check leaves no GetDeviceInfo line in the log.
  return handle > 2 && base_->GetDeviceInfo(handle).ok();
}

DosVersion FakeHost::GetVersion() {
  calls.push_back("GetVersion");
  return version;
}

bool FakeHost::GetBreakFlag() {
  calls.push_back("GetBreakFlag");
  return breakFlag;
}

void FakeHost::SetBreakFlag(bool on) {
  calls.push_back(std::string("SetBreakFlag ") + (on ? "1" : "0"));
  breakFlag = on;
}

DosReply FakeHost::GetDeviceInfo(std::uint16_t handle) {
  calls.push_back("GetDeviceInfo " + std::to_string(handle));
  if (handle == kStandardOutput) return DosOk(stdoutDeviceInfo);
  return base_->GetDeviceInfo(handle);
}

void FakeHost::DirectConsoleOutput(std::uint8_t byte) {
  calls.push_back("DirectConsoleOutput " + std::to_string(byte));
  base_->DirectConsoleOutput(byte);
}

DosReply FakeHost::Open(const char* name, std::uint8_t mode) {
  calls.push_back(std::string("Open ") + name + " " + std::to_string(mode));
  // A name over the limit skips the search for a fault and goes to the portable host as it is. An
  // injected error comes before any look at the tree, so it needs no such file and opens no
  // handle.
  if (std::strlen(name) <= pathLimit) {
    const auto fault = openErrors.find(Canonical(name));
    if (fault != openErrors.end()) return DosFail(fault->second);
  }
  return base_->Open(name, mode);
}

DosReply FakeHost::Create(const char* name, std::uint16_t attribute) {
  calls.push_back(std::string("Create ") + name + " " +
                  std::to_string(attribute));
  return base_->Create(name, attribute);
}

DosReply FakeHost::CreateNew(const char* name, std::uint16_t attribute) {
  calls.push_back(std::string("CreateNew ") + name + " " +
                  std::to_string(attribute));
  return base_->CreateNew(name, attribute);
}

DosReply FakeHost::Close(std::uint16_t handle) {
  calls.push_back("Close " + std::to_string(handle));
  return base_->Close(handle);
}

DosReply FakeHost::Read(std::uint16_t handle, void* buffer,
                        std::uint16_t count) {
  calls.push_back("Read " + std::to_string(handle) + " " +
                  std::to_string(count));
  // A handle that is not open falls through to the portable host and gets its usual error, even
  // with a fault set. Write, Seek and LockRegion do the same.
  if (readError != 0 && IsOpenFile(handle)) return DosFail(readError);
  return base_->Read(handle, buffer, count);
}

DosReply FakeHost::Write(std::uint16_t handle, const void* buffer,
                         std::uint16_t count) {
  // Standard output stays out of the log and is not subject to the faults; its bytes are gathered
  // in output instead.
  if (handle == kStandardOutput) return base_->Write(handle, buffer, count);
  calls.push_back("Write " + std::to_string(handle) + " " +
                  std::to_string(count));
  if (IsOpenFile(handle)) {
    if (writeError != 0) return DosFail(writeError);
    if (writeLimit && count != 0) {
      // The log line above keeps the count asked for. With a limit of 10, a write of 64 is logged
      // as 64 but passes on 10, and the caller gets a short count without an error.
      count = std::min<std::uint16_t>(count, *writeLimit);
    }
  }
  return base_->Write(handle, buffer, count);
}

DosReply FakeHost::Seek(std::uint16_t handle, SeekMethod method,
                        std::int32_t distance) {
  calls.push_back("Seek " + std::to_string(handle) + " " +
                  std::to_string(static_cast<int>(method)) + " " +
                  std::to_string(distance));
  // Moves are counted over all files together, and also while seekError is 0, as the count comes
  // before that test. With seeksBeforeError at 2, the counts 0 and 1 pass and the third move
  // fails, as do those after it.
  if (IsOpenFile(handle) && fileSeeks_++ >= seeksBeforeError &&
      seekError != 0) {
    return DosFail(seekError);
  }
  return base_->Seek(handle, method, distance);
}

DosReply FakeHost::LockRegion(std::uint16_t handle, bool lock,
                              std::uint32_t offset, std::uint32_t length) {
  calls.push_back(std::string(lock ? "Lock " : "Unlock ") +
                  std::to_string(handle) + " " + std::to_string(offset) + " " +
                  std::to_string(length));
  if (lockError != 0 && IsOpenFile(handle)) {
    return DosFail(lockError);
  }
  return base_->LockRegion(handle, lock, offset, length);
}

std::uint8_t* FakeHost::GetTransferArea() {
  calls.push_back("GetTransferArea");
  return base_->GetTransferArea();
}

void FakeHost::SetTransferArea(std::uint8_t* area) {
  calls.push_back("SetTransferArea");
  base_->SetTransferArea(area);
}

DosReply FakeHost::FindFirst(const char* pattern, std::uint16_t attributes) {
  calls.push_back(std::string("FindFirst ") + pattern + " " +
                  std::to_string(attributes));
  return base_->FindFirst(pattern, attributes);
}

DosReply FakeHost::FindNext() {
  calls.push_back("FindNext");
  return base_->FindNext();
}

// Not a call of its own in the log: it completes what a find wrote.
void FakeHost::CompleteFindData(std::uint8_t* block) {
  base_->CompleteFindData(block);
}

std::string FakeHost::CommandTail() {
  calls.push_back("CommandTail");
  return commandTail;
}

int FakeHost::ConsoleWidth() {
  calls.push_back("ConsoleWidth");
  return consoleWidth;
}

std::size_t FakeHost::PathLimit() { return pathLimit; }

}  // namespace namemend
