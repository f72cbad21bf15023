/*
 * Answers opens, reads, writes and locks from several threads while the changes stay in memory. A
 * handle is a slot number that leads to an Open; the Open leads, through its file's identity, to a
 * shard, whose mutex guards the overlays, names and locks of the files in it. Writes and new
 * lengths go into an Overlay shared by the opens of one identity, and ReadAt joins it with the
 * real bytes. Overlays outlive the opens, so that after the run Changes and FinalContent can tell
 * from them what would have changed.
 */
#include "check/recording_system.h"

#include <algorithm>
#include <cstring>
#include <tuple>
#include <utility>

#include "doslayer/portable_host.h"
#include "namemap/name_field.h"

namespace namemend {
namespace {

// Identities of files that exist in the overlay alone.
constexpr std::uint64_t kMadeVolume = ~std::uint64_t{0};

// The ranges are half-open, so neighbours do not meet: 0 to 10 and 10 to 15 fail the second test,
// 10 < 10. Offset plus length must fit in 64 bits.
bool Overlaps(std::uint64_t aOffset, std::uint64_t aLength,
              std::uint64_t bOffset, std::uint64_t bLength) {
  return aOffset < bOffset + bLength && bOffset < aOffset + aLength;
}

}  // namespace

RecordingSystem::RecordingSystem(HostSystem& real) : ForwardingSystem(real) {}

RecordingSystem::~RecordingSystem() {
  for (Slot& slot : slots_) {
    const std::unique_ptr<Open> open(slot.open.exchange(nullptr));
    if (open != nullptr && open->real != -1) target().CloseFile(open->real);
  }
}

// Handle n lives in slot n - 1, so 0, negative numbers and those past kSlots give null, as does an
// empty slot. The acquire pairs with the exchange in AddHandle: whoever sees the pointer also sees
// the fields filled in before it. CloseFile frees the Open, so a handle must not be closed while
// another call is using it.
RecordingSystem::Open* RecordingSystem::OpenOf(SystemHandle file) {
  if (file < 1 || static_cast<std::size_t>(file) > kSlots) return nullptr;
  return slots_[static_cast<std::size_t>(file) - 1].open.load(
      std::memory_order_acquire);
}

// Two threads may find the same slot empty; the compare-and-exchange lets one win, and the other
// goes on to the next slot. When all are taken the Open is freed with the argument and -1
// returned, so a caller must have copied the real handle if it still has to close it.
SystemHandle RecordingSystem::AddHandle(std::unique_ptr<Open> open) {
  // A taken slot is passed by a plain look, without a write to its line.
  for (std::size_t i = 0; i < kSlots; ++i) {
    Open* empty = nullptr;
    if (slots_[i].open.load(std::memory_order_relaxed) == nullptr &&
        slots_[i].open.compare_exchange_strong(empty, open.get(),
                                               std::memory_order_acq_rel)) {
      static_cast<void>(open.release());  // the slot owns it now
      return static_cast<SystemHandle>(i + 1);
    }
  }
  return -1;
}

std::size_t RecordingSystem::ShardOf(const FileIdentity& identity) {
  // Fibonacci hashing: the top bits of the product spread the identities.
  const std::uint64_t mixed =
      (identity.file ^ (identity.volume << 17)) * 0x9E3779B97F4A7C15U;
  // A shift by 58 leaves 6 bits, so the result is 0 to 63 and shards_ needs at least 64 elements.
  // One identity keeps to one shard, which lets a single mutex cover all that is kept for a file.
  return static_cast<std::size_t>(mixed >> 58);
}

// Sets one of 512 bits held in eight words: a remainder of 130 is bit 2 of word 2. Two keys can
// share a bit, so a set one says only that an overlay may exist.
void RecordingSystem::MarkPresent(Shard& shard, const Key& key) {
  const std::size_t bit = KeyHash{}(key) % 512;
  shard.present[bit / 64].fetch_or(std::uint64_t{1} << (bit % 64),
                                   std::memory_order_release);
}

bool RecordingSystem::MayBePresent(const Shard& shard, const Key& key) {
  const std::size_t bit = KeyHash{}(key) % 512;
  return (shard.present[bit / 64].load(std::memory_order_acquire) >>
              (bit % 64) &
          1) != 0;
}

RecordingSystem::Overlay* RecordingSystem::OverlayOf(Open& open) {
  // Overlays are made seldom, and never taken away: a file whose bit is
  // clear has none, and one that had none when as many were made in its
  // shard as now still has none.
  Shard& shard = *open.shard;
  if (open.overlay == nullptr && MayBePresent(shard, KeyOf(open.identity)) &&
      open.overlaysSeen != shard.made.load(std::memory_order_acquire)) {
    const MutexLock lock(shard.mutex);
    // Read again under the mutex, so that the count belongs to the very map that is searched. A
    // count from after the search could hide an overlay made in between.
    open.overlaysSeen = shard.made.load(std::memory_order_relaxed);
    const auto found = shard.overlays.find(KeyOf(open.identity));
    // The address is kept for the life of the open, so the map must not move its elements as it
    // grows.
    if (found != shard.overlays.end()) open.overlay = &found->second;
  }
  return open.overlay;
}

std::uint64_t RecordingSystem::LengthOf(const Overlay& overlay,
                                        std::uint64_t realSize) {
  return std::max<std::uint64_t>(overlay.length.value_or(realSize),
                                 overlay.data.size());
}

// wanted is what the run gets, fromReal how much of its front still comes from the real file. With
// a real size of 100, a cut at 40 and a length of 60, a read of 50 at 30 gives wanted 30 and
// fromReal 10; the other 20 are zeros or written bytes.
RecordingSystem::ReadSpan RecordingSystem::SpanOf(const Overlay& overlay,
                                                  std::uint64_t realSize,
                                                  std::uint64_t offset,
                                                  std::uint64_t count) {
  ReadSpan span;
  const std::uint64_t length = LengthOf(overlay, realSize);
  if (offset >= length) return span;
  span.wanted = std::min(count, length - offset);
  const std::uint64_t realEnd =
      std::min(realSize, overlay.cut.value_or(realSize));
  if (offset < realEnd) span.fromReal = std::min(span.wanted, realEnd - offset);
  return span;
}

// Lays only marked bytes over and leaves what is there elsewhere. The shard's mutex is held by
// then, since a write can move data while it grows.
void RecordingSystem::PutWritten(const Overlay& overlay, std::uint64_t offset,
                                 char* bytes, std::uint64_t wanted) {
  for (std::uint64_t i = offset; i < offset + wanted && i < overlay.data.size();
       ++i) {
    if (overlay.written[i]) bytes[i - offset] = overlay.data[i];
  }
}

// realBytes may be just the start of the file, as the field in Changes is, so realSize comes apart
// from it and the copy stops where realBytes ends.
std::string RecordingSystem::ReadThrough(const Overlay& overlay,
                                         std::string_view realBytes,
                                         std::uint64_t realSize,
                                         std::uint64_t offset,
                                         std::uint64_t count) {
  const ReadSpan span = SpanOf(overlay, realSize, offset, count);
  std::string bytes(span.wanted, '\0');
  if (offset < realBytes.size()) {
    realBytes.substr(offset, span.fromReal).copy(bytes.data(), span.fromReal);
  }
  PutWritten(overlay, offset, bytes.data(), span.wanted);
  return bytes;
}

// Asks the real system for the size and the first bytes once; later calls of the run work from
// this sizeBefore and do not ask again. A failed length gives 0, a failed read an empty field.
RecordingSystem::Overlay RecordingSystem::NewOverlay(const Open& open) {
  Overlay made;
  FileChange& change = made.change;
  change.directory = *open.directory;
  change.name = open.name;
  change.identity = open.identity;
  change.created = open.real == -1;
  if (open.real != -1) {
    const SystemReply length = target().FileLength(open.real);
    change.sizeBefore = length.error == 0 ? length.value : 0;
  }
  std::string field(std::min<std::uint64_t>(change.sizeBefore, kNameFieldSize),
                    '\0');
  if (!field.empty()) {
    const SystemReply read = target().ReadAt(
        open.real, field.data(), static_cast<std::uint32_t>(field.size()), 0);
    field.resize(read.error == 0 ? read.value : 0);
  }
  change.fieldBefore = std::move(field);
  return made;
}

// Runs change under the shard's mutex on the file's one overlay, which is made here at the first
// change. WriteAt and SetFileLength both come this way, so two opens of one file never change it
// at once.
template <typename Change>
void RecordingSystem::ChangeOverlay(Open& open, const Change& change) {
  Shard& shard = *open.shard;
  if (Overlay* overlay = OverlayOf(open)) {
    const MutexLock lock(shard.mutex);
    change(*overlay);
    return;
  }
  // Made whole before it is kept, outside the mutex: a want of memory on
  // the way leaves the file without one, never with one that tells it
  // wrong. Where another open made one meanwhile, that one stays.
  Overlay made = NewOverlay(open);
  const MutexLock lock(shard.mutex);
  const auto [kept, added] =
      shard.overlays.try_emplace(KeyOf(open.identity), std::move(made));
  if (added) {
    MarkPresent(shard, kept->first);
    shard.made.fetch_add(1, std::memory_order_release);
  }
  open.overlay = &kept->second;
  change(kept->second);
}

std::string RecordingSystem::SpellingOf(const DosPath& directory) {
  ShownDirectory shown = target().ShowDirectory(directory);
  // Spelled as the DOS name where the look for its letter case found no
  // descriptor or memory: a refusal, so that the run is predicted again.
  if (IsWantOfResources(shown.error)) {
    Refuse(Refusal{Refusal::What::Open, shown.path, "", shown.error,
                   EntryKind::Directory, false});
  }
  return std::move(shown.path);
}

// Walks the published table without a mutex. This works because OpenDirectory and CloseDirectory
// put up a new table and keep the old ones in tables_, so the one being walked does not change
// under the reader. An unknown handle gets a pointer to an empty string, not null.
const std::string* RecordingSystem::SpellingOf(SystemHandle directory) const {
  static const std::string kNone;
  if (const DirectoryTable* table =
          directories_.load(std::memory_order_acquire)) {
    for (const auto& [handle, spelling] : *table) {
      if (handle == directory) return spelling;
    }
  }
  return &kNone;
}

// Stores a spelling once and gives its lasting address. Opens, names and directory tables hold
// that pointer, so nothing may be erased from spellings_ while they are in use.
const std::string* RecordingSystem::Kept(std::string spelling) {
  const MutexLock lock(directoriesMutex_);
  return &*spellings_.insert(std::move(spelling)).first;
}

std::pair<const std::string*, std::string> RecordingSystem::SplitPath(
    const DosPath& path) {
  DosPath directory = path;
  std::string name;
  if (!directory.components.empty()) {
    name.assign(directory.components.back());
    directory.components.pop_back();
  }
  return {Kept(SpellingOf(directory)), std::move(name)};
}

// The file may already be open when its path is split, and no Open owns it yet, so a throw, as for
// want of memory, closes it before passing on.
std::pair<const std::string*, std::string> RecordingSystem::SplitOpenedPath(
    const DosPath& path, const SystemOpen& opened) {
  try {
    return SplitPath(path);
  } catch (...) {
    if (opened.handle != -1) target().CloseFile(opened.handle);
    throw;
  }
}

// The caller holds mutex_. Only refusals for want of resources go; one for another reason stays,
// even for the same name. The others keep their order, which refusals() builds on.
void RecordingSystem::WithdrawWants(const std::string& directory,
                                    std::string_view name) {
  const auto first = std::remove_if(
      refusals_.begin(), refusals_.end(), [&](const Refusal& refusal) {
        return refusal.what == Refusal::What::Open &&
               IsWantOfResources(refusal.error) &&
               refusal.directory == directory && refusal.name == name;
      });
  wants_.fetch_sub(static_cast<std::size_t>(refusals_.end() - first));
  refusals_.erase(first, refusals_.end());
}

void RecordingSystem::Refuse(Refusal refusal) {
  const MutexLock lock(mutex_);
  refusals_.push_back(std::move(refusal));
}

// Answers for opened.handle until a slot does: a throw on the way closes the real file. A full
// slot table is no throw, and AddOpenOrRaise closes the handle itself then, so it is closed just
// once.
SystemOpen RecordingSystem::AddOpen(SystemOpen opened, SystemAccess access,
                                    const std::string* directory,
                                    std::string_view name) {
  try {
    return AddOpenOrRaise(opened, access, directory, name);
  } catch (...) {
    if (opened.handle != -1) target().CloseFile(opened.handle);
    throw;
  }
}

SystemOpen RecordingSystem::AddOpenOrRaise(SystemOpen opened,
                                           SystemAccess access,
                                           const std::string* directory,
                                           std::string_view name) {
  const bool writing = access != SystemAccess::Read;
  const bool refused = writing && OpenRefusal(opened, writing) != 0;
  // A read (the map's) counts only where it was refused for want of
  // descriptors or memory.
  if (refused || (!writing && IsWantOfResources(opened.error))) {
    if (refused && IsWantOfResources(opened.error)) wants_.fetch_add(1);
    Refuse(Refusal{Refusal::What::Open, *directory, std::string(name),
                   opened.error, opened.facts.kind,
                   writing && opened.facts.readOnly});
  }
  if (opened.handle == -1) return opened;
  // An open for writing that succeeds takes back earlier wants for the same name, since a later
  // try got what was short. The count is looked at first to spare the usual open the mutex.
  if (writing && wants_.load() != 0) {
    const MutexLock lock(mutex_);
    WithdrawWants(*directory, name);
  }
  auto open = std::make_unique<Open>();
  open->directory = directory;
  const SystemHandle real = opened.handle;
  open->real = real;
  open->identity = opened.facts.identity;
  open->shard = &shards_[ShardOf(open->identity)];
  open->name.assign(name);
  open->writing = writing;
  Shard& shard = *open->shard;
  // More than one link means that the file can be opened by other names under the same identity.
  // Each name is noted once, for Changes to report the change under all of them.
  if (writing && opened.facts.links > 1) {
    const MutexLock lock(shard.mutex);
    std::vector<NamePlace>& names = shard.names[KeyOf(open->identity)];
    const auto known =
        std::find_if(names.begin(), names.end(), [&](const NamePlace& place) {
          return *place.first == *open->directory && place.second == name;
        });
    if (known == names.end()) names.emplace_back(open->directory, name);
  }
  // After a change through an earlier open, the size in the real system's facts is no longer the
  // one the run must see.
  if (const Overlay* overlay = OverlayOf(*open)) {
    const MutexLock lock(shard.mutex);
    opened.facts.size = LengthOf(*overlay, overlay->change.sizeBefore);
  }
  open->size = opened.facts.size;
  opened.handle = AddHandle(std::move(open));
  if (opened.handle == -1) {
    target().CloseFile(real);
    SystemOpen tooMany;
    tooMany.error = dos_error::kTooManyOpenFiles;
    return tooMany;
  }
  return opened;
}

SystemOpen RecordingSystem::OpenFile(const DosPath& path, SystemAccess access,
                                     std::uint8_t sharing) {
  SystemOpen opened = target().OpenFile(path, access, sharing);
  if (opened.handle == -1 && access == SystemAccess::Read &&
      !IsWantOfResources(opened.error)) {
    return opened;
  }
  auto [directory, name] = SplitOpenedPath(path, opened);
  return AddOpen(opened, access, directory, name);
}

SystemOpen RecordingSystem::OpenFileIn(SystemHandle directory,
                                       std::string_view name,
                                       SystemAccess access,
                                       std::uint8_t sharing) {
  const std::string* spelling = SpellingOf(directory);
  return AddOpen(target().OpenFileIn(directory, name, access, sharing), access,
                 spelling, name);
}

SystemOpen RecordingSystem::CreateFile(const DosPath& path,
                                       const CreateOptions& options) {
  // Nothing is made: an existing file is opened as it is, to be emptied in
  // the overlay; a new one exists in the overlay alone.
  SystemOpen opened = target().OpenFile(path, SystemAccess::ReadWrite, 0);
  auto [directory, name] = SplitOpenedPath(path, opened);
  if (opened.error == 0) {
    // The trial open found the file, so a create for new files only fails; the handle that served
    // the trial is closed, as the run gets none.
    if (options.onlyNew) {
      if (opened.handle != -1) target().CloseFile(opened.handle);
      SystemOpen refused;
      refused.error = dos_error::kFileExists;
      return refused;
    }
    return AddOpen(opened, SystemAccess::ReadWrite, directory, name);
  }
  if (opened.error != dos_error::kFileNotFound) return opened;
  auto open = std::make_unique<Open>();
  open->directory = directory;
  open->name = std::move(name);
  open->writing = true;
  open->identity = FileIdentity{kMadeVolume, nextMade_.fetch_add(1)};
  open->shard = &shards_[ShardOf(open->identity)];
  Overlay made;
  // A cut at 0 leaves no real bytes to read, so ReadAt never turns to a real handle for this file:
  // its bytes are written ones or zeros.
  made.cut = 0;
  made.length = 0;
  made.change.directory = *open->directory;
  made.change.name = open->name;
  made.change.identity = open->identity;
  made.change.created = true;
  SystemOpen created;
  created.created = true;
  created.facts.kind = EntryKind::RegularFile;
  created.facts.readOnly = options.readOnly;
  created.facts.identity = open->identity;
  {
    Shard& shard = *open->shard;
    const MutexLock lock(shard.mutex);
    open->overlay =
        &shard.overlays.try_emplace(KeyOf(open->identity), std::move(made))
             .first->second;
    MarkPresent(shard, KeyOf(open->identity));
    shard.made.fetch_add(1, std::memory_order_release);
  }
  created.handle = AddHandle(std::move(open));
  if (created.handle == -1) created.error = dos_error::kTooManyOpenFiles;
  return created;
}

void RecordingSystem::CloseFile(SystemHandle file) {
  if (OpenOf(file) == nullptr) return;
  // The exchange hands the Open to one caller only; a second close of the same handle finds null
  // and returns.
  const std::unique_ptr<Open> open(
      slots_[static_cast<std::size_t>(file) - 1].open.exchange(
          nullptr, std::memory_order_acq_rel));
  if (open == nullptr) return;
  if (open->locked) {
    // Its locks go with it. An open that never held one passes its shard's
    // mutex by: most of a run's files are only read.
    Shard& shard = *open->shard;
    const MutexLock lock(shard.mutex);
    const auto held = shard.locks.find(KeyOf(open->identity));
    if (held != shard.locks.end()) {
      std::erase_if(held->second, [&](const Held& region) {
        return region.owner == open.get();
      });
      if (held->second.empty()) shard.locks.erase(held);
    }
  }
  if (open->real != -1) target().CloseFile(open->real);
}

// An unchanged file open for reading goes through the ahead block, an unchanged one open for
// writing straight to the real system, and a changed one is put together from real bytes and
// overlay. OverlayOf is asked each time, so a block read ahead earlier is no longer used once
// another open has changed the file.
SystemReply RecordingSystem::ReadAt(SystemHandle file, void* buffer,
                                    std::uint32_t count, std::uint64_t offset) {
  Open* open = OpenOf(file);
  if (open == nullptr) return SystemReply{dos_error::kInvalidHandle, 0};
  Overlay* overlay = OverlayOf(*open);
  auto* bytes = static_cast<char*>(buffer);
  SystemReply reply{0, 0};
  if (overlay == nullptr && !open->writing) {
    reply = ReadAhead(*open, bytes, count, offset);
  } else if (overlay == nullptr) {
    reply = target().ReadAt(open->real, buffer, count, offset);
  } else {
    ReadSpan span;
    {
      // The mutex is let go for the real read and taken again for the written bytes, so a slow
      // disk does not hold up the other files of the shard.
      const MutexLock lock(open->shard->mutex);
      span = SpanOf(*overlay, overlay->change.sizeBefore, offset, count);
    }
    // Zeroed up front because fromReal may be less than wanted, and the gap after a cut must read
    // as zeros.
    std::memset(bytes, 0, span.wanted);
    if (span.fromReal > 0) {
      const SystemReply read = target().ReadAt(
          open->real, bytes, static_cast<std::uint32_t>(span.fromReal), offset);
      if (read.error != 0) return read;
    }
    const MutexLock lock(open->shard->mutex);
    PutWritten(*overlay, offset, bytes, span.wanted);
    reply.value = span.wanted;
  }
  // Only the first read from offset 0 through an open for writing is passed to fieldRead_. The
  // bytes are lent as a view into the caller's buffer, good only during the call.
  if (reply.error == 0 && open->writing && !open->fieldRead && offset == 0) {
    open->fieldRead = true;
    if (fieldRead_) {
      fieldRead_(SeenField{
          *open->directory, open->name, open->identity, open->size,
          std::string_view(bytes, static_cast<std::size_t>(reply.value))});
    }
  }
  return reply;
}

// Serves small reads from a block kept with the open; a large read, or an open whose block failed
// once, goes to the real system. The block is not under a mutex, so two threads must not read
// through one handle at once.
SystemReply RecordingSystem::ReadAhead(Open& open, char* bytes,
                                       std::uint32_t count,
                                       std::uint64_t offset) {
  // The block holds the read when the read starts in it and ends in it or
  // past the end of the file (a block shorter than kAhead ends there).
  const auto holds = [&] {
    const std::uint64_t size = open.ahead.size();
    return open.readAhead && offset >= open.aheadStart &&
           (offset - open.aheadStart + count <= size || size < kAhead);
  };
  if (count > kServedAhead || open.aheadFailed) {
    return target().ReadAt(open.real, bytes, count, offset);
  }
  if (!holds()) {
    open.ahead.resize(kAhead);
    const SystemReply read =
        target().ReadAt(open.real, open.ahead.data(), kAhead, offset);
    // A block that could not be read is no block: the read itself is
    // made, and answered as the real system answers it.
    open.readAhead = read.error == 0;
    if (!open.readAhead) {
      open.aheadFailed = true;
      open.ahead.clear();
      return target().ReadAt(open.real, bytes, count, offset);
    }
    open.ahead.resize(static_cast<std::size_t>(read.value));
    open.aheadStart = offset;
  }
  // A short block of 300 bytes from 1000 answers a read of 50 at 1280 with its last 20 bytes, and
  // a read at 1300 with none.
  const std::uint64_t at = offset - open.aheadStart;
  if (at >= open.ahead.size()) return SystemReply{0, 0};  // past its end
  const std::uint64_t given =
      std::min<std::uint64_t>(count, open.ahead.size() - at);
  std::memcpy(bytes, open.ahead.data() + at, static_cast<std::size_t>(given));
  return SystemReply{0, given};
}

// data counts from the start of the file: 10 bytes written at 1000 grow an empty overlay to 1010
// places with only the last 10 marked, so reads below 1000 still show the real bytes.
SystemReply RecordingSystem::WriteAt(SystemHandle file, const void* buffer,
                                     std::uint32_t count,
                                     std::uint64_t offset) {
  Open* open = OpenOf(file);
  if (open == nullptr) return SystemReply{dos_error::kInvalidHandle, 0};
  ChangeOverlay(*open, [&](Overlay& overlay) {
    if (overlay.data.size() < offset + count) {
      // Room for both first: the bytes and their marks never differ in
      // length, whatever memory is left.
      overlay.data.reserve(offset + count);
      overlay.written.reserve(offset + count);
      overlay.data.resize(offset + count, '\0');
      overlay.written.resize(offset + count, false);
    }
    std::memcpy(overlay.data.data() + offset, buffer, count);
    std::fill_n(overlay.written.begin() + static_cast<std::ptrdiff_t>(offset),
                count, true);
    ++overlay.change.writes;
  });
  return SystemReply{0, count};
}

// Flush, rename and remove have no form in an overlay, so each is refused here and does not get to
// the real system.
SystemReply RecordingSystem::FlushFile(SystemHandle /*file*/) {
  return SystemReply{dos_error::kAccessDenied, 0};
}

SystemReply RecordingSystem::RenameFile(const DosPath& /*from*/,
                                        const DosPath& /*to*/,
                                        bool /*replace*/) {
  return SystemReply{dos_error::kAccessDenied, 0};
}

SystemReply RecordingSystem::RemoveFile(const DosPath& /*path*/) {
  return SystemReply{dos_error::kAccessDenied, 0};
}

SystemReply RecordingSystem::FileLength(SystemHandle file) {
  Open* open = OpenOf(file);
  if (open == nullptr) return SystemReply{dos_error::kInvalidHandle, 0};
  if (const Overlay* overlay = OverlayOf(*open)) {
    const MutexLock lock(open->shard->mutex);
    return SystemReply{0, LengthOf(*overlay, overlay->change.sizeBefore)};
  }
  return target().FileLength(open->real);
}

std::uint16_t RecordingSystem::SetFileLength(SystemHandle file,
                                             std::uint64_t length) {
  Open* open = OpenOf(file);
  if (open == nullptr) return dos_error::kInvalidHandle;
  ChangeOverlay(*open, [&](Overlay& overlay) {
    // The cut only moves down. After lengths of 40 and then 60 on a file of 100, cut is 40 and
    // length 60, so bytes 40 to 59 read as zeros and not as the old ones.
    overlay.cut = std::min(overlay.cut.value_or(length), length);
    overlay.length = length;
    // Recorded bytes past the new end go too, or LengthOf would still count them.
    if (overlay.data.size() > length) {
      overlay.data.resize(length);
      overlay.written.resize(length);
    }
    // Tested before the count goes up: emptied means that the first change to a file that was
    // already there set its length to 0.
    if (length == 0 && overlay.change.writes == 0 && !overlay.change.created) {
      overlay.change.emptied = true;
    }
    ++overlay.change.writes;
  });
  return 0;
}

// A lock belongs to the open, not to the thread or the file name: two handles on one file shut
// each other out, while an open is never in its own way. The caller holds the shard's mutex.
bool RecordingSystem::HeldByAnother(const Shard& shard, const Open& open,
                                    std::uint64_t offset,
                                    std::uint64_t length) {
  const auto held = shard.locks.find(KeyOf(open.identity));
  if (held == shard.locks.end()) return false;
  return std::any_of(
      held->second.begin(), held->second.end(), [&](const Held& region) {
        return region.owner != &open &&
               Overlaps(region.offset, region.length, offset, length);
      });
}

// The run's locks live in the shard alone; the real system is only asked, through TestLock, and is
// given no lock to hold.
std::uint16_t RecordingSystem::LockRegion(SystemHandle file, bool lock,
                                          bool exclusive, std::uint64_t offset,
                                          std::uint64_t length) {
  Open* open = OpenOf(file);
  if (open == nullptr) return dos_error::kInvalidHandle;
  Shard& shard = *open->shard;
  const Key key = KeyOf(open->identity);
  std::uint16_t error = 0;
  {
    const MutexLock guard(shard.mutex);
    if (!lock) {
      const auto regions = shard.locks.find(key);
      if (regions == shard.locks.end()) return 0;
      // A region of this open that overlaps the given range goes whole: after a lock of 0 to 100,
      // unlocking 10 to 20 drops all of it. Unlocking where nothing is held also gives 0.
      std::erase_if(regions->second, [&](const Held& region) {
        return region.owner == open &&
               Overlaps(region.offset, region.length, offset, length);
      });
      if (regions->second.empty()) shard.locks.erase(regions);
      return 0;
    }
    if (HeldByAnother(shard, *open, offset, length)) {
      error = dos_error::kLockViolation;
    }
  }
  // The run's own locks first, then another program's, outside the mutex;
  // the lock is held where neither is in the way (the run's own looked at
  // again, for a worker that locked meanwhile).
  if (error == 0 && open->real != -1) {
    error = target().TestLock(open->real, exclusive, offset, length);
  }
  if (error == 0) {
    const MutexLock guard(shard.mutex);
    if (!HeldByAnother(shard, *open, offset, length)) {
      shard.locks[key].push_back(Held{open, offset, length});
      // Tells CloseFile that there are regions to take out. Held keeps a bare pointer to the open,
      // so they must go before it is freed.
      open->locked = true;
      return 0;
    }
    error = dos_error::kLockViolation;
  }
  Refuse(Refusal{Refusal::What::Lock, *open->directory, open->name, error,
                 EntryKind::RegularFile, false});
  return error;
}

std::uint16_t RecordingSystem::TestLock(SystemHandle file, bool exclusive,
                                        std::uint64_t offset,
                                        std::uint64_t length) {
  Open* open = OpenOf(file);
  if (open == nullptr) return dos_error::kInvalidHandle;
  {
    const MutexLock lock(open->shard->mutex);
    if (HeldByAnother(*open->shard, *open, offset, length)) {
      return dos_error::kLockViolation;
    }
  }
  if (open->real == -1) return 0;
  return target().TestLock(open->real, exclusive, offset, length);
}

std::size_t RecordingSystem::locksHeld() const {
  std::size_t held = 0;
  for (const Shard& shard : shards_) {
    const MutexLock lock(shard.mutex);
    for (const auto& [key, regions] : shard.locks) held += regions.size();
  }
  return held;
}

// Counts identities, so a file changed under two linked names counts once here, while Changes
// lists it under both.
std::size_t RecordingSystem::changedFiles() const {
  std::size_t changed = 0;
  for (const Shard& shard : shards_) {
    const MutexLock lock(shard.mutex);
    changed += shard.overlays.size();
  }
  return changed;
}

SystemOpen RecordingSystem::OpenDirectory(const DosPath& path) {
  SystemOpen opened = target().OpenDirectory(path);
  if (IsWantOfResources(opened.error)) {
    Refuse(Refusal{Refusal::What::Open, target().ShowDirectory(path).path, "",
                   opened.error, EntryKind::Directory, false});
  }
  if (opened.error == 0) {
    const std::string* shown = Kept(SpellingOf(path));
    const MutexLock lock(directoriesMutex_);
    // Copied, changed, then published: readers without the mutex see the old table or the new one,
    // never a half-made one. An entry with the same handle is dropped first, since the system can
    // give a closed number again.
    auto table = std::make_unique<DirectoryTable>();
    if (!tables_.empty()) *table = *tables_.back();
    std::erase_if(
        *table, [&](const auto& open) { return open.first == opened.handle; });
    table->emplace_back(opened.handle, shown);
    tables_.push_back(std::move(table));
    directories_.store(tables_.back().get(), std::memory_order_release);
  }
  return opened;
}

// For each entry visit comes first, then entryListed_ where one is set. A last call with a null
// entry carries the error and tells that the listing is over.
std::uint16_t RecordingSystem::ListDirectory(
    SystemHandle directory,
    const std::function<void(const ListedEntry&)>& visit) {
  const std::string* const spelling = SpellingOf(directory);
  const std::uint16_t error =
      entryListed_
          ? target().ListDirectory(
                directory,
                [&](const ListedEntry& entry) {
                  visit(entry);
                  entryListed_(SeenEntry{*spelling, directory, &entry});
                })
          : target().ListDirectory(directory, visit);
  if (IsWantOfResources(error)) {
    Refuse(Refusal{Refusal::What::Open, *spelling, "", error,
                   EntryKind::Directory, false});
  }
  if (entryListed_)
    entryListed_(SeenEntry{*spelling, directory, nullptr, error});
  return error;
}

// The entry goes before the real close. After that close the system could give the same number to
// another thread's directory, and the removal would then strike the new entry.
void RecordingSystem::CloseDirectory(SystemHandle directory) {
  {
    const MutexLock lock(directoriesMutex_);
    const auto isIt = [&](const auto& open) { return open.first == directory; };
    if (!tables_.empty() &&
        std::any_of(tables_.back()->begin(), tables_.back()->end(), isIt)) {
      auto table = std::make_unique<DirectoryTable>(*tables_.back());
      std::erase_if(*table, isIt);
      tables_.push_back(std::move(table));
      directories_.store(tables_.back().get(), std::memory_order_release);
    }
  }
  target().CloseDirectory(directory);
}

StreamKind RecordingSystem::StandardStreamKind(int /*stream*/) {
  return StreamKind::FileOrPipe;
}

// Only standard output is kept. Bytes for other streams are dropped, yet reported as written, so
// that the run goes on.
SystemReply RecordingSystem::WriteStream(int stream, const void* buffer,
                                         std::uint32_t count) {
  if (stream == kStandardOutput) {
    const MutexLock lock(mutex_);
    transcript_.append(static_cast<const char*>(buffer), count);
  }
  return SystemReply{0, count};
}

SystemReply RecordingSystem::ReadStream(int /*stream*/, void* /*buffer*/,
                                        std::uint32_t /*count*/) {
  return SystemReply{0, 0};
}

int RecordingSystem::ConsoleWidth() { return 0; }

std::string RecordingSystem::transcript() const {
  const MutexLock lock(mutex_);
  return transcript_;
}

// Takes realBytes as the whole file and its length as the real size, where the calls during the
// run use sizeBefore. An identity without an overlay gives nullopt, not the unchanged bytes.
std::optional<std::string> RecordingSystem::FinalContent(
    const FileIdentity& identity, std::string_view realBytes) const {
  const Shard& shard = shards_[ShardOf(identity)];
  const MutexLock lock(shard.mutex);
  const auto found = shard.overlays.find(KeyOf(identity));
  if (found == shard.overlays.end()) return std::nullopt;
  const Overlay& overlay = found->second;
  return ReadThrough(overlay, realBytes, realBytes.size(), 0,
                     LengthOf(overlay, realBytes.size()));
}

// Copies each change out under its shard's mutex and fills in the after side: the size from
// LengthOf, the field from fieldBefore with the written bytes laid over it.
std::vector<FileChange> RecordingSystem::Changes() const {
  std::vector<FileChange> changes;
  for (const Shard& shard : shards_) {
    const MutexLock lock(shard.mutex);
    for (const auto& [key, overlay] : shard.overlays) {
      FileChange change = overlay.change;
      change.sizeAfter = LengthOf(overlay, change.sizeBefore);
      change.fieldAfter = ReadThrough(overlay, change.fieldBefore,
                                      change.sizeBefore, 0, kNameFieldSize);
      // The same change under every other name the run opened it by.
      if (const auto names = shard.names.find(key);
          names != shard.names.end()) {
        for (const auto& [directory, name] : names->second) {
          if (*directory == change.directory && name == change.name) continue;
          FileChange same = change;
          same.directory = *directory;
          same.name = name;
          changes.push_back(std::move(same));
        }
      }
      changes.push_back(std::move(change));
    }
  }
  // Shards follow hashed identities, which say nothing of names, so the list is put in name order
  // at the end.
  std::sort(changes.begin(), changes.end(),
            [](const FileChange& a, const FileChange& b) {
              return std::tie(a.directory, a.name) <
                     std::tie(b.directory, b.name);
            });
  return changes;
}

// Copied under the mutex and sorted outside it, so that threads recording refusals wait only for
// the copy. The sort is stable: refusals for one name stay in the order they were recorded.
std::vector<Refusal> RecordingSystem::refusals() const {
  std::vector<Refusal> sorted;
  {
    const MutexLock lock(mutex_);
    sorted = refusals_;
  }
  std::stable_sort(
      sorted.begin(), sorted.end(), [](const Refusal& a, const Refusal& b) {
        return std::tie(a.directory, a.name) < std::tie(b.directory, b.name);
      });
  return sorted;
}

}  // namespace namemend
