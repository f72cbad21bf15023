#include "host/win32/win32_console_text.h"

#include <algorithm>

#include "host/win32/win32_api.h"

namespace namemend {
namespace {

// The bytes of the sequence that lead opens by its value alone; 1 for a
// byte that opens none (it converts on its own, to U+FFFD).
std::size_t LengthOpenedBy(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 1;
}

// Where the sequence that bytes end in before it is finished starts;
// bytes.size() when they end on a finished one.
std::size_t UnfinishedFrom(std::string_view bytes) {
  for (std::size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
    const auto byte = static_cast<unsigned char>(bytes[bytes.size() - back]);
    if ((byte & 0xC0) == 0x80) continue;
    return LengthOpenedBy(byte) > back ? bytes.size() - back : bytes.size();
  }
  return bytes.size();
}

// Each stray byte becomes U+FFFD (no MB_ERR_INVALID_CHARS). bytes fit an
// int: Take hands over pieces of kPiece and what is held.
void AppendConverted(std::string_view bytes, std::wstring& wide) {
  if (bytes.empty()) return;
  const int length = static_cast<int>(bytes.size());
  const int needed =
      MultiByteToWideChar(CP_UTF8, 0, bytes.data(), length, nullptr, 0);
  if (needed <= 0) return;
  const std::size_t at = wide.size();
  wide.resize(at + static_cast<std::size_t>(needed));
  MultiByteToWideChar(CP_UTF8, 0, bytes.data(), length, wide.data() + at,
                      needed);
}

constexpr std::size_t kPiece = 65536;

}  // namespace

std::wstring ConsoleText::Convert(std::string_view bytes) {
  std::wstring wide;
  do {
    held_.append(bytes.substr(0, kPiece));
    bytes.remove_prefix(std::min(bytes.size(), kPiece));
    const std::size_t finished = UnfinishedFrom(held_);
    AppendConverted(std::string_view(held_).substr(0, finished), wide);
    held_.erase(0, finished);
  } while (!bytes.empty());
  return wide;
}

std::wstring ConsoleText::Finish() {
  std::wstring wide(held_.size(), L'\xFFFD');
  held_.clear();
  return wide;
}

}  // namespace namemend
