/*
 * Turns DOS calls on names, handle numbers and find data blocks into calls on a HostSystem, and
 * its replies back into DOS codes and 32-bit values. Handle numbers index a table that keeps each
 * file's position and access rights: Adopt fills an entry, reads, writes and seeks move its
 * position, and Close frees it. FindFirst lists and sorts a directory once, and FindNext goes on
 * from the search id and cursor stored in the caller's block. Open tries the directories of live
 * searches before the full path. Failed records a system error for ErrorText, which must be asked
 * before a later recorded failure replaces it.
 */
#include "doslayer/portable_host.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

#include "doslayer/dos_names.h"
#include "doslayer/dos_path.h"
#include "doslayer/file_position.h"

namespace namemend {
namespace {

constexpr DosVersion kVersion{5, 0};
constexpr int kDefaultConsoleWidth = 80;
// DOS gives handles 0 to 4 to every program; files get the next ones.
constexpr std::uint16_t kFirstFileHandle = 5;
constexpr std::uint32_t kLargestHandle = 0xFFFF;
constexpr std::uint32_t kLargestValue = 0xFFFFFFFFu;
// The search state travels in the block's reserved bytes: the id in bytes 0 to 3, the cursor in 4
// to 7 and the pending mark in 8. Each block thus carries its own search, and a caller can switch
// between several.
constexpr std::size_t kIdOffset = find_data::kReservedOffset;
constexpr std::size_t kCursorOffset = find_data::kReservedOffset + 4;
// Set while the block's attribute, time, date and size are still to be
// filled.
constexpr std::size_t kPendingOffset = find_data::kReservedOffset + 8;
// Handles 3 and 4 lie between the streams and kFirstFileHandle. Adopt does not give them out, so
// FileHandle finds nothing open there.
constexpr std::uint16_t kStandardStreams = 3;

// Indexed by the access code of the open mode, so the order is fixed: 0 reads, 1 writes, 2 does
// both. Code 3 has no element and must be refused before the lookup.
constexpr SystemAccess kAccessOf[] = {SystemAccess::Read, SystemAccess::Write,
                                      SystemAccess::ReadWrite};

// Holds a large value at the limit instead of letting it wrap: 4294967301 gives 4294967295, where
// a plain cast would give 5.
std::uint32_t Capped(std::uint64_t value) {
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>(value, kLargestValue));
}

// Keeps only the DOS code of a failure; where the system's own code is wanted for ErrorText, the
// caller goes through Failed instead.
DosReply FromSystem(const SystemReply& reply) {
  if (reply.error != 0) return DosFail(reply.error);
  return DosOk(Capped(reply.value));
}

}  // namespace

// The system is borrowed and must outlive this host, whose destructor still calls it.
PortableHost::PortableHost(HostSystem& system,
                           std::vector<std::string> arguments)
    : system_(system),
      arguments_(std::move(arguments)),
      transferArea_(ownTransferArea_.data()) {}

// system_ is bound to what ownedSystem_ holds, so ownedSystem_ has to be declared first in the
// class: members are initialized in that order. The pointer must not be null.
PortableHost::PortableHost(std::unique_ptr<HostSystem> system,
                           std::vector<std::string> arguments)
    : ownedSystem_(std::move(system)),
      system_(*ownedSystem_),
      arguments_(std::move(arguments)),
      transferArea_(ownTransferArea_.data()) {}

// The body runs before the members are destroyed, so an owned system is still there to take back
// its files and directories.
PortableHost::~PortableHost() {
  for (const OpenHandle& handle : handles_) {
    if (handle.open) system_.CloseFile(handle.file);
  }
  for (const Search& search : searches_) {
    system_.CloseDirectory(search.directory);
  }
}

DosVersion PortableHost::GetVersion() { return kVersion; }
bool PortableHost::GetBreakFlag() { return breakFlag_; }
void PortableHost::SetBreakFlag(bool on) { breakFlag_ = on; }

bool PortableHost::IsStandard(std::uint16_t handle) const {
  return handle < kStandardStreams;
}

// Gives null for a number beyond the table and for a closed entry. The pointer leads into
// handles_, so it must not be kept across an Adopt, which may grow the table.
PortableHost::OpenHandle* PortableHost::FileHandle(std::uint16_t handle) {
  if (handle >= handles_.size() || !handles_[handle].open) return nullptr;
  return &handles_[handle];
}

