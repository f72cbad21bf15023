#include "check/recording_system.h"

#include <algorithm>
#include <cstring>
#include <tuple>
#include <utility>

#include "doslayer/dos_names.h"
#include "doslayer/portable_host.h"
#include "namemap/config_reader.h"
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
  for (std::atomic<Open*>& slot : slots_) {
    const std::unique_ptr<Open> open(slot.exchange(nullptr));
    if (open != nullptr && open->real != -1) real_.CloseFile(open->real);
  }
}

RecordingSystem::Open* RecordingSystem::Find(SystemHandle file) {
  if (file < 1 || static_cast<std::size_t>(file) > kSlots) return nullptr;
  return slots_[static_cast<std::size_t>(file) - 1].load(
      std::memory_order_acquire);
}

SystemHandle RecordingSystem::Add(std::unique_ptr<Open> open) {
  for (std::size_t i = 0; i < kSlots; ++i) {
    Open* empty = nullptr;
    if (slots_[i].compare_exchange_strong(empty, open.get(),
                                          std::memory_order_acq_rel)) {
      open.release();  // the slot owns it now
      return static_cast<SystemHandle>(i + 1);
    }
  }
  return -1;
}

const std::string& RecordingSystem::DirectoryOf(const Open& open) const {
  if (open.in != -1) {
    const auto shown = directories_.find(open.in);
    if (shown != directories_.end()) return shown->second;
  }
  return open.directory;
}

RecordingSystem::Overlay* RecordingSystem::OverlayOf(Open& open) {
  // Overlays are made seldom, and never taken away: a file that had none
  // when as many were made as now still has none.
  if (open.overlay == nullptr &&
      open.overlaysSeen != overlaysMade_.load(std::memory_order_acquire)) {
    const std::lock_guard lock(mutex_);
    open.overlaysSeen = overlaysMade_.load(std::memory_order_relaxed);
    const auto found = overlays_.find(KeyOf(open.identity));
    if (found != overlays_.end()) open.overlay = &found->second;
  }
  return open.overlay;
}

std::uint64_t RecordingSystem::RealLength(const Open& open) {
  if (open.real == -1) return 0;
  const SystemReply length = real_.FileLength(open.real);
  return length.error == 0 ? length.value : 0;
}

RecordingSystem::Overlay& RecordingSystem::OverlayFor(Open& open) {
  const auto [found, made] = overlays_.try_emplace(KeyOf(open.identity));
  Overlay& overlay = found->second;
  open.overlay = &overlay;
  if (made) {
    overlaysMade_.fetch_add(1, std::memory_order_release);
    FileChange& change = overlay.change;
    change.directory = DirectoryOf(open);
    change.name = open.name;
    change.identity = open.identity;
    change.created = open.real == -1;
    change.sizeBefore = RealLength(open);
    std::string field(
        std::min<std::uint64_t>(change.sizeBefore, kNameFieldSize), '\0');
    if (!field.empty()) {
      const SystemReply read = real_.ReadAt(
          open.real, field.data(), static_cast<std::uint32_t>(field.size()), 0);
      field.resize(read.error == 0 ? read.value : 0);
    }
    change.fieldBefore = std::move(field);
  }
  return overlay;
}

std::uint64_t RecordingSystem::LengthOf(const Overlay& overlay) {
  const std::uint64_t base =
      overlay.length ? *overlay.length : overlay.change.sizeBefore;
  return std::max<std::uint64_t>(base, overlay.data.size());
}

std::pair<std::string, std::string> RecordingSystem::Place(
    const DosPath& path) {
  DosPath directory = path;
  std::string name;
  if (!directory.components.empty()) {
    name.assign(directory.components.back());
    directory.components.pop_back();
  }
  return {real_.ShowDirectory(directory).path, std::move(name)};
}

