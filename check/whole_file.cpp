#include "check/whole_file.h"

#include <algorithm>
#include <string>

namespace namemend {
namespace {

// The most bytes one read or write moves.
constexpr std::size_t kBlock = 32768;
constexpr std::uint8_t kReading = 0;
// The names tried for the file a save is written under first.
constexpr int kTemporaryNames = 1000;

}  // namespace

std::uint16_t ReadWholeFile(Host& host, const std::string& dosName,
                            std::string& bytes) {
  const DosReply opened = host.Open(dosName.c_str(), kReading);
  if (!opened.ok()) return opened.error;
  const auto handle = static_cast<std::uint16_t>(opened.value);
  // Room for the length the file has now, when the host tells it: a file
  // that grows or shrinks meanwhile is still read to its end.
  const DosReply length = host.Seek(handle, SeekMethod::FromEnd, 0);
  const DosReply start = host.Seek(handle, SeekMethod::FromStart, 0);
  if (!start.ok()) {
    host.Close(handle);
    return start.error;
  }
  if (length.ok()) bytes.reserve(bytes.size() + length.value);
  std::uint16_t error = 0;
  while (true) {
    const std::size_t had = bytes.size();
    bytes.resize(had + kBlock);
    const DosReply read = host.Read(handle, bytes.data() + had,
                                    static_cast<std::uint16_t>(kBlock));
    bytes.resize(had + (read.ok() ? read.value : 0));
    if (!read.ok()) {
      error = read.error;
      break;
    }
    if (read.value == 0) break;
  }
  host.Close(handle);
  return error;
}

std::string ErrorWords(PortableHost& host, std::uint16_t error) {
  return host.ErrorText(error) + " (DOS error " + std::to_string(error) + ")";
}

namespace {

// Writes bytes to the new file under handle, then puts it in place of
// dosName; open tells whether handle is still open.
std::uint16_t WriteAndPlace(PortableHost& host, std::uint16_t handle,
                            bool& open, const std::string& temporary,
                            const std::string& dosName, const FileBytes& bytes,
                            bool replace, std::string& words) {
  std::uint16_t error = 0;
  bytes([&](std::string_view part) {
    for (std::size_t at = 0; at < part.size() && error == 0;) {
      const auto count =
          static_cast<std::uint16_t>(std::min(kBlock, part.size() - at));
      const DosReply written = host.Write(handle, part.data() + at, count);
      if (!written.ok()) {
        error = written.error;
      } else if (written.value == 0) {
        // A write that takes nothing: the disk is full.
        error = dos_error::kAccessDenied;
      }
      at += written.value;
    }
  });
  if (error == 0) {
    const DosReply committed = host.CommitFile(handle);
    error = committed.error;
  }
  if (error != 0) words = ErrorWords(host, error);
  host.Close(handle);
  open = false;
  if (error == 0) {
    const DosReply placed =
        host.RenameFile(temporary.c_str(), dosName.c_str(), replace);
    error = placed.error;
    if (error != 0) words = ErrorWords(host, error);
  }
  if (error != 0) host.DeleteFile(temporary.c_str());
  return error;
}

}  // namespace

std::uint16_t WriteNewFile(PortableHost& host, const std::string& dosName,
                           std::string_view bytes, bool replace,
                           std::string& words) {
  return WriteNewFile(
      host, dosName,
      [bytes](const std::function<void(std::string_view)>& part) {
        part(bytes);
      },
      replace, words);
}

std::uint16_t WriteNewFile(PortableHost& host, const std::string& dosName,
                           const FileBytes& bytes, bool replace,
                           std::string& words) {
  // The new file is made beside the one it becomes, under the first free
  // name of the form NMC00000.TMP.
  const std::size_t cut = dosName.find_last_of("\\/:");
  const std::string directory =
      cut == std::string::npos ? "" : dosName.substr(0, cut + 1);
  std::string temporary;
  DosReply made = DosFail(dos_error::kFileExists);
  for (int number = 0; number < kTemporaryNames && !made.ok() &&
                       made.error == dos_error::kFileExists;
       ++number) {
    std::string digits = std::to_string(number);
    digits.insert(0, 5 - digits.size(), '0');
    temporary = directory;
    temporary.append("NMC").append(digits).append(".TMP");
    made = host.CreateNew(temporary.c_str(), 0);
  }
  if (!made.ok()) {
    words = ErrorWords(host, made.error);
    return made.error;
  }
  const auto handle = static_cast<std::uint16_t>(made.value);
  bool open = true;
  try {
    return WriteAndPlace(host, handle, open, temporary, dosName, bytes, replace,
                         words);
  } catch (...) {
    // Memory ran out on the way: no part of the file is left behind.
    if (open) host.Close(handle);
    host.DeleteFile(temporary.c_str());
    throw;
  }
}

}  // namespace namemend