int PortableHost::OpenFileCount() const {
  return static_cast<int>(
      std::count_if(handles_.begin(), handles_.end(),
                    [](const OpenHandle& handle) { return handle.open; }));
}

// Call this on the worker's own thread, since PrepareWorker sets up the thread it runs on. The
// worker starts with no files or searches of its own, but Open reads this host's searches_ through
// lister_. This host must therefore outlive the worker and start or drop no search while the
// worker opens names.
std::unique_ptr<PortableHost> PortableHost::MakeWorker() {
  std::vector<SystemHandle> directories;
  directories.reserve(searches_.size());
  for (const Search& search : searches_) {
    directories.push_back(search.directory);
  }
  system_.PrepareWorker(directories);
  auto worker = std::make_unique<PortableHost>(system_, arguments_);
  worker->lister_ = this;
  return worker;
}

FileIdentity PortableHost::IdentityOf(std::uint16_t handle) {
  const OpenHandle* open = IsStandard(handle) ? nullptr : FileHandle(handle);
  return open == nullptr ? FileIdentity{} : open->identity;
}

// Answers with the count taken when the file was opened; links made or removed since then do not
// show.
std::uint32_t PortableHost::NameCount(std::uint16_t handle) {
  const OpenHandle* open = IsStandard(handle) ? nullptr : FileHandle(handle);
  return open == nullptr ? 1 : open->links;
}

DosReply PortableHost::GetDeviceInfo(std::uint16_t handle) {
  if (IsStandard(handle)) {
    if (!standardOpen_[handle]) return DosFail(dos_error::kInvalidHandle);
    switch (system_.StandardStreamKind(handle)) {
      case StreamKind::Console:
        return DosOk(device_info::kCharacterDevice |
                     device_info::kConsoleOutput);
      case StreamKind::CharacterDevice:
        return DosOk(device_info::kCharacterDevice);
      case StreamKind::FileOrPipe:
        return DosOk(0);
      // A stream that the system reports as closed gets the same answer as one closed through
      // Close.
      case StreamKind::Closed:
        break;
    }
    return DosFail(dos_error::kInvalidHandle);
  }
  if (FileHandle(handle) == nullptr) return DosFail(dos_error::kInvalidHandle);
  return DosOk(0);
}

// The DOS call has no way to report a failure, so the reply is dropped.
void PortableHost::DirectConsoleOutput(std::uint8_t byte) {
  system_.WriteStream(kStandardOutput, &byte, 1);
}

// Sets out even when the name is too long. The view points into name and copies nothing. A name of
// exactly PathLimit bytes still passes.
bool PortableHost::WithinLimit(const char* name, std::string_view& out) {
  out = std::string_view(name);
  return out.size() <= system_.PathLimit();
}

// Takes over the system's handle: it ends up in the table or is closed here. The lowest free
// number from 5 is used, so with 5 and 7 open the next file gets 6. Number 65535 is the last, as a
// handle has 16 bits.
DosReply PortableHost::Adopt(const SystemOpen& opened, bool can_read,
                             bool can_write) {
  std::size_t handle = kFirstFileHandle;
  while (handle < handles_.size() && handles_[handle].open) ++handle;
  if (handle > kLargestHandle) {
    system_.CloseFile(opened.handle);
    return DosFail(dos_error::kTooManyOpenFiles);
  }
  if (handle >= handles_.size()) {
    try {
      handles_.resize(handle + 1);
    } catch (...) {
      system_.CloseFile(opened.handle);  // no handle of the run's holds it
      throw;
    }
  }
  handles_[handle] = OpenHandle{true,
                                opened.handle,
                                0,
                                can_read,
                                can_write,
                                opened.facts.identity,
                                opened.facts.links};
  return DosOk(static_cast<std::uint32_t>(handle));
}

