#include "check/recording_system.h"

#include <algorithm>
#include <cstring>
#include <tuple>
#include <utility>

#include "doslayer/dos_names.h"
#include "doslayer/portable_host.h"
#include "namemap/config_reader.h"
#include "namemap/name_field.h"
#include "namemap/name_map.h"

namespace namemend {
namespace {

// Identities of files that exist in the overlay alone.
constexpr std::uint64_t kMadeVolume = ~std::uint64_t{0};

bool IsConfigName(const DosPath& path) {
  return path.drive == 0 && !path.rooted && path.components.size() == 1 &&
         EqualsIgnoringAsciiCase(path.components[0], kConfigFileName);
}

bool Overlaps(std::uint64_t a_offset, std::uint64_t a_length,
              std::uint64_t b_offset, std::uint64_t b_length) {
  return a_offset < b_offset + b_length && b_offset < a_offset + a_length;
}

}  // namespace

RecordingSystem::RecordingSystem(HostSystem& real, std::string config_name)
    : real_(real), configName_(std::move(config_name)) {}

RecordingSystem::~RecordingSystem() {
  for (Slot& slot : slots_) {
    const std::unique_ptr<Open> open(slot.open.exchange(nullptr));
    if (open != nullptr && open->real != -1) real_.CloseFile(open->real);
  }
}

RecordingSystem::Open* RecordingSystem::Find(SystemHandle file) {
  if (file < 1 || static_cast<std::size_t>(file) > kSlots) return nullptr;
  return slots_[static_cast<std::size_t>(file) - 1].open.load(
      std::memory_order_acquire);
}

SystemHandle RecordingSystem::Add(std::unique_ptr<Open> open) {
  // Each thread looks first where it last found a free slot, and a taken
  // slot is passed by a plain look: workers opening at once seldom meet
  // on a slot's cache line.
  thread_local std::size_t last_free = 0;
  for (std::size_t n = 0; n < kSlots; ++n) {
    const std::size_t i = (last_free + n) % kSlots;
    Open* empty = nullptr;
    if (slots_[i].open.load(std::memory_order_relaxed) == nullptr &&
        slots_[i].open.compare_exchange_strong(empty, open.get(),
                                               std::memory_order_acq_rel)) {
      static_cast<void>(open.release());  // the slot owns it now
      last_free = i;
      return static_cast<SystemHandle>(i + 1);
    }
  }
  return -1;
}

std::size_t RecordingSystem::ShardOf(const FileIdentity& identity) {
  // Fibonacci hashing: the top bits of the product spread the identities.
  const std::uint64_t mixed =
      (identity.file ^ (identity.volume << 17)) * 0x9E3779B97F4A7C15U;
  return static_cast<std::size_t>(mixed >> 58);
}

std::shared_ptr<const std::string> RecordingSystem::Spelling(
    SystemHandle directory) const {
  const std::shared_lock lock(directoriesMutex_);
  const auto shown = directories_.find(directory);
  if (shown == directories_.end()) return std::make_shared<std::string>();
  return shown->second;
}

RecordingSystem::Overlay* RecordingSystem::OverlayOf(Open& open) {
  // Overlays are made seldom, and never taken away: a file that had none
  // when as many were made in its shard as now still has none.
  Shard& shard = *open.shard;
  if (open.overlay == nullptr &&
      open.overlaysSeen != shard.made.load(std::memory_order_acquire)) {
    const std::lock_guard lock(shard.mutex);
    open.overlaysSeen = shard.made.load(std::memory_order_relaxed);
    const auto found = shard.overlays.find(KeyOf(open.identity));
    if (found != shard.overlays.end()) open.overlay = &found->second;
  }
  return open.overlay;
}

std::uint64_t RecordingSystem::RealLength(const Open& open) {
  if (open.real == -1) return 0;
  const SystemReply length = real_.FileLength(open.real);
  return length.error == 0 ? length.value : 0;
}

RecordingSystem::Overlay& RecordingSystem::OverlayFor(Open& open) {
  Shard& shard = *open.shard;
  const Key key = KeyOf(open.identity);
  if (const auto found = shard.overlays.find(key);
      found != shard.overlays.end()) {
    open.overlay = &found->second;
    return found->second;
  }
  // The overlay is made whole before it is kept: a want of memory on the
  // way leaves the file without one, never with one that tells it wrong.
  Overlay made;
  FileChange& change = made.change;
  change.directory = *open.directory;
  change.name = open.name;
  change.identity = open.identity;
  change.created = open.real == -1;
  change.sizeBefore = RealLength(open);
  std::string field(std::min<std::uint64_t>(change.sizeBefore, kNameFieldSize),
                    '\0');
  if (!field.empty()) {
    const SystemReply read = real_.ReadAt(
        open.real, field.data(), static_cast<std::uint32_t>(field.size()), 0);
    field.resize(read.error == 0 ? read.value : 0);
  }
  change.fieldBefore = std::move(field);
  Overlay& overlay =
      shard.overlays.try_emplace(key, std::move(made)).first->second;
  shard.made.fetch_add(1, std::memory_order_release);
  open.overlay = &overlay;
  return overlay;
}

std::uint64_t RecordingSystem::LengthOf(const Overlay& overlay) {
  const std::uint64_t base =
      overlay.length ? *overlay.length : overlay.change.sizeBefore;
  return std::max<std::uint64_t>(base, overlay.data.size());
}

namespace {

// True when the system refused for want of descriptors or memory, which a
// run alone may not have met.
bool ForWant(std::uint16_t error) {
  return error == dos_error::kTooManyOpenFiles ||
         error == dos_error::kNotEnoughMemory;
}

}  // namespace

std::string RecordingSystem::Spelled(const DosPath& directory) {
  ShownDirectory shown = real_.ShowDirectory(directory);
  // Spelled as the DOS name where the look for its letter case found no
  // descriptor or memory: a refusal, so that the run is predicted again.
  if (ForWant(shown.error)) {
    Refuse(Refusal{Refusal::What::Open, shown.path, "", shown.error,
                   EntryKind::Directory, false});
  }
  return std::move(shown.path);
}

std::pair<std::shared_ptr<const std::string>, std::string>
RecordingSystem::Place(const DosPath& path) {
  DosPath directory = path;
  std::string name;
  if (!directory.components.empty()) {
    name.assign(directory.components.back());
    directory.components.pop_back();
  }
  return {std::make_shared<const std::string>(Spelled(directory)),
          std::move(name)};
}

std::pair<std::shared_ptr<const std::string>, std::string>
RecordingSystem::PlaceOf(const DosPath& path, const SystemOpen& opened) {
  try {
    return Place(path);
  } catch (...) {
    if (opened.handle != -1) real_.CloseFile(opened.handle);
    throw;
  }
}

void RecordingSystem::TakeBackWants(const std::string& directory,
                                    std::string_view name) {
  const std::lock_guard lock(mutex_);
  const auto first = std::remove_if(
      refusals_.begin(), refusals_.end(), [&](const Refusal& refusal) {
        return refusal.what == Refusal::What::Open &&
               (refusal.error == dos_error::kTooManyOpenFiles ||
                refusal.error == dos_error::kNotEnoughMemory) &&
               refusal.directory == directory && refusal.name == name;
      });
  wants_.fetch_sub(static_cast<std::size_t>(refusals_.end() - first));
  refusals_.erase(first, refusals_.end());
}

void RecordingSystem::Refuse(Refusal refusal) {
  const std::lock_guard lock(mutex_);
  refusals_.push_back(std::move(refusal));
}

SystemOpen RecordingSystem::Opened(SystemOpen opened, SystemAccess access,
                                   std::shared_ptr<const std::string> directory,
                                   std::string_view name) {
  try {
    return Kept(opened, access, std::move(directory), name);
  } catch (...) {
    if (opened.handle != -1) real_.CloseFile(opened.handle);
    throw;
  }
}

SystemOpen RecordingSystem::Kept(SystemOpen opened, SystemAccess access,
                                 std::shared_ptr<const std::string> directory,
                                 std::string_view name) {
  const bool writing = access != SystemAccess::Read;
  if (writing && OpenRefusal(opened, writing) != 0) {
    if (ForWant(opened.error)) wants_.fetch_add(1);
    Refuse(Refusal{Refusal::What::Open, *directory, std::string(name),
                   opened.error, opened.facts.kind, opened.facts.readOnly});
  } else if (!writing && ForWant(opened.error)) {
    // A read (the map's) refused for want of descriptors or memory.
    Refuse(Refusal{Refusal::What::Open, *directory, std::string(name),
                   opened.error, opened.facts.kind, false});
  }
  if (opened.handle == -1) return opened;
  if (writing && wants_.load() != 0) TakeBackWants(*directory, name);
  auto open = std::make_unique<Open>();
  open->directory = std::move(directory);
  const SystemHandle real = opened.handle;
  open->real = real;
  open->identity = opened.facts.identity;
  open->shard = &shards_[ShardOf(open->identity)];
  open->name.assign(name);
  open->writing = writing;
  if (writing && opened.facts.links > 1) {
    const std::lock_guard lock(open->shard->mutex);
    std::vector<NamePlace>& names = open->shard->names[KeyOf(open->identity)];
    const auto known =
        std::find_if(names.begin(), names.end(), [&](const NamePlace& place) {
          return *place.first == *open->directory && place.second == name;
        });
    if (known == names.end()) names.emplace_back(open->directory, name);
  }
  if (const Overlay* overlay = OverlayOf(*open)) {
    const std::lock_guard lock(open->shard->mutex);
    opened.facts.size = LengthOf(*overlay);
  }
  open->size = opened.facts.size;
  opened.handle = Add(std::move(open));
  if (opened.handle == -1) {
    real_.CloseFile(real);
    SystemOpen refused;
    refused.error = dos_error::kTooManyOpenFiles;
    return refused;
  }
  return opened;
}

SystemOpen RecordingSystem::OpenFile(const DosPath& path, SystemAccess access,
                                     std::uint8_t sharing) {
  if (!configName_.empty() && IsConfigName(path)) {
    const DosPath config = ParseDosPath(configName_);
    auto nowhere = std::make_shared<const std::string>();
    return Opened(real_.OpenFile(config, access, sharing), access,
                  std::move(nowhere), configName_);
  }
  SystemOpen opened = real_.OpenFile(path, access, sharing);
  if (opened.handle == -1 && access == SystemAccess::Read &&
      !ForWant(opened.error)) {
    return opened;
  }
  auto [directory, name] = PlaceOf(path, opened);
  return Opened(opened, access, std::move(directory), name);
}

SystemOpen RecordingSystem::OpenFileIn(SystemHandle directory,
                                       std::string_view name,
                                       SystemAccess access,
                                       std::uint8_t sharing) {
  auto spelling = Spelling(directory);
  return Opened(real_.OpenFileIn(directory, name, access, sharing), access,
                std::move(spelling), name);
}

SystemOpen RecordingSystem::CreateFile(const DosPath& path,
                                       const CreateOptions& options) {
  // Nothing is made: an existing file is opened as it is, to be emptied in
  // the overlay; a new one exists in the overlay alone.
  SystemOpen opened = real_.OpenFile(path, SystemAccess::ReadWrite, 0);
  auto [directory, name] = PlaceOf(path, opened);
  if (opened.error == 0) {
    if (options.onlyNew) {
      if (opened.handle != -1) real_.CloseFile(opened.handle);
      SystemOpen refused;
      refused.error = dos_error::kFileExists;
      return refused;
    }
    return Opened(opened, SystemAccess::ReadWrite, std::move(directory), name);
  }
  if (opened.error != dos_error::kFileNotFound) return opened;
  auto open = std::make_unique<Open>();
  open->directory = std::move(directory);
  open->name = std::move(name);
  open->writing = true;
  open->identity = FileIdentity{kMadeVolume, nextMade_.fetch_add(1)};
  open->shard = &shards_[ShardOf(open->identity)];
  Open& made_open = *open;
  SystemOpen made;
  made.created = true;
  made.facts.kind = EntryKind::RegularFile;
  made.facts.readOnly = options.readOnly;
  made.facts.identity = made_open.identity;
  {
    const std::lock_guard lock(made_open.shard->mutex);
    Overlay& overlay = OverlayFor(made_open);
    overlay.cut = 0;
    overlay.length = 0;
  }
  made.handle = Add(std::move(open));
  if (made.handle == -1) made.error = dos_error::kTooManyOpenFiles;
  return made;
}

void RecordingSystem::CloseFile(SystemHandle file) {
  if (Find(file) == nullptr) return;
  const std::unique_ptr<Open> open(
      slots_[static_cast<std::size_t>(file) - 1].open.exchange(
          nullptr, std::memory_order_acq_rel));
  if (open == nullptr) return;
  if (open->locked) {
    // Its locks go with it.
    Shard& shard = *open->shard;
    const std::lock_guard lock(shard.mutex);
    const auto held = shard.locks.find(KeyOf(open->identity));
    if (held != shard.locks.end()) {
      std::erase_if(held->second, [&](const Held& region) {
        return region.owner == open.get();
      });
      if (held->second.empty()) shard.locks.erase(held);
    }
  }
  if (open->real != -1) real_.CloseFile(open->real);
}

SystemReply RecordingSystem::ReadAt(SystemHandle file, void* buffer,
                                    std::uint32_t count, std::uint64_t offset) {
  Open* open = Find(file);
  if (open == nullptr) return SystemReply{dos_error::kInvalidHandle, 0};
  Overlay* overlay = OverlayOf(*open);
  SystemReply reply{0, 0};
  if (overlay == nullptr) {
    reply = real_.ReadAt(open->real, buffer, count, offset);
  } else {
    const std::lock_guard lock(open->shard->mutex);
    const std::uint64_t length = LengthOf(*overlay);
    const std::uint64_t wanted =
        offset < length ? std::min<std::uint64_t>(count, length - offset) : 0;
    auto* bytes = static_cast<char*>(buffer);
    std::memset(bytes, 0, wanted);
    std::uint64_t real_end = overlay->change.sizeBefore;
    if (overlay->cut) real_end = std::min(real_end, *overlay->cut);
    if (open->real != -1 && offset < real_end && wanted > 0) {
      const auto real_count = static_cast<std::uint32_t>(
          std::min<std::uint64_t>(wanted, real_end - offset));
      const SystemReply read =
          real_.ReadAt(open->real, bytes, real_count, offset);
      if (read.error != 0) return read;
    }
    for (std::uint64_t i = offset;
         i < offset + wanted && i < overlay->data.size(); ++i) {
      if (overlay->written[i]) bytes[i - offset] = overlay->data[i];
    }
    reply.value = wanted;
  }
  if (reply.error == 0 && open->writing && !open->fieldRead && offset == 0) {
    open->fieldRead = true;
    if (fieldRead_) {
      fieldRead_(
          SeenField{*open->directory, open->name, open->identity, open->size,
                    std::string_view(static_cast<const char*>(buffer),
                                     static_cast<std::size_t>(reply.value))});
    }
  }
  return reply;
}

SystemReply RecordingSystem::WriteAt(SystemHandle file, const void* buffer,
                                     std::uint32_t count,
                                     std::uint64_t offset) {
  Open* open = Find(file);
  if (open == nullptr) return SystemReply{dos_error::kInvalidHandle, 0};
  const std::lock_guard lock(open->shard->mutex);
  Overlay& overlay = OverlayFor(*open);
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
  return SystemReply{0, count};
}

SystemReply RecordingSystem::FlushFile(SystemHandle /*file*/) {
  return SystemReply{dos_error::kAccessDenied, 0};
}

SystemReply RecordingSystem::PlaceFile(const DosPath& /*from*/,
                                       const DosPath& /*to*/,
                                       bool /*replace*/) {
  return SystemReply{dos_error::kAccessDenied, 0};
}

SystemReply RecordingSystem::RemoveFile(const DosPath& /*path*/) {
  return SystemReply{dos_error::kAccessDenied, 0};
}

std::string RecordingSystem::ErrorText(std::uint16_t dos_error,
                                       std::uint32_t system_error) {
  return real_.ErrorText(dos_error, system_error);
}

SystemReply RecordingSystem::FileLength(SystemHandle file) {
  Open* open = Find(file);
  if (open == nullptr) return SystemReply{dos_error::kInvalidHandle, 0};
  if (const Overlay* overlay = OverlayOf(*open)) {
    const std::lock_guard lock(open->shard->mutex);
    return SystemReply{0, LengthOf(*overlay)};
  }
  return real_.FileLength(open->real);
}

std::uint16_t RecordingSystem::SetFileLength(SystemHandle file,
                                             std::uint64_t length) {
  Open* open = Find(file);
  if (open == nullptr) return dos_error::kInvalidHandle;
  const std::lock_guard lock(open->shard->mutex);
  Overlay& overlay = OverlayFor(*open);
  overlay.cut = std::min(overlay.cut.value_or(length), length);
  overlay.length = length;
  if (overlay.data.size() > length) {
    overlay.data.resize(length);
    overlay.written.resize(length);
  }
  if (length == 0 && overlay.change.writes == 0 && !overlay.change.created) {
    overlay.change.emptied = true;
  }
  ++overlay.change.writes;
  return 0;
}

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

std::uint16_t RecordingSystem::LockRegion(SystemHandle file, bool lock,
                                          bool exclusive, std::uint64_t offset,
                                          std::uint64_t length) {
  Open* open = Find(file);
  if (open == nullptr) return dos_error::kInvalidHandle;
  Shard& shard = *open->shard;
  const Key key = KeyOf(open->identity);
  std::unique_lock held(shard.mutex);
  if (!lock) {
    const auto regions = shard.locks.find(key);
    if (regions == shard.locks.end()) return 0;
    std::erase_if(regions->second, [&](const Held& region) {
      return region.owner == open &&
             Overlaps(region.offset, region.length, offset, length);
    });
    if (regions->second.empty()) shard.locks.erase(regions);
    return 0;
  }
  std::uint16_t error = 0;
  if (HeldByAnother(shard, *open, offset, length)) {
    error = dos_error::kLockViolation;
  } else if (open->real != -1) {
    error = real_.TestLock(open->real, exclusive, offset, length);
  }
  if (error == 0) {
    shard.locks[key].push_back(Held{open, offset, length});
    open->locked = true;
    return 0;
  }
  held.unlock();
  Refuse(Refusal{Refusal::What::Lock, *open->directory, open->name, error,
                 EntryKind::RegularFile, false});
  return error;
}

std::uint16_t RecordingSystem::TestLock(SystemHandle file, bool exclusive,
                                        std::uint64_t offset,
                                        std::uint64_t length) {
  Open* open = Find(file);
  if (open == nullptr) return dos_error::kInvalidHandle;
  {
    const std::lock_guard lock(open->shard->mutex);
    if (HeldByAnother(*open->shard, *open, offset, length)) {
      return dos_error::kLockViolation;
    }
  }
  if (open->real == -1) return 0;
  return real_.TestLock(open->real, exclusive, offset, length);
}

std::size_t RecordingSystem::locks_held() const {
  std::size_t held = 0;
  for (const Shard& shard : shards_) {
    const std::lock_guard lock(shard.mutex);
    for (const auto& [key, regions] : shard.locks) held += regions.size();
  }
  return held;
}

std::size_t RecordingSystem::changed_files() const {
  std::size_t changed = 0;
  for (const Shard& shard : shards_) {
    const std::lock_guard lock(shard.mutex);
    changed += shard.overlays.size();
  }
  return changed;
}

SystemOpen RecordingSystem::OpenDirectory(const DosPath& path) {
  SystemOpen opened = real_.OpenDirectory(path);
  if (ForWant(opened.error)) {
    Refuse(Refusal{Refusal::What::Open, real_.ShowDirectory(path).path, "",
                   opened.error, EntryKind::Directory, false});
  }
  if (opened.error == 0) {
    auto shown = std::make_shared<const std::string>(Spelled(path));
    const std::unique_lock lock(directoriesMutex_);
    directories_[opened.handle] = std::move(shown);
  }
  return opened;
}

std::uint16_t RecordingSystem::ListDirectory(
    SystemHandle directory,
    const std::function<void(const ListedEntry&)>& visit) {
  const std::uint16_t error = real_.ListDirectory(directory, visit);
  if (ForWant(error)) {
    std::string shown;
    {
      const std::shared_lock lock(directoriesMutex_);
      const auto found = directories_.find(directory);
      if (found != directories_.end()) shown = *found->second;
    }
    Refuse(Refusal{Refusal::What::Open, std::move(shown), "", error,
                   EntryKind::Directory, false});
  }
  return error;
}

EntryFacts RecordingSystem::EntryFactsIn(SystemHandle directory,
                                         std::string_view name) {
  return real_.EntryFactsIn(directory, name);
}

void RecordingSystem::CloseDirectory(SystemHandle directory) {
  {
    const std::unique_lock lock(directoriesMutex_);
    directories_.erase(directory);
  }
  real_.CloseDirectory(directory);
}

StreamKind RecordingSystem::StandardStreamKind(int /*stream*/) {
  return StreamKind::FileOrPipe;
}

SystemReply RecordingSystem::WriteStream(int stream, const void* buffer,
                                         std::uint32_t count) {
  if (stream == kStandardOutput) {
    const std::lock_guard lock(mutex_);
    transcript_.append(static_cast<const char*>(buffer), count);
  }
  return SystemReply{0, count};
}

SystemReply RecordingSystem::ReadStream(int /*stream*/, void* /*buffer*/,
                                        std::uint32_t /*count*/) {
  return SystemReply{0, 0};
}

int RecordingSystem::ConsoleWidth() { return 0; }
std::size_t RecordingSystem::PathLimit() { return real_.PathLimit(); }

unsigned RecordingSystem::UsableCpus() { return real_.UsableCpus(); }

ShownDirectory RecordingSystem::ShowDirectory(const DosPath& path) {
  return real_.ShowDirectory(path);
}

std::string RecordingSystem::CurrentDirectory() {
  return real_.CurrentDirectory();
}

void RecordingSystem::PrepareWorker(std::span<const SystemHandle> kept) {
  real_.PrepareWorker(kept);  // directories are the real system's own
}

std::optional<std::string> RecordingSystem::FinalContent(
    const FileIdentity& identity, std::string_view real_bytes) const {
  const Shard& shard = shards_[ShardOf(identity)];
  const std::lock_guard lock(shard.mutex);
  const auto found = shard.overlays.find(KeyOf(identity));
  if (found == shard.overlays.end()) return std::nullopt;
  const Overlay& overlay = found->second;
  std::string content(real_bytes);
  if (overlay.cut && *overlay.cut < content.size()) {
    content.resize(*overlay.cut);
  }
  const std::uint64_t length = std::max<std::uint64_t>(
      overlay.length ? *overlay.length : real_bytes.size(),
      overlay.data.size());
  content.resize(length, '\0');
  for (std::size_t i = 0; i < overlay.data.size(); ++i) {
    if (overlay.written[i]) content[i] = overlay.data[i];
  }
  return content;
}

std::vector<FileChange> RecordingSystem::Changes() const {
  std::vector<FileChange> changes;
  for (const Shard& shard : shards_) {
    const std::lock_guard lock(shard.mutex);
    for (const auto& [key, overlay] : shard.overlays) {
      FileChange change = overlay.change;
      change.sizeAfter = std::max<std::uint64_t>(
          overlay.length ? *overlay.length : change.sizeBefore,
          overlay.data.size());
      std::string after = change.fieldBefore;
      if (overlay.cut && *overlay.cut < after.size())
        after.resize(*overlay.cut);
      after.resize(std::min<std::uint64_t>(change.sizeAfter, kNameFieldSize),
                   '\0');
      for (std::size_t i = 0; i < after.size() && i < overlay.data.size();
           ++i) {
        if (overlay.written[i]) after[i] = overlay.data[i];
      }
      change.fieldAfter = std::move(after);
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
  std::sort(changes.begin(), changes.end(),
            [](const FileChange& a, const FileChange& b) {
              return std::tie(a.directory, a.name) <
                     std::tie(b.directory, b.name);
            });
  return changes;
}

std::vector<Refusal> RecordingSystem::refusals() const {
  const std::lock_guard lock(mutex_);
  std::vector<Refusal> sorted = refusals_;
  std::stable_sort(
      sorted.begin(), sorted.end(), [](const Refusal& a, const Refusal& b) {
        return std::tie(a.directory, a.name) < std::tie(b.directory, b.name);
      });
  return sorted;
}

}  // namespace namemend
