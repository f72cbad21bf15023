/*
 * Converts text between UTF-8 and UTF-16 through the Windows calls, asking first for the length
 * and then filling a string of that size. The strict conversions make Windows report invalid input
 * and assign the caller's string only on success, while the replacing one lets Windows substitute.
 * Empty text is answered before the calls, which treat a length of 0 as an error.
 */
#include "host/win32/win32_text.h"

#include <climits>

#include "host/win32/win32_api.h"

namespace namemend {
namespace {

// The Windows calls take lengths as int, so a longer text must be refused before the cast.
bool Fits(std::size_t size) {
  return size <= static_cast<std::size_t>(INT_MAX);
}

std::string ToUtf8(std::wstring_view text, DWORD flags, bool& ok) {
  ok = true;
  if (text.empty()) return {};
  if (!Fits(text.size())) {
    ok = false;
    return {};
  }
  const int length = static_cast<int>(text.size());
  const int needed = WideCharToMultiByte(CP_UTF8, flags, text.data(), length,
                                         nullptr, 0, nullptr, nullptr);
  if (needed <= 0) {
    ok = false;
    return {};
  }
  std::string out(static_cast<std::size_t>(needed), '\0');
  WideCharToMultiByte(CP_UTF8, flags, text.data(), length, out.data(), needed,
                      nullptr, nullptr);
  return out;
}

}  // namespace

bool WideFromUtf8(std::string_view text, std::wstring& out) {
  if (text.empty()) {
    out.clear();
    return true;
  }
  if (!Fits(text.size())) return false;
  const int length = static_cast<int>(text.size());
  const int needed = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS,
                                         text.data(), length, nullptr, 0);
  if (needed <= 0) return false;
  std::wstring wide(static_cast<std::size_t>(needed), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length,
                      wide.data(), needed);
  out = std::move(wide);
  return true;
}

bool Utf8FromWide(std::wstring_view text, std::string& out) {
  bool ok = false;
  std::string utf8 = ToUtf8(text, WC_ERR_INVALID_CHARS, ok);
  if (ok) out = std::move(utf8);
  return ok;
}

// The result of ok is dropped: text too long to convert gives an empty string.
std::string Utf8FromWideReplacing(std::wstring_view text) {
  bool ok = false;
  return ToUtf8(text, 0, ok);
}

}  // namespace namemend