DosReply PortableHost::Open(const char* name, std::uint8_t mode) {
  // For mode 42h, the low two bits give access 2 (read and write) and bits 4 to 6 give sharing
  // mode 4.
  const unsigned access = mode & 3u;
  if (access == 3) return DosFail(dos_error::kInvalidAccess);
  std::string_view dos;
  if (!WithinLimit(name, dos)) return DosFail(dos_error::kPathNotFound);
  const auto sharing = static_cast<std::uint8_t>((mode >> 4) & 7u);
  const SystemAccess wanted = kAccessOf[access];

  // An entry a live search found opens where it was found.
  const std::size_t start = LastComponentStart(dos);
  const std::string_view leaf = dos.substr(start);
  SystemOpen opened;
  bool in_search = false;
  // A worker looks only at its lister's searches, not at its own.
  const std::vector<Search>& searches =
      lister_ != nullptr ? lister_->searches_ : searches_;
  // These forms name a directory and not an entry of a listing, so they take the full path.
  if (!leaf.empty() && leaf != "." && leaf != "..") {
    // The newest search comes first, so it wins when two were started on the same directory. The
    // directory parts are compared as written: a different spelling of the same directory does not
    // match and takes the full path.
    for (auto it = searches.rbegin(); it != searches.rend(); ++it) {
      if (it->dosDirectory != dos.substr(0, start)) continue;
      opened = system_.OpenFileIn(it->directory, leaf, wanted, sharing);
      in_search = true;
      break;
    }
  }
  // Only a name no search lists is looked up from its full path: a file a
  // search found is never opened anywhere but where it was found.
  if (!in_search) opened = system_.OpenFile(ParseDosPath(dos), wanted, sharing);
  const bool writing = access != 0;
  if (const std::uint16_t error = OpenRefusal(opened, writing)) {
    // A refused entry can still carry a handle, and no table entry holds it yet, so it is closed
    // here. The value -1 means there is none.
    if (opened.handle != -1) system_.CloseFile(opened.handle);
    return Failed(error, opened.systemError);
  }
  return Adopt(opened, /*can_read=*/access != 1, /*can_write=*/writing);
}

DosReply PortableHost::Create(const char* name, std::uint16_t attribute) {
  return CreateWith(name, attribute, /*only_new=*/false);
}

DosReply PortableHost::CreateNew(const char* name, std::uint16_t attribute) {
  return CreateWith(name, attribute, /*only_new=*/true);
}

// CreateFile opens an existing file without emptying it, which leaves room to check its kind and
// read-only bit first. Only a file that passes is cut to length 0, so a refused one keeps its
// contents.
DosReply PortableHost::CreateWith(const char* name, std::uint16_t attribute,
                                  bool only_new) {
  std::string_view dos;
  if (!WithinLimit(name, dos)) return DosFail(dos_error::kPathNotFound);
  CreateOptions options;
  options.readOnly = (attribute & attribute::kReadOnly) != 0;
  options.onlyNew = only_new;
  options.ownerOnly = only_new;
  const SystemOpen opened = system_.CreateFile(ParseDosPath(dos), options);
  if (opened.error != 0) return Failed(opened.error, opened.systemError);
  // A read-only file is emptied for no one.
  if (opened.facts.kind != EntryKind::RegularFile ||
      (!opened.created && opened.facts.readOnly)) {
    if (opened.handle != -1) system_.CloseFile(opened.handle);
    return DosFail(dos_error::kAccessDenied);
  }
  if (!opened.created) {
    // Adopt has not taken the handle yet, so a failure here must close it.
    if (const std::uint16_t error = system_.SetFileLength(opened.handle, 0)) {
      system_.CloseFile(opened.handle);
      return DosFail(error);
    }
  }
  return Adopt(opened, /*can_read=*/true, /*can_write=*/true);
}

// Keeps the DOS code and the system's code as a pair, so that ErrorText can tell whether the
// system's code belongs to the error it is asked about.
DosReply PortableHost::Failed(std::uint16_t error, std::uint32_t system_error) {
  lastError_ = error;
  lastSystemError_ = system_error;
  return DosFail(error);
}

// Needs no test for standard handles: their numbers are not open in the file table, so they fail
// as invalid.
DosReply PortableHost::CommitFile(std::uint16_t handle) {
  OpenHandle* open = FileHandle(handle);
  if (open == nullptr) return Failed(dos_error::kInvalidHandle, 0);
  const SystemReply reply = system_.FlushFile(open->file);
  if (reply.error != 0) return Failed(reply.error, reply.systemError);
  return DosOk();
}

