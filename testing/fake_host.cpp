#include "testing/fake_host.h"

#include <algorithm>
#include <cstring>

#include "doslayer/dos_names.h"

namespace namemend {
namespace {

std::string ParentOf(const std::string& canonical) {
  const std::size_t slash = canonical.rfind('\\');
  return slash == std::string::npos ? std::string()
                                    : canonical.substr(0, slash);
}

}  // namespace

FakeHost::FakeHost() : transfer_area_(own_transfer_area_.data()) {
  directories_.insert("");
}

std::string FakeHost::Canonical(const std::string& path) {
  std::string text = path;
  if (text.size() >= 2 && text[1] == ':') text.erase(0, 2);
  std::string out;
  for (char c : text) {
    if (c == '/' || c == '\\') {
      if (!out.empty() && out.back() != '\\') out.push_back('\\');
      continue;
    }
    out.push_back(AsciiUpper(c));
  }
  while (!out.empty() && out.back() == '\\') out.pop_back();
  if (!out.empty() && out.front() == '\\') out.erase(0, 1);
  return out;
}

void FakeHost::AddDirectory(const std::string& path) {
  std::string dir = Canonical(path);
  while (!dir.empty()) {
    directories_.insert(dir);
    dir = ParentOf(dir);
  }
}

void FakeHost::AddFile(const std::string& path, const std::string& bytes,
                       bool read_only) {
  const std::string name = Canonical(path);
  AddDirectory(ParentOf(name));
  files_[name] = FakeFile{bytes, read_only, 0, 0};
}

std::optional<std::string> FakeHost::FileBytes(const std::string& path) const {
  const auto it = files_.find(Canonical(path));
  if (it == files_.end()) return std::nullopt;
  return it->second.bytes;
}

FakeFile* FakeHost::FindFile(const std::string& path) {
  const auto it = files_.find(Canonical(path));
  return it == files_.end() ? nullptr : &it->second;
}

DosVersion FakeHost::GetVersion() {
  calls.push_back("GetVersion");
  return version;
}

bool FakeHost::GetBreakFlag() {
  calls.push_back("GetBreakFlag");
  return break_flag;
}

void FakeHost::SetBreakFlag(bool on) {
  calls.push_back(std::string("SetBreakFlag ") + (on ? "1" : "0"));
  break_flag = on;
}

DosReply FakeHost::GetDeviceInfo(std::uint16_t handle) {
  calls.push_back("GetDeviceInfo " + std::to_string(handle));
  if (handle == kStandardOutput) return DosOk(stdout_device_info);
  if (handles_.count(handle) != 0) return DosOk(0);
  return DosFail(dos_error::kInvalidHandle);
}

void FakeHost::DirectConsoleOutput(std::uint8_t byte) {
  calls.push_back("DirectConsoleOutput " + std::to_string(byte));
  output.push_back(static_cast<char>(byte));
}

DosReply FakeHost::Open(const char* name, std::uint8_t mode) {
  calls.push_back(std::string("Open ") + name + " " + std::to_string(mode));
  if (std::strlen(name) > path_limit) return DosFail(dos_error::kPathNotFound);
  const std::string path = Canonical(name);
  if (const auto fault = open_errors.find(path); fault != open_errors.end()) {
    return DosFail(fault->second);
  }
  const int access = mode & 3;
  if (access == 3) return DosFail(dos_error::kInvalidAccess);
  const auto it = files_.find(path);
  if (it == files_.end()) {
    if (directories_.count(path) != 0) return DosFail(dos_error::kAccessDenied);
    return DosFail(directories_.count(ParentOf(path)) != 0
                       ? dos_error::kFileNotFound
                       : dos_error::kPathNotFound);
  }
  if (access != 0 && it->second.read_only) {
    return DosFail(dos_error::kAccessDenied);
  }
  const std::uint16_t handle = next_handle_++;
  handles_[handle] = OpenFile{path, 0, access != 1, access != 0, {}};
  return DosOk(handle);
}

DosReply FakeHost::Create(const char* name, std::uint16_t attribute) {
  calls.push_back(std::string("Create ") + name + " " +
                  std::to_string(attribute));
  if (std::strlen(name) > path_limit) return DosFail(dos_error::kPathNotFound);
  const std::string path = Canonical(name);
  if (directories_.count(ParentOf(path)) == 0) {
    return DosFail(dos_error::kPathNotFound);
  }
  if (directories_.count(path) != 0) return DosFail(dos_error::kAccessDenied);
  FakeFile& file = files_[path];
  if (file.read_only) return DosFail(dos_error::kAccessDenied);
  file.bytes.clear();
  file.read_only = (attribute & attribute::kReadOnly) != 0;
  const std::uint16_t handle = next_handle_++;
  handles_[handle] = OpenFile{path, 0, true, true, {}};
  return DosOk(handle);
}

DosReply FakeHost::Close(std::uint16_t handle) {
  calls.push_back("Close " + std::to_string(handle));
  if (handles_.erase(handle) == 0) return DosFail(dos_error::kInvalidHandle);
  return DosOk();
}

DosReply FakeHost::Read(std::uint16_t handle, void* buffer,
                        std::uint16_t count) {
  calls.push_back("Read " + std::to_string(handle) + " " +
                  std::to_string(count));
  const auto it = handles_.find(handle);
  if (it == handles_.end() || !it->second.can_read) {
    return DosFail(it == handles_.end() ? dos_error::kInvalidHandle
                                        : dos_error::kAccessDenied);
  }
  if (read_error != 0) return DosFail(read_error);
  const std::string& bytes = files_[it->second.path].bytes;
  const std::uint32_t at = it->second.position;
  const std::size_t n =
      at >= bytes.size() ? 0 : std::min<std::size_t>(count, bytes.size() - at);
  if (n != 0) std::memcpy(buffer, bytes.data() + at, n);
  it->second.position += static_cast<std::uint32_t>(n);
  return DosOk(static_cast<std::uint32_t>(n));
}

DosReply FakeHost::Write(std::uint16_t handle, const void* buffer,
                         std::uint16_t count) {
  if (handle == kStandardOutput) {
    output.append(static_cast<const char*>(buffer), count);
    return DosOk(count);
  }
  calls.push_back("Write " + std::to_string(handle) + " " +
                  std::to_string(count));
  const auto it = handles_.find(handle);
  if (it == handles_.end() || !it->second.can_write) {
    return DosFail(it == handles_.end() ? dos_error::kInvalidHandle
                                        : dos_error::kAccessDenied);
  }
  if (write_error != 0) return DosFail(write_error);
  std::string& bytes = files_[it->second.path].bytes;
  const std::uint32_t at = it->second.position;
  if (count == 0) {
    bytes.resize(at, '\0');
    return DosOk(0);
  }
  const std::size_t n =
      write_limit ? std::min<std::size_t>(count, *write_limit) : count;
  if (bytes.size() < at + n) bytes.resize(at + n, '\0');
  std::memcpy(bytes.data() + at, buffer, n);
  it->second.position += static_cast<std::uint32_t>(n);
  return DosOk(static_cast<std::uint32_t>(n));
}

DosReply FakeHost::Seek(std::uint16_t handle, SeekMethod method,
                        std::int32_t distance) {
  calls.push_back("Seek " + std::to_string(handle) + " " +
                  std::to_string(static_cast<int>(method)) + " " +
                  std::to_string(distance));
  const auto it = handles_.find(handle);
  if (it == handles_.end()) return DosFail(dos_error::kInvalidHandle);
  if (seek_error != 0) return DosFail(seek_error);
  std::int64_t base = 0;
  if (method == SeekMethod::FromCurrent) base = it->second.position;
  if (method == SeekMethod::FromEnd)
    base = files_[it->second.path].bytes.size();
  const std::int64_t target = base + distance;
  if (target < 0) return DosFail(dos_error::kAccessDenied);
  it->second.position = static_cast<std::uint32_t>(target);
  return DosOk(it->second.position);
}

DosReply FakeHost::LockRegion(std::uint16_t handle, bool lock,
                              std::uint32_t offset, std::uint32_t length) {
  calls.push_back(std::string(lock ? "Lock " : "Unlock ") +
                  std::to_string(handle) + " " + std::to_string(offset) + " " +
                  std::to_string(length));
  const auto it = handles_.find(handle);
  if (it == handles_.end()) return DosFail(dos_error::kInvalidHandle);
  if (lock_error != 0) return DosFail(lock_error);
  if (length == 0) return DosOk();
  OpenFile& file = it->second;
  const auto overlaps = [&](const Region& region) {
    return std::uint64_t{region.offset} < std::uint64_t{offset} + length &&
           std::uint64_t{offset} < std::uint64_t{region.offset} + region.length;
  };
  if (!lock) {
    std::erase_if(file.locks, overlaps);
    return DosOk();
  }
  if (locked_elsewhere.count(file.path) != 0) {
    return DosFail(dos_error::kLockViolation);
  }
  // Every other handle counts as another process, as on the real host.
  for (const auto& [other, open] : handles_) {
    if (other == handle || open.path != file.path) continue;
    for (const Region& region : open.locks) {
      if (overlaps(region)) return DosFail(dos_error::kLockViolation);
    }
  }
  file.locks.push_back(Region{offset, length});
  return DosOk();
}

std::uint8_t* FakeHost::GetTransferArea() {
  calls.push_back("GetTransferArea");
  return transfer_area_;
}

void FakeHost::SetTransferArea(std::uint8_t* area) {
  calls.push_back("SetTransferArea");
  transfer_area_ = area;
}

DosReply FakeHost::WriteFound(Search& search, std::uint32_t id) {
  if (search.next >= search.names.size()) {
    return DosFail(dos_error::kNoMoreFiles);
  }
  const std::string& path = search.names[search.next++];
  std::uint8_t* block = transfer_area_;
  std::memset(block, 0, find_data::kBlockSize);
  find_data::Put(block + find_data::kReservedOffset, id, 4);
  std::uint8_t attr = attribute::kArchive;
  std::uint32_t size = 0;
  std::uint16_t time = 0;
  std::uint16_t date = 0;
  if (const auto it = files_.find(path); it != files_.end()) {
    if (it->second.read_only) attr |= attribute::kReadOnly;
    size = static_cast<std::uint32_t>(it->second.bytes.size());
    time = it->second.time;
    date = it->second.date;
  } else {
    attr = attribute::kDirectory;
  }
  block[find_data::kAttributeOffset] = attr;
  find_data::Put(block + find_data::kTimeOffset, time, 2);
  find_data::Put(block + find_data::kDateOffset, date, 2);
  find_data::Put(block + find_data::kSizeOffset, size, 4);
  const std::size_t slash = path.rfind('\\');
  const std::string name =
      slash == std::string::npos ? path : path.substr(slash + 1);
  std::memcpy(block + find_data::kNameOffset, name.data(),
              std::min<std::size_t>(name.size(), 12));
  return DosOk();
}

DosReply FakeHost::FindFirst(const char* pattern, std::uint16_t attributes) {
  calls.push_back(std::string("FindFirst ") + pattern + " " +
                  std::to_string(attributes));
  // A new search abandons the one before it, found or not: find-next after
  // a failed find-first has nothing to continue.
  std::memset(transfer_area_ + find_data::kReservedOffset, 0,
              find_data::kReservedSize);
  if (std::strlen(pattern) > path_limit) {
    return DosFail(dos_error::kPathNotFound);
  }
  const std::string text = pattern;
  const std::size_t slash = text.find_last_of("\\/:");
  const std::string dir =
      Canonical(slash == std::string::npos ? "" : text.substr(0, slash + 1));
  const std::string mask =
      slash == std::string::npos ? text : text.substr(slash + 1);
  if (directories_.count(dir) == 0) return DosFail(dos_error::kPathNotFound);
  Search search;
  auto consider = [&](const std::string& path) {
    if (ParentOf(path) != dir || path.empty()) return;
    const std::string name = path.substr(dir.empty() ? 0 : dir.size() + 1);
    if (IsValidDosName(name) && MatchesDosPattern(name, mask)) {
      search.names.push_back(path);
    }
  };
  for (const auto& [path, file] : files_) consider(path);
  if ((attributes & attribute::kDirectory) != 0) {
    for (const std::string& path : directories_) consider(path);
  }
  std::sort(search.names.begin(), search.names.end());
  if (search.names.empty()) return DosFail(dos_error::kFileNotFound);
  searches_.push_back(std::move(search));
  return WriteFound(searches_.back(),
                    static_cast<std::uint32_t>(searches_.size()));
}

DosReply FakeHost::FindNext() {
  calls.push_back("FindNext");
  const std::uint32_t id =
      find_data::Get(transfer_area_ + find_data::kReservedOffset, 4);
  if (id == 0 || id > searches_.size()) return DosFail(dos_error::kNoMoreFiles);
  return WriteFound(searches_[id - 1], id);
}

std::string FakeHost::CommandTail() {
  calls.push_back("CommandTail");
  return command_tail;
}

int FakeHost::ConsoleWidth() {
  calls.push_back("ConsoleWidth");
  return console_width;
}

std::size_t FakeHost::PathLimit() { return path_limit; }

}  // namespace namemend
