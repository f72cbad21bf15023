/*
 * Turns the program's file calls, with their 1-based positions and 16-bit counts, into calls on
 * the Host, and each DosReply back into a handle, count, offset or status. Opens and creates first
 * pass the name through PassName into the shared pathBuffer_, so a name refused there never
 * reaches the host. Reads and writes cap the request, then leave count and status to Report. The
 * position of each open file lives in the host, not here, so FileSize, FileSetLength and backward
 * moves chain several host calls whose order matters.
 */
#include "doslayer/file_access.h"

#include <algorithm>
#include <cstring>

namespace namemend {
namespace {

// The most bytes one read or write moves: a count the program can hold.
constexpr std::size_t kMostPerTransfer = 32767;

FileStatus StatusOf(const DosReply& reply) {
  return static_cast<FileStatus>(reply.error);
}

// The offset a move reports, as the signed 32-bit result of the operations;
// -1, which no move reports, when the move failed.
std::int32_t OffsetOf(const DosReply& reply) {
  if (!reply.ok()) return kMoveFailed;
  // An offset of 2^31 or more comes out negative, so compare a result with kMoveFailed rather than
  // testing its sign.
  return static_cast<std::int32_t>(reply.value);
}

}  // namespace

FileAccess::FileAccess(Host& host)
    : host_(host), pathBuffer_(host.PathLimit() + 1, '\0') {}

bool CopyDosName(const std::string& name, std::vector<char>& buffer) {
  // Without a NUL, find gives npos, the largest size_t, and min falls back to the full size.
  const std::size_t length = std::min(name.find('\0'), name.size());
  // Tested before the copy so that a refusal leaves the buffer untouched. With a path limit of 10
  // the buffer has 11 bytes: ten characters fit, eleven do not.
  if (length + 1 > buffer.size()) return false;
  std::copy_n(name.data(), length, buffer.data());
  buffer[length] = '\0';
  return true;
}

void FileAccess::SetHandleFromReply(const DosReply& reply, FileHandle& handle,
                                    FileStatus& status) {
  handle = reply.ok() ? static_cast<FileHandle>(reply.value) : 0;
  status = StatusOf(reply);
}

FileStatus FileAccess::PassName(const std::string& name) {
  // Looks at the string's size only: a name that starts with NUL is not empty here, and goes to
  // the host as "".
  if (name.empty()) return dos_error::kFileNotFound;
  if (!CopyDosName(name, pathBuffer_)) return dos_error::kPathNotFound;
  return 0;
}

void FileAccess::FileOpen(const std::string& name, std::int16_t access,
                          std::int16_t sharing, FileHandle& handle,
                          FileStatus& status) {
  if (const FileStatus refused = PassName(name)) {
    // An empty name leaves the handle as it was.
    if (refused != dos_error::kFileNotFound) handle = 0;
    status = refused;
    return;
  }
  // Keeps two bits of the access code, so 6 becomes 2. Sharing goes in bits 4 to 6: access 2 with
  // sharing 9 gives 0x12.
  std::uint8_t mode = static_cast<std::uint8_t>(access & 3);
  if (host_.GetVersion().major >= 3) {
    mode = static_cast<std::uint8_t>(mode | ((sharing & 7) << 4));
  }
  SetHandleFromReply(host_.Open(pathBuffer_.data(), mode), handle, status);
}

void FileAccess::FileCreate(const std::string& name, std::int16_t attribute,
                            FileHandle& handle, FileStatus& status) {
  if (const FileStatus refused = PassName(name)) {
    handle = 0;
    status = refused;
    return;
  }
  SetHandleFromReply(
      host_.Create(pathBuffer_.data(), static_cast<std::uint16_t>(attribute)),
      handle, status);
}

void FileAccess::FileClose(FileHandle handle) { host_.Close(handle); }

void FileAccess::FileRead(FileHandle handle, std::string& buffer,
                          std::int16_t& count, FileStatus& status) {
  const std::size_t wanted = buffer.size();
  if (wanted == 0) return;
  // The cap keeps the casts lossless: without it, a 65536-byte buffer would ask for 0 bytes.
  const auto asked =
      static_cast<std::uint16_t>(std::min(wanted, kMostPerTransfer));
  const DosReply reply = host_.Read(handle, buffer.data(), asked);
  Report(reply, asked, wanted, count, status);
}

void FileAccess::FileWrite(FileHandle handle, const std::string& buffer,
                           std::int16_t& count, FileStatus& status) {
  const std::size_t wanted = buffer.size();
  if (wanted == 0) return;
  const auto asked =
      static_cast<std::uint16_t>(std::min(wanted, kMostPerTransfer));
  const DosReply reply = host_.Write(handle, buffer.data(), asked);
  Report(reply, asked, wanted, count, status);
}

void FileAccess::Report(const DosReply& reply, std::uint16_t asked,
                        std::size_t wanted, std::int16_t& count,
                        FileStatus& status) {
  if (!reply.ok()) {
    count = 0;
    status = StatusOf(reply);
    return;
  }
  // Clamped so that count can never exceed what was asked, whatever the host reports.
  const auto moved =
      static_cast<std::uint16_t>(std::min<std::uint32_t>(reply.value, asked));
  count = static_cast<std::int16_t>(moved);
  // Compared with wanted, not asked: 32767 bytes moved for a 40000-byte buffer is still a short
  // transfer.
  status = moved == wanted ? 0 : kShortTransfer;
}

std::int32_t FileAccess::FileSeek(FileHandle handle, std::int32_t position) {
  // Subtracts unsigned because the lowest position minus 1 would overflow a signed value. Position
  // 37 gives offset 36.
  const auto offset =
      static_cast<std::int32_t>(static_cast<std::uint32_t>(position) - 1u);
  return OffsetOf(host_.Seek(handle, SeekMethod::FromStart, offset));
}

void FileAccess::FileTell(FileHandle handle, std::int32_t& position) {
  // A move by 0 from the current position changes nothing and reports the offset.
  const DosReply reply = host_.Seek(handle, SeekMethod::FromCurrent, 0);
  if (!reply.ok()) return;
  position = static_cast<std::int32_t>(reply.value + 1u);
}

std::int32_t FileAccess::FileSeekEnd(FileHandle handle) {
  return OffsetOf(host_.Seek(handle, SeekMethod::FromEnd, 0));
}

std::int32_t FileAccess::FileSeekRelative(FileHandle handle,
                                          std::int32_t delta) {
  if (delta >= 0) {
    return OffsetOf(host_.Seek(handle, SeekMethod::FromCurrent, delta));
  }
  const DosReply here = host_.Seek(handle, SeekMethod::FromCurrent, 0);
  if (!here.ok()) return kMoveFailed;
  // Negated unsigned, since the lowest 32-bit delta has no positive counterpart. At offset 15 a
  // delta of -4 gives magnitude 4 and target 11.
  const std::uint32_t magnitude = 0u - static_cast<std::uint32_t>(delta);
  const auto target = static_cast<std::int32_t>(here.value - magnitude);
  return OffsetOf(host_.Seek(handle, SeekMethod::FromStart, target));
}

std::int32_t FileAccess::FileSeekRecord(FileHandle handle,
                                        std::int16_t recordLength,
                                        std::int16_t recordNumber) {
  const auto index =
      static_cast<std::uint16_t>(static_cast<std::uint16_t>(recordNumber) - 1);
  // Widened before multiplying: two 16-bit factors would promote to int, which 65535 * 65535
  // overflows. The product fits in 32 unsigned bits.
  const std::uint32_t offset = static_cast<std::uint32_t>(index) *
                               static_cast<std::uint16_t>(recordLength);
  return OffsetOf(host_.Seek(handle, SeekMethod::FromStart,
                             static_cast<std::int32_t>(offset)));
}

void FileAccess::FileSetLength(FileHandle handle, std::int32_t length,
                               FileStatus& status) {
  const DosReply moved = host_.Seek(handle, SeekMethod::FromStart, length);
  // Stops here because the write below would set the file's end at the old position.
  if (!moved.ok()) {
    status = StatusOf(moved);
    return;
  }
  // DOS takes a write of 0 bytes as an order to end the file at the current position; no byte of
  // this array is sent.
  static constexpr char kNothing[1] = {};
  const DosReply ended = host_.Write(handle, kNothing, 0);
  status = StatusOf(ended);
}

void FileAccess::FileLock(FileHandle handle, std::int32_t position,
                          std::int32_t length, FileStatus& status) {
  const auto offset = static_cast<std::uint32_t>(position) - 1u;
  status = StatusOf(host_.LockRegion(handle, /*lock=*/true, offset,
                                     static_cast<std::uint32_t>(length)));
}

void FileAccess::FileUnlock(FileHandle handle, std::int32_t position,
                            std::int32_t length, FileStatus& status) {
  // Converted just as in FileLock, so the same arguments name the same region, which DOS requires
  // for an unlock.
  const auto offset = static_cast<std::uint32_t>(position) - 1u;
  status = StatusOf(host_.LockRegion(handle, /*lock=*/false, offset,
                                     static_cast<std::uint32_t>(length)));
}

void FileAccess::FileSize(FileHandle handle, std::int32_t& size) {
  const DosReply here = host_.Seek(handle, SeekMethod::FromCurrent, 0);
  if (!here.ok()) return;
  const DosReply end = host_.Seek(handle, SeekMethod::FromEnd, 0);
  if (end.ok()) size = OffsetOf(end);
  // Runs even when the move to the end failed, so the position is put back either way.
  host_.Seek(handle, SeekMethod::FromStart, OffsetOf(here));
}

}  // namespace namemend