DosReply PortableHost::RenameFile(const char* from, const char* to,
                                  bool replace) {
  std::string_view source;
  std::string_view target;
  if (!WithinLimit(from, source) || !WithinLimit(to, target)) {
    // The system code 0 replaces one left by an earlier failure with the same DOS code, which
    // ErrorText would otherwise put into words.
    return Failed(dos_error::kPathNotFound, 0);
  }
  const DosPath source_path = ParseDosPath(source);
  const DosPath target_path = ParseDosPath(target);
  const SystemReply reply =
      system_.RenameFile(source_path, target_path, replace);
  if (reply.error != 0) return Failed(reply.error, reply.systemError);
  return DosOk();
}

DosReply PortableHost::DeleteFile(const char* name) {
  std::string_view dos;
  if (!WithinLimit(name, dos)) return Failed(dos_error::kPathNotFound, 0);
  const SystemReply reply = system_.RemoveFile(ParseDosPath(dos));
  if (reply.error != 0) return Failed(reply.error, reply.systemError);
  return DosOk();
}

// Passes on the recorded system code only for the DOS error it came with. After Failed(5, 13),
// asking about 5 hands on 13, while asking about 2 hands on 0.
std::string PortableHost::ErrorText(std::uint16_t error) {
  return system_.ErrorText(error, error == lastError_ ? lastSystemError_ : 0);
}

DosReply PortableHost::Close(std::uint16_t handle) {
  if (IsStandard(handle)) {
    if (!standardOpen_[handle]) return DosFail(dos_error::kInvalidHandle);
    // Only the flag changes; the system's stream itself is not closed. From then on calls that
    // check the flag refuse this handle.
    standardOpen_[handle] = false;
    return DosOk();
  }
  OpenHandle* open = FileHandle(handle);
  if (open == nullptr) return DosFail(dos_error::kInvalidHandle);
  // The system gets its handle back before the entry is reset, as the entry is where it is kept.
  // After the reset Adopt can give the number out again.
  system_.CloseFile(open->file);
  *open = OpenHandle{};
  return DosOk();
}

DosReply PortableHost::Read(std::uint16_t handle, void* buffer,
                            std::uint16_t count) {
  if (IsStandard(handle)) {
    if (!standardOpen_[handle]) return DosFail(dos_error::kInvalidHandle);
    return FromSystem(system_.ReadStream(handle, buffer, count));
  }
  OpenHandle* open = FileHandle(handle);
  if (open == nullptr) return DosFail(dos_error::kInvalidHandle);
  if (!open->canRead) return DosFail(dos_error::kAccessDenied);
  const SystemReply reply =
      system_.ReadAt(open->file, buffer, count, open->position);
  if (reply.error != 0) return Failed(reply.error, reply.systemError);
  // Moves by what was read, not by what was asked: at position 100, a request for 512 bytes that
  // yields 40 leaves the position at 140. A failed read leaves it alone.
  open->position += reply.value;
  return DosOk(Capped(reply.value));
}

DosReply PortableHost::Write(std::uint16_t handle, const void* buffer,
                             std::uint16_t count) {
  if (IsStandard(handle)) {
    if (!standardOpen_[handle]) return DosFail(dos_error::kInvalidHandle);
    // A stream has no length to set, so a write of nothing ends here, unlike for a file below.
    if (count == 0) return DosOk(0);
    return FromSystem(system_.WriteStream(handle, buffer, count));
  }
  OpenHandle* open = FileHandle(handle);
  if (open == nullptr) return DosFail(dos_error::kInvalidHandle);
  if (!open->canWrite) return DosFail(dos_error::kAccessDenied);
  if (count == 0) {
    // A write of nothing makes the position the file's end.
    if (const std::uint16_t error =
            system_.SetFileLength(open->file, open->position)) {
      return DosFail(error);
    }
    return DosOk(0);
  }
  const SystemReply reply =
      system_.WriteAt(open->file, buffer, count, open->position);
  if (reply.error != 0) return Failed(reply.error, reply.systemError);
  open->position += reply.value;
  return DosOk(Capped(reply.value));
}