SystemOpen RecordingSystem::Opened(SystemOpen opened, SystemAccess access,
                                   SystemHandle in, std::string directory,
                                   std::string_view name) {
  const bool writing = access != SystemAccess::Read;
  auto open = std::make_unique<Open>();
  open->in = in;
  open->directory = std::move(directory);
  if (writing && OpenRefusal(opened, writing) != 0) {
    const std::lock_guard lock(mutex_);
    refusals_.push_back(Refusal{Refusal::What::Open, DirectoryOf(*open),
                                std::string(name), opened.error,
                                opened.facts.kind, opened.facts.readOnly});
  }
  if (opened.handle == -1) return opened;
  const SystemHandle real = opened.handle;
  open->real = real;
  open->identity = opened.facts.identity;
  open->name.assign(name);
  open->writing = writing;
  if (const Overlay* overlay = OverlayOf(*open)) {
    const std::lock_guard lock(mutex_);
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
    return Opened(real_.OpenFile(config, access, sharing), access, -1, "",
                  configName_);
  }
  SystemOpen opened = real_.OpenFile(path, access, sharing);
  if (opened.handle == -1 && access == SystemAccess::Read) return opened;
  auto [directory, name] = Place(path);
  return Opened(opened, access, -1, std::move(directory), name);
}

SystemOpen RecordingSystem::OpenFileIn(SystemHandle directory,
                                       std::string_view name,
                                       SystemAccess access,
                                       std::uint8_t sharing) {
  return Opened(real_.OpenFileIn(directory, name, access, sharing), access,
                directory, "", name);
}

