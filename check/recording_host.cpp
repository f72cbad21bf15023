/*
 * Gives each opened or created file a handle of its own and keeps its changes by host path in
 * shadows_, so two handles on one file see each other's writes. Write and Create touch a Shadow
 * and writes_ alone; opens, reads, seeks and locks go to the inner host. Read and Seek pass
 * straight through while a file has no shadow; once it has one, ReadAt lays the marked bytes over
 * the real ones at the position kept here. inner_at_position tells whether the inner handle's own
 * position still equals that one, so code that moves the inner handle must clear it.
 */
#include "check/recording_host.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

#include "doslayer/dos_names.h"
#include "doslayer/file_position.h"
#include "namemap/config_reader.h"

namespace namemend {
namespace {

// Handles 0 to 2 are dealt with apart, and NewHandle starts at 5. Numbers 3 and 4 are never given
// out, so a call on them ends in kInvalidHandle.
constexpr std::uint16_t kFirstHandle = 5;
constexpr std::uint16_t kStandardHandles = 3;
constexpr std::uint64_t kLargestOffset = 0xFFFFFFFF;

}  // namespace

// Cuts after the last backslash, slash or colon, so C:\DIR\a.txt and C:a.txt both give A.TXT.
// Equal keys mean only that two names may be one file; the host path decides.
std::string RecordingHost::LeafKey(std::string_view name) {
  const std::size_t slash = name.find_last_of("\\/:");
  std::string leaf(slash == std::string_view::npos ? name
                                                   : name.substr(slash + 1));
  for (char& c : leaf) c = AsciiUpper(c);
  return leaf;
}

// The last components of both names go in, since the DOS name and the host path of one file can
// end differently. ShadowOf relies on this: a shadow whose leaves were not listed would be missed
// by a handle that has no host path yet.
RecordingHost::Shadow& RecordingHost::ShadowFor(const std::string& dos_name,
                                                const std::string& path) {
  shadowed_leaves_.insert(LeafKey(dos_name));
  shadowed_leaves_.insert(LeafKey(path));
  return shadows_[path];
}

RecordingHost::RecordingHost(Host& inner, PathOf path_of,
                             std::string config_name)
    : inner_(inner),
      path_of_(std::move(path_of)),
      config_name_(std::move(config_name)),
      break_flag_(inner.GetBreakFlag()) {}

// Locks are released before the close, while the inner handle they were taken on is still open.
RecordingHost::~RecordingHost() {
  for (auto& [handle, file] : handles_) {
    ReleaseLocks(file);
    if (file.inner) inner_.Close(*file.inner);
  }
}

// Cuts first, then pads, then overlays. With real bytes ABCDEF, an end set at 4 and X written at
// 5, the content becomes ABCD, then ABCD with two zeros, and then the second zero becomes X.
// Without the cut the old E would show in the gap.
std::optional<std::string> RecordingHost::FinalContent(
    const std::string& host_path, const std::string& real_bytes) const {
  const auto found = shadows_.find(host_path);
  if (found == shadows_.end()) return std::nullopt;
  const Shadow& shadow = found->second;
  std::string content = real_bytes;
  if (shadow.real_cut && *shadow.real_cut < content.size()) {
    content.resize(*shadow.real_cut);
  }
  const std::uint64_t size = std::max<std::uint64_t>(
      shadow.set_size ? *shadow.set_size : real_bytes.size(),
      shadow.data.size());
  content.resize(size, '\0');
  for (std::size_t i = 0; i < shadow.data.size(); ++i) {
    if (shadow.written[i]) content[i] = shadow.data[i];
  }
  return content;
}

std::vector<std::string> RecordingHost::changed_paths() const {
  std::vector<std::string> paths;
  paths.reserve(shadows_.size());
  for (const auto& [path, shadow] : shadows_) paths.push_back(path);
  return paths;
}

std::size_t RecordingHost::locks_held() const {
  std::size_t held = 0;
  for (const auto& [handle, file] : handles_) held += file.locks.size();
  return held;
}

RecordingHost::OpenFile* RecordingHost::Find(std::uint16_t handle) {
  const auto found = handles_.find(handle);
  return found == handles_.end() ? nullptr : &found->second;
}

const std::string& RecordingHost::HostPathOf(OpenFile& file) {
  if (!file.host_path) file.host_path = path_of_(file.dos_name);
  return *file.host_path;
}

RecordingHost::Shadow* RecordingHost::ShadowOf(OpenFile& file) {
  if (shadows_.empty()) return nullptr;
  // Names of one file end in the same last component, letter case aside:
  // a file whose last component no changed file has needs no lookup.
  if (!file.host_path && !shadowed_leaves_.contains(LeafKey(file.dos_name))) {
    return nullptr;
  }
  const auto found = shadows_.find(HostPathOf(file));
  return found == shadows_.end() ? nullptr : &found->second;
}

// Finds the size by seeking the inner handle to its end, which moves it; the flag is cleared so
// that no later read trusts the inner position. A failed seek counts as size 0.
std::uint64_t RecordingHost::RealSize(OpenFile& file) {
  if (!file.inner) return 0;
  file.inner_at_position = false;
  const DosReply end = inner_.Seek(*file.inner, SeekMethod::FromEnd, 0);
  return end.ok() ? end.value : 0;
}

// Recorded bytes can reach past a set end: after a cut to 100 and a 10-byte write at 200, the size
// is 210.
std::uint64_t RecordingHost::SizeOf(OpenFile& file, const Shadow& shadow) {
  const std::uint64_t base =
      shadow.set_size ? *shadow.set_size : RealSize(file);
  return std::max<std::uint64_t>(base, shadow.data.size());
}

// Leaves file.position alone; the callers move it. With a shadow, count is clipped to the size the
// run sees: 20 bytes asked for at 90 of 100 give 10.
DosReply RecordingHost::ReadAt(OpenFile& file, std::uint64_t offset,
                               std::uint16_t count, std::string& out) {
  out.clear();
  const Shadow* shadow = ShadowOf(file);
  std::uint64_t wanted = count;
  std::uint64_t real_limit = kLargestOffset + 1;
  if (shadow != nullptr) {
    const std::uint64_t size = SizeOf(file, *shadow);
    wanted = offset < size ? std::min<std::uint64_t>(count, size - offset) : 0;
    real_limit = RealSize(file);
    if (shadow->real_cut) real_limit = std::min(real_limit, *shadow->real_cut);
  }
  // Starts as zeros, so bytes between the real limit and the set size read as zero unless they
  // were written.
  out.assign(wanted, '\0');
  if (file.inner && offset < real_limit && wanted > 0) {
    file.inner_at_position = false;
    const DosReply moved = inner_.Seek(*file.inner, SeekMethod::FromStart,
                                       static_cast<std::int32_t>(offset));
    if (!moved.ok()) return moved;
    const auto real_count = static_cast<std::uint16_t>(
        std::min<std::uint64_t>(wanted, real_limit - offset));
    const DosReply read = inner_.Read(*file.inner, out.data(), real_count);
    if (!read.ok()) return read;
    // Without a shadow the size was not looked up, so the inner host's count is what tells the end
    // of the file.
    if (shadow == nullptr) out.resize(read.value);
  }
  if (shadow != nullptr) {
    for (std::uint64_t i = offset;
         i < offset + wanted && i < shadow->data.size(); ++i) {
      if (shadow->written[i]) out[i - offset] = shadow->data[i];
    }
  }
  return DosOk(static_cast<std::uint32_t>(out.size()));
}

std::uint16_t RecordingHost::NewHandle(OpenFile file) {
  std::uint16_t handle = kFirstHandle;
  while (handles_.contains(handle)) ++handle;
  handles_.emplace(handle, std::move(file));
  return handle;
}

void RecordingHost::ReleaseLocks(OpenFile& file) {
  if (file.inner) {
    for (const auto& [offset, length] : file.locks) {
      inner_.LockRegion(*file.inner, false, offset, length);
    }
  }
  file.locks.clear();
}

DosVersion RecordingHost::GetVersion() { return inner_.GetVersion(); }
bool RecordingHost::GetBreakFlag() { return break_flag_; }
// Changes only the copy the constructor took, so the inner host's own flag stays as it was.
void RecordingHost::SetBreakFlag(bool on) { break_flag_ = on; }

DosReply RecordingHost::GetDeviceInfo(std::uint16_t handle) {
  if (handle == kStandardOutput) return DosOk(0);  // a file: the plain form
  if (handle < kStandardHandles) return inner_.GetDeviceInfo(handle);
  OpenFile* file = Find(handle);
  if (file == nullptr) return DosFail(dos_error::kInvalidHandle);
  return file->inner ? inner_.GetDeviceInfo(*file->inner) : DosOk(0);
}

void RecordingHost::DirectConsoleOutput(std::uint8_t byte) {
  transcript_.push_back(static_cast<char>(byte));
}

DosReply RecordingHost::Open(const char* name, std::uint8_t mode) {
  std::string dos_name(name);
  if (!config_name_.empty() && dos_name == kConfigFileName) {
    dos_name = config_name_;
  }
  const DosReply reply = inner_.Open(dos_name.c_str(), mode);
  if (!reply.ok()) {
    refusals_.push_back({dos_name, "open", reply.error});
    return reply;
  }
  OpenFile file;
  file.inner = static_cast<std::uint16_t>(reply.value);
  file.access = mode & 3u;
  file.dos_name = std::move(dos_name);
  return DosOk(NewHandle(std::move(file)));
}

// The inner host is not asked. The shadow is replaced whole: bytes recorded earlier for the same
// path go, and a real_cut of 0 hides the real content from every handle on that path, those
// already open included.
DosReply RecordingHost::Create(const char* name, std::uint16_t /*attribute*/) {
  OpenFile file;
  file.access = 2;
  file.dos_name = name;
  const std::string& path = HostPathOf(file);
  Shadow& shadow = ShadowFor(file.dos_name, path);
  shadow = Shadow{};
  shadow.real_cut = 0;
  shadow.set_size = 0;
  writes_.push_back(
      {RecordedWrite::Kind::Create, file.dos_name, path, 0, "", ""});
  return DosOk(NewHandle(std::move(file)));
}

DosReply RecordingHost::CreateNew(const char* name, std::uint16_t attribute) {
  return Create(name, attribute);
}

DosReply RecordingHost::Close(std::uint16_t handle) {
  if (handle < kStandardHandles) return DosOk();  // the check's own stays
  OpenFile* file = Find(handle);
  if (file == nullptr) return DosFail(dos_error::kInvalidHandle);
  ReleaseLocks(*file);
  const DosReply reply = file->inner ? inner_.Close(*file->inner) : DosOk();
  handles_.erase(handle);
  return reply;
}

DosReply RecordingHost::Read(std::uint16_t handle, void* buffer,
                             std::uint16_t count) {
  if (handle < kStandardHandles) return inner_.Read(handle, buffer, count);
  OpenFile* file = Find(handle);
  if (file == nullptr) return DosFail(dos_error::kInvalidHandle);
  if (file->access == 1) return DosFail(dos_error::kAccessDenied);
  // The inner handle already stands at position and no handle has changed the file, so it can be
  // read without a seek.
  if (ShadowOf(*file) == nullptr && file->inner && file->inner_at_position) {
    const DosReply reply = inner_.Read(*file->inner, buffer, count);
    if (reply.ok()) {
      if (file->access != 0 && file->position == 0 && !file->first_read_done) {
        fields_read_.emplace_back(
            file->dos_name,
            std::string(static_cast<const char*>(buffer), reply.value));
      }
      file->first_read_done = true;
      file->position += reply.value;
    }
    return reply;
  }
  std::string bytes;
  // Comes here for a changed file, a created one, or an inner handle that was moved; ReadAt seeks
  // for itself.
  const DosReply reply = ReadAt(*file, file->position, count, bytes);
  if (!reply.ok()) return reply;
  if (!bytes.empty()) std::memcpy(buffer, bytes.data(), bytes.size());
  if (file->access != 0 && file->position == 0 && !file->first_read_done) {
    fields_read_.emplace_back(file->dos_name, bytes);
  }
  file->first_read_done = true;
  file->position += bytes.size();
  return reply;
}

DosReply RecordingHost::Write(std::uint16_t handle, const void* buffer,
                              std::uint16_t count) {
  if (handle < kStandardHandles) {
    transcript_.append(static_cast<const char*>(buffer), count);
    return DosOk(count);
  }
  OpenFile* file = Find(handle);
  if (file == nullptr) return DosFail(dos_error::kInvalidHandle);
  if (file->access == 0) return DosFail(dos_error::kAccessDenied);
  const std::string& path = HostPathOf(*file);
  const std::uint64_t at = file->position;
  if (count == 0) {
    Shadow& shadow = ShadowFor(file->dos_name, path);
    // The earliest cut is kept: after ends set at 40 and then at 60, real_cut stays 40, and bytes
    // 40 to 59 read as zeros and not as the old real ones.
    shadow.real_cut = std::min(shadow.real_cut.value_or(at), at);
    shadow.set_size = at;
    if (shadow.data.size() > at) {
      shadow.data.resize(at);
      shadow.written.resize(at);
    }
    writes_.push_back({RecordedWrite::Kind::SetEnd, file->dos_name, path,
                       static_cast<std::uint32_t>(at), "", ""});
    return DosOk(0);
  }
  RecordedWrite write;
  write.kind = RecordedWrite::Kind::Write;
  write.dos_name = file->dos_name;
  write.host_path = path;
  write.offset = static_cast<std::uint32_t>(at);
  write.bytes.assign(static_cast<const char*>(buffer), count);
  // Taken before the new bytes are marked, as ReadAt would otherwise return those. It is shorter
  // than bytes where the write passes the end, and empty when the handle cannot read.
  if (file->access == 2 && !ReadAt(*file, at, count, write.before).ok()) {
    write.before.clear();
  }
  Shadow& shadow = ShadowFor(file->dos_name, path);
  if (shadow.data.size() < at + count) {
    shadow.data.resize(at + count, '\0');
    shadow.written.resize(at + count, false);
  }
  for (std::uint16_t i = 0; i < count; ++i) {
    shadow.data[at + i] = write.bytes[i];
    shadow.written[at + i] = true;
  }
  writes_.push_back(std::move(write));
  file->position += count;
  file->inner_at_position = false;
  return DosOk(count);
}

DosReply RecordingHost::Seek(std::uint16_t handle, SeekMethod method,
                             std::int32_t distance) {
  if (handle < kStandardHandles) return inner_.Seek(handle, method, distance);
  OpenFile* file = Find(handle);
  if (file == nullptr) return DosFail(dos_error::kInvalidHandle);
  const Shadow* shadow = ShadowOf(*file);
  if (shadow == nullptr && file->inner) {
    // A relative move counts from the inner handle's own position, so that is first brought to the
    // one kept here.
    if (method == SeekMethod::FromCurrent && !file->inner_at_position) {
      inner_.Seek(*file->inner, SeekMethod::FromStart,
                  static_cast<std::int32_t>(file->position));
    }
    const DosReply reply = inner_.Seek(*file->inner, method, distance);
    file->inner_at_position = true;
    if (reply.ok()) {
      file->position = reply.value;
    } else {
      file->inner_at_position = false;
    }
    return reply;
  }
  std::uint64_t size = 0;
  if (method == SeekMethod::FromEnd) {
    size = shadow != nullptr ? SizeOf(*file, *shadow) : RealSize(*file);
  }
  const std::optional<std::uint64_t> target =
      MovedPosition(method, distance, file->position, size);
  if (!target) {
    if (!file->inner) return DosFail(dos_error::kAccessDenied);
    // The host's own answer to a move before the start.
    file->inner_at_position = false;
    inner_.Seek(*file->inner, SeekMethod::FromStart, 0);
    return inner_.Seek(*file->inner, SeekMethod::FromCurrent, -1);
  }
  file->position = *target;
  file->inner_at_position = false;
  // The reply has 32 bits, so a position past kLargestOffset is reported as that limit while
  // file->position keeps the full value.
  return DosOk(static_cast<std::uint32_t>(
      std::min<std::uint64_t>(file->position, kLargestOffset)));
}

DosReply RecordingHost::LockRegion(std::uint16_t handle, bool lock,
                                   std::uint32_t offset, std::uint32_t length) {
  if (handle < kStandardHandles) {
    return inner_.LockRegion(handle, lock, offset, length);
  }
  OpenFile* file = Find(handle);
  if (file == nullptr) return DosFail(dos_error::kInvalidHandle);
  // A created file has no inner handle to lock; the answer is success, and locks_held does not
  // count it.
  if (!file->inner) return DosOk();
  const DosReply reply = inner_.LockRegion(*file->inner, lock, offset, length);
  if (!reply.ok()) {
    if (lock) refusals_.push_back({file->dos_name, "lock", reply.error});
    return reply;
  }
  auto& locks = file->locks;
  // A lock of length 0 is not listed. Unlocking takes out the pairs equal in both offset and
  // length, not those that merely overlap.
  if (lock && length > 0) {
    locks.emplace_back(offset, length);
  } else if (!lock) {
    std::erase(locks, std::make_pair(offset, length));
  }
  return reply;
}

std::uint8_t* RecordingHost::GetTransferArea() {
  return inner_.GetTransferArea();
}
void RecordingHost::SetTransferArea(std::uint8_t* area) {
  inner_.SetTransferArea(area);
}
DosReply RecordingHost::FindFirst(const char* pattern,
                                  std::uint16_t attributes) {
  // Searches are answered by the inner host alone; the shadows are not consulted.
  return inner_.FindFirst(pattern, attributes);
}
DosReply RecordingHost::FindNext() { return inner_.FindNext(); }

void RecordingHost::CompleteFindData(std::uint8_t* block) {
  inner_.CompleteFindData(block);
}
std::string RecordingHost::CommandTail() { return inner_.CommandTail(); }
int RecordingHost::ConsoleWidth() { return 80; }
std::size_t RecordingHost::PathLimit() { return inner_.PathLimit(); }

}  // namespace namemend