// Only the stored position changes; the system is asked for nothing but the length, and that only
// for a move from the end. When MovedPosition gives no target, the call fails and the old position
// stays. The position itself keeps 64 bits, while the returned value is capped.
DosReply PortableHost::Seek(std::uint16_t handle, SeekMethod method,
                            std::int32_t distance) {
  if (IsStandard(handle)) {
    if (!standardOpen_[handle]) return DosFail(dos_error::kInvalidHandle);
    return DosOk(0);  // a stream has no position
  }
  OpenHandle* open = FileHandle(handle);
  if (open == nullptr) return DosFail(dos_error::kInvalidHandle);
  std::uint64_t length = 0;
  if (method == SeekMethod::FromEnd) {
    const SystemReply reply = system_.FileLength(open->file);
    if (reply.error != 0) return DosFail(reply.error);
    length = reply.value;
  }
  const std::optional<std::uint64_t> target =
      MovedPosition(method, distance, open->position, length);
  if (!target) return DosFail(dos_error::kAccessDenied);
  open->position = *target;
  return DosOk(Capped(open->position));
}

DosReply PortableHost::LockRegion(std::uint16_t handle, bool lock,
                                  std::uint32_t offset, std::uint32_t length) {
  OpenHandle* open = IsStandard(handle) ? nullptr : FileHandle(handle);
  if (open == nullptr) return DosFail(dos_error::kInvalidHandle);
  // Must not reach the system: in a POSIX record lock, length 0 means everything up to the end of
  // the file.
  if (length == 0) return DosOk();
  // A handle that can write takes an exclusive lock, a read-only one a shared lock, so several
  // readers can hold the same region.
  if (const std::uint16_t error = system_.LockRegion(
          open->file, lock, /*exclusive=*/open->canWrite, offset, length)) {
    return DosFail(error);
  }
  return DosOk();
}

std::uint8_t* PortableHost::GetTransferArea() { return transferArea_; }
// Only the pointer is kept, so the area must stay valid for as long as searches use it.
void PortableHost::SetTransferArea(std::uint8_t* area) { transferArea_ = area; }

// The error is tested first because the facts describe an entry only when the open succeeded.
std::uint16_t OpenRefusal(const SystemOpen& opened, bool writing) {
  if (opened.error != 0) return opened.error;
  if (opened.facts.kind != EntryKind::RegularFile ||
      (writing && opened.facts.readOnly)) {
    return dos_error::kAccessDenied;
  }
  return 0;
}

// Leaving out names that are not valid in DOS also serves NameOf, which keeps 12 bytes: 8 for the
// name, 1 for the dot and 3 for the extension.
bool SearchListsName(std::string_view name, const DosPattern& pattern) {
  return IsValidDosName(name) && pattern.Matches(name);
}

// Hidden and system entries each need their bit in the mask, and an entry that is both needs both.
// The directory bit adds directories to the files and does not replace them. With mask 0, only
// regular files that are neither hidden nor system are found.
bool FoundByMask(const EntryFacts& facts, std::uint16_t attributes) {
  if ((facts.hidden && (attributes & attribute::kHidden) == 0) ||
      (facts.system && (attributes & attribute::kSystem) == 0)) {
    return false;
  }
  switch (facts.kind) {
    case EntryKind::RegularFile:
      return true;
    case EntryKind::Directory:
      return (attributes & attribute::kDirectory) != 0;
    default:
      return false;
  }
}