SystemOpen RecordingSystem::CreateFile(const DosPath& path,
                                       const CreateOptions& options) {
  // Nothing is made: an existing file is opened as it is, to be emptied in
  // the overlay; a new one exists in the overlay alone.
  SystemOpen opened = real_.OpenFile(path, SystemAccess::ReadWrite, 0);
  auto [directory, name] = Place(path);
  if (opened.error == 0) {
    if (options.onlyNew) {
      if (opened.handle != -1) real_.CloseFile(opened.handle);
      SystemOpen refused;
      refused.error = dos_error::kFileExists;
      return refused;
    }
    return Opened(opened, SystemAccess::ReadWrite, -1, std::move(directory),
                  name);
  }
  if (opened.error != dos_error::kFileNotFound) return opened;
  auto open = std::make_unique<Open>();
  open->directory = std::move(directory);
  open->name = std::move(name);
  open->writing = true;
  Open& made_open = *open;
  SystemOpen made;
  made.created = true;
  made.facts.kind = EntryKind::RegularFile;
  made.facts.readOnly = options.readOnly;
  {
    const std::lock_guard lock(mutex_);
    made_open.identity = FileIdentity{kMadeVolume, nextMade_++};
    made.facts.identity = made_open.identity;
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
  std::unique_ptr<Open> open;
  {
    // Its locks go with it, under the mutex that guards every lock.
    const std::lock_guard lock(mutex_);
    open.reset(slots_[static_cast<std::size_t>(file) - 1].exchange(
        nullptr, std::memory_order_acq_rel));
  }
  if (open != nullptr && open->real != -1) real_.CloseFile(open->real);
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
    const std::lock_guard lock(mutex_);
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
      const std::lock_guard lock(mutex_);
      fieldRead_(
          SeenField{DirectoryOf(*open), open->name, open->identity, open->size,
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
  const std::lock_guard lock(mutex_);
  Overlay& overlay = OverlayFor(*open);
  if (overlay.data.size() < offset + count) {
    overlay.data.resize(offset + count, '\0');
    overlay.written.resize(offset + count, false);
  }
  std::memcpy(overlay.data.data() + offset, buffer, count);
  std::fill_n(overlay.written.begin() + static_cast<std::ptrdiff_t>(offset),
              count, true);
  ++overlay.change.writes;
  return SystemReply{0, count};
}

SystemReply RecordingSystem::FileLength(SystemHandle file) {
  Open* open = Find(file);
  if (open == nullptr) return SystemReply{dos_error::kInvalidHandle, 0};
  if (const Overlay* overlay = OverlayOf(*open)) {
    const std::lock_guard lock(mutex_);
    return SystemReply{0, LengthOf(*overlay)};
  }
  return real_.FileLength(open->real);
}

std::uint16_t RecordingSystem::SetFileLength(SystemHandle file,
                                             std::uint64_t length) {
  Open* open = Find(file);
  if (open == nullptr) return dos_error::kInvalidHandle;
  const std::lock_guard lock(mutex_);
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

bool RecordingSystem::HeldByAnother(const Open& open, std::uint64_t offset,
                                    std::uint64_t length) const {
  for (const std::atomic<Open*>& slot : slots_) {
    const Open* other = slot.load(std::memory_order_acquire);
    if (other == nullptr || other == &open ||
        !(other->identity == open.identity)) {
      continue;
    }
    for (const Region& region : other->locks) {
      if (Overlaps(region.offset, region.length, offset, length)) return true;
    }
  }
  return false;
}

std::uint16_t RecordingSystem::LockRegion(SystemHandle file, bool lock,
                                          bool exclusive, std::uint64_t offset,
                                          std::uint64_t length) {
  Open* open = Find(file);
  if (open == nullptr) return dos_error::kInvalidHandle;
  const std::lock_guard held(mutex_);
  if (!lock) {
    std::erase_if(open->locks, [&](const Region& region) {
      return Overlaps(region.offset, region.length, offset, length);
    });
    return 0;
  }
  std::uint16_t error = 0;
  if (HeldByAnother(*open, offset, length)) {
    error = dos_error::kLockViolation;
  } else if (open->real != -1) {
    error = real_.TestLock(open->real, exclusive, offset, length);
  }
  if (error != 0) {
    refusals_.push_back(Refusal{Refusal::What::Lock, DirectoryOf(*open),
                                open->name, error, EntryKind::RegularFile,
                                false});
    return error;
  }
  open->locks.push_back(Region{offset, length});
  return 0;
}

std::uint16_t RecordingSystem::TestLock(SystemHandle file, bool exclusive,
                                        std::uint64_t offset,
                                        std::uint64_t length) {
  Open* open = Find(file);
  if (open == nullptr) return dos_error::kInvalidHandle;
  {
    const std::lock_guard lock(mutex_);
    if (HeldByAnother(*open, offset, length)) return dos_error::kLockViolation;
  }
  if (open->real == -1) return 0;
  return real_.TestLock(open->real, exclusive, offset, length);
}

std::size_t RecordingSystem::locks_held() const {
  const std::lock_guard lock(mutex_);
  std::size_t held = 0;
  for (const std::atomic<Open*>& slot : slots_) {
    if (const Open* open = slot.load(std::memory_order_acquire)) {
      held += open->locks.size();
    }
  }
  return held;
}

SystemOpen RecordingSystem::OpenDirectory(const DosPath& path) {
  SystemOpen opened = real_.OpenDirectory(path);
  if (opened.error == 0) {
    std::string shown = real_.ShowDirectory(path).path;
    const std::lock_guard lock(mutex_);
    directories_[opened.handle] = std::move(shown);
  }
  return opened;
}

std::uint16_t RecordingSystem::ListDirectory(
    SystemHandle directory,
    const std::function<void(const ListedEntry&)>& visit) {
  return real_.ListDirectory(directory, visit);
}

EntryFacts RecordingSystem::EntryFactsIn(SystemHandle directory,
                                         std::string_view name) {
  return real_.EntryFactsIn(directory, name);
}

void RecordingSystem::CloseDirectory(SystemHandle directory) {
  {
    const std::lock_guard lock(mutex_);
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

ShownDirectory RecordingSystem::ShowDirectory(const DosPath& path) {
  return real_.ShowDirectory(path);
}

std::string RecordingSystem::CurrentDirectory() {
  return real_.CurrentDirectory();
}

void RecordingSystem::PrepareWorker() { real_.PrepareWorker(); }

std::optional<std::string> RecordingSystem::FinalContent(
    const FileIdentity& identity, std::string_view real_bytes) const {
  const std::lock_guard lock(mutex_);
  const auto found = overlays_.find(KeyOf(identity));
  if (found == overlays_.end()) return std::nullopt;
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
  const std::lock_guard lock(mutex_);
  std::vector<FileChange> changes;
  changes.reserve(overlays_.size());
  for (const auto& [key, overlay] : overlays_) {
    FileChange change = overlay.change;
    change.sizeAfter = std::max<std::uint64_t>(
        overlay.length ? *overlay.length : change.sizeBefore,
        overlay.data.size());
    std::string after = change.fieldBefore;
    if (overlay.cut && *overlay.cut < after.size()) after.resize(*overlay.cut);
    after.resize(std::min<std::uint64_t>(change.sizeAfter, kNameFieldSize),
                 '\0');
    for (std::size_t i = 0; i < after.size() && i < overlay.data.size(); ++i) {
      if (overlay.written[i]) after[i] = overlay.data[i];
    }
    change.fieldAfter = std::move(after);
    changes.push_back(std::move(change));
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
