#include "check/whole_file.h"

#include <algorithm>

namespace namemend {
namespace {

// The most bytes one read or write moves.
constexpr std::size_t kBlock = 32768;
constexpr std::uint8_t kReading = 0;

}  // namespace

std::uint16_t ReadWholeFile(Host& host, const std::string& dos_name,
                            std::string& bytes) {
  const DosReply opened = host.Open(dos_name.c_str(), kReading);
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

std::uint16_t WriteNewFile(Host& host, const std::string& dos_name,
                           std::string_view bytes, bool replace) {
  // A new file is made as a new file (its owner's alone) even when an
  // existing one may be replaced; only an existing one is emptied.
  DosReply made = host.CreateNew(dos_name.c_str(), 0);
  if (replace && !made.ok() && made.error == dos_error::kFileExists) {
    made = host.Create(dos_name.c_str(), 0);
  }
  if (!made.ok()) return made.error;
  const auto handle = static_cast<std::uint16_t>(made.value);
  std::uint16_t error = 0;
  for (std::size_t at = 0; at < bytes.size();) {
    const auto count =
        static_cast<std::uint16_t>(std::min(kBlock, bytes.size() - at));
    const DosReply written = host.Write(handle, bytes.data() + at, count);
    if (!written.ok() || written.value == 0) {
      error = written.ok() ? dos_error::kAccessDenied : written.error;
      break;
    }
    at += written.value;
  }
  host.Close(handle);
  return error;
}

}  // namespace namemend