DosReply PortableHost::FindFirst(const char* pattern,
                                 std::uint16_t attributes) {
  std::uint8_t* const block = transferArea_;
  // Starting a search abandons the one this block held, found or not.
  Drop(find_data::Get(block + kIdOffset, 4));
  // Cleared before anything can fail, so that after a failed search FindNext reads id 0 and
  // answers that no files are left.
  std::memset(block + find_data::kReservedOffset, 0, find_data::kReservedSize);
  std::string_view dos;
  if (!WithinLimit(pattern, dos)) return DosFail(dos_error::kPathNotFound);

  const std::size_t mask_start = LastComponentStart(dos);
  const std::string_view directory_part = dos.substr(0, mask_start);
  const SystemOpen directory =
      system_.OpenDirectory(ParseDosPath(directory_part));
  if (directory.error != 0) return DosFail(directory.error);

  Search search;
  search.id = nextSearchId_++;
  // Id 0 in a block means no search, so the counter skips it when it wraps.
  if (nextSearchId_ == 0) nextSearchId_ = 1;
  search.directory = directory.handle;
  search.dosDirectory.assign(directory_part);
  search.attributes = attributes;
  const DosPattern mask(dos.substr(mask_start));
  const std::uint16_t error =
      system_.ListDirectory(directory.handle, [&](const ListedEntry& entry) {
        if (!SearchListsName(entry.name, mask)) return;
        EntryFacts facts;
        // Facts are stored only if the listing gave them or the entry had to be looked at anyway.
        // An entry with just a kind stays out of search.known, and WriteMatch then marks its
        // fields as pending.
        const bool known =
            entry.facts != nullptr || entry.kind == EntryKind::Missing;
        if (entry.facts != nullptr) {
          facts = *entry.facts;
        } else if (entry.kind == EntryKind::Missing) {
          facts = system_.EntryFactsIn(directory.handle, entry.name);
        } else {
          facts.kind = entry.kind;  // the rest when it is asked for
        }
        if (!FoundByMask(facts, attributes)) return;
        // The reference is good only until names grows again, so it is used at once.
        const Name& stored = search.names.emplace_back(NameOf(entry.name));
        if (known) search.known.push_back(KnownEntry{stored, FieldsOf(facts)});
      });
  // The search is not in searches_ yet, so each early return from here on has to close the
  // directory itself.
  if (error != 0) {
    system_.CloseDirectory(directory.handle);
    return DosFail(error);
  }
  // The order of the matches thus does not depend on the system's listing. Both lists need the
  // same order, as WriteMatch looks names up in known by binary search.
  std::sort(search.names.begin(), search.names.end(), NameBefore);
  std::sort(search.known.begin(), search.known.end(),
            [](const KnownEntry& a, const KnownEntry& b) {
              return NameBefore(a.name, b.name);
            });
  if (search.names.empty()) {
    system_.CloseDirectory(directory.handle);
    return DosFail(dos_error::kFileNotFound);
  }
  // Has to come before the search is moved into searches_ below.
  WriteMatch(search, 0, block);
  // At the limit the oldest search gives way. Its block still holds the old id, which FindSearch
  // no longer finds, so FindNext on it reports that no files are left.
  if (searches_.size() == kMaxSearches) {
    system_.CloseDirectory(searches_.front().directory);
    searches_.erase(searches_.begin());
  }
  searches_.push_back(std::move(search));
  return DosOk();
}

// The cursor counts the matches handed out and so is the index of the next one. With two names,
// FindFirst leaves 1, the next call writes names[1] and leaves 2, and the call after that fails
// because 2 is not below 2.
DosReply PortableHost::FindNext() {
  std::uint8_t* const block = transferArea_;
  const std::uint32_t id = find_data::Get(block + kIdOffset, 4);
  const std::uint32_t cursor = find_data::Get(block + kCursorOffset, 4);
  Search* search = FindSearch(id);
  if (search == nullptr) return DosFail(dos_error::kNoMoreFiles);
  if (cursor >= search->names.size()) {
    // The last entry found keeps answering for its fields; the names the
    // search listed keep opening where it listed them until the block
    // starts another search.
    CompleteFindData(block);
    return DosFail(dos_error::kNoMoreFiles);
  }
  WriteMatch(*search, cursor, block);
  return DosOk();
}

void PortableHost::CompleteFindData(std::uint8_t* block) {
  if (block[kPendingOffset] == 0) return;
  const std::uint32_t id = find_data::Get(block + kIdOffset, 4);
  const std::uint32_t cursor = find_data::Get(block + kCursorOffset, 4);
  const Search* search = FindSearch(id);
  EntryFacts facts;
  // The cursor is already one past the entry shown, hence the 1 taken off.
  if (search != nullptr && cursor >= 1 && cursor <= search->names.size()) {
    char name[find_data::kNameSize];
    NameBytes(search->names[cursor - 1], name);
    facts = system_.EntryFactsIn(search->directory, name);
  }
  // An entry that has gone, or whose search was dropped, is reported as a regular file of size 0,
  // so the block still gets complete fields.
  if (facts.kind == EntryKind::Missing) facts.kind = EntryKind::RegularFile;
  PutFields(FieldsOf(facts), block);
  block[kPendingOffset] = 0;
}

// Comparing whole words gives the same order as comparing bytes, because NameOf puts the earliest
// character in the highest byte.
bool PortableHost::NameBefore(const Name& a, const Name& b) {
  if (a[0] != b[0]) return a[0] < b[0];
  if (a[1] != b[1]) return a[1] < b[1];
  return a[2] < b[2];
}

// Packs four characters to a word: "AB.C" becomes 41422E43h followed by two zero words. The zero
// padding sorts a name before longer ones that begin with it.
PortableHost::Name PortableHost::NameOf(std::string_view name) {
  Name words{};
  for (std::size_t i = 0; i < name.size() && i < 12; ++i) {
    words[i / 4] |= std::uint32_t{static_cast<unsigned char>(name[i])}
                    << (24 - 8 * (i % 4));
  }
  return words;
}

// Undoes NameOf. It writes 13 bytes whatever the name's length, so out must have room for them;
// the padding ends a shorter name early.
void PortableHost::NameBytes(const Name& name, char* out) {
  for (std::size_t i = 0; i < 12; ++i) {
    out[i] = static_cast<char>((name[i / 4] >> (24 - 8 * (i % 4))) & 0xFFu);
  }
  out[12] = '\0';
}

// A file is marked either read-only or archive, not both; hidden and system are added on top for
// files and directories alike.
PortableHost::FoundFields PortableHost::FieldsOf(const EntryFacts& facts) {
  FoundFields fields;
  if (facts.kind == EntryKind::Directory) {
    fields.attribute = attribute::kDirectory;
  } else {
    fields.attribute =
        facts.readOnly ? attribute::kReadOnly : attribute::kArchive;
    fields.size = Capped(facts.size);
  }
  if (facts.hidden) fields.attribute |= attribute::kHidden;
  if (facts.system) fields.attribute |= attribute::kSystem;
  const DosTimeAndDate stamp = PackDosTime(facts.modified);
  fields.time = stamp.time;
  fields.date = stamp.date;
  return fields;
}

void PortableHost::PutFields(const FoundFields& fields, std::uint8_t* block) {
  block[find_data::kAttributeOffset] = fields.attribute;
  find_data::Put(block + find_data::kTimeOffset, fields.time, 2);
  find_data::Put(block + find_data::kDateOffset, fields.date, 2);
  find_data::Put(block + find_data::kSizeOffset, fields.size, 4);
}

// The cursor must be below the number of names. Clearing the block comes first, as it wipes the
// id, the cursor and the pending mark too.
void PortableHost::WriteMatch(const Search& search, std::uint32_t cursor,
                              std::uint8_t* block) {
  const Name& name = search.names[cursor];
  std::memset(block, 0, find_data::kBlockSize);
  find_data::Put(block + kIdOffset, search.id, 4);
  find_data::Put(block + kCursorOffset, cursor + 1, 4);
  NameBytes(name, reinterpret_cast<char*>(block + find_data::kNameOffset));
  const auto known =
      std::lower_bound(search.known.begin(), search.known.end(), name,
                       [](const KnownEntry& entry, const Name& wanted) {
                         return NameBefore(entry.name, wanted);
                       });
  // lower_bound gives the first name not before the wanted one, which may be a different name, so
  // equality is checked as well.
  if (known != search.known.end() && known->name == name) {
    PutFields(known->fields, block);
  } else {
    block[kPendingOffset] = 1;
  }
}

// The pointer is good only until searches_ changes. Null covers both id 0 and a search that has
// been dropped.
PortableHost::Search* PortableHost::FindSearch(std::uint32_t id) {
  if (id == 0) return nullptr;
  for (Search& search : searches_) {
    if (search.id == id) return &search;
  }
  return nullptr;
}

void PortableHost::Drop(std::uint32_t id) {
  if (id == 0) return;
  for (auto it = searches_.begin(); it != searches_.end(); ++it) {
    if (it->id == id) {
      // The directory is closed before the erase, which destroys the entry that holds its handle.
      system_.CloseDirectory(it->directory);
      searches_.erase(it);
      return;
    }
  }
}

// The arguments "/s" and "a.txt" give " /s a.txt".
std::string PortableHost::CommandTail() {
  std::string tail;
  for (const std::string& argument : arguments_) {
    tail += ' ';
    tail += argument;
  }
  return tail;
}

// A redirected output may have no width to report, and callers still get a positive number of
// columns.
int PortableHost::ConsoleWidth() {
  const int width = system_.ConsoleWidth();
  return width > 0 ? width : kDefaultConsoleWidth;
}

std::size_t PortableHost::PathLimit() { return system_.PathLimit(); }

unsigned PortableHost::UsableCpus() { return system_.UsableCpus(); }

}  // namespace namemend
