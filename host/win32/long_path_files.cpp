/*
 * Makes, writes, reads and removes files through the wide Windows calls, with each name first
 * passed through LongForm so that Windows neither shortens nor rewrites it. Directories have to be
 * made before a file is written into them. Failures to make or write are reported as failed
 * assertions of the running test, removal is silent, and a LongTreeRemoval object clears its tree
 * when it goes out of scope.
 */
#include "host/win32/long_path_files.h"

#include <gtest/gtest.h>

#include "host/win32/win32_api.h"
#include "host/win32/win32_text.h"

namespace namemend {
namespace {

// "\\?\" and the name, separators as "\".
std::wstring LongForm(const std::string& path) {
  std::wstring wide;
  // A fatal ASSERT works only in a function returning void, so a bad name is recorded here and the
  // work goes on.
  EXPECT_TRUE(WideFromUtf8(path, wide)) << path;
  for (wchar_t& c : wide) {
    if (c == L'/') c = L'\\';
  }
  return L"\\\\?\\" + wide;
}

// Removes the entry at wide (a long-form name) and all below it.
void RemoveWide(const std::wstring& wide) {
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  // Neither a file nor a directory can be deleted while it is read-only.
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    SetFileAttributesW(wide.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    DeleteFileW(wide.c_str());
    return;
  }
  WIN32_FIND_DATAW data{};
  HANDLE listing = FindFirstFileW((wide + L"\\*").c_str(), &data);
  if (listing != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring_view name(data.cFileName);
      if (name != L"." && name != L"..")
        RemoveWide(wide + L"\\" + data.cFileName);
    } while (FindNextFileW(listing, &data));
    FindClose(listing);
  }
  // Windows removes only an empty directory, so this comes after the entries are gone and the
  // listing is closed.
  RemoveDirectoryW(wide.c_str());
}

}  // namespace

LongTreeRemoval::~LongTreeRemoval() { RemoveWide(LongForm(path_)); }

void MakeLongDirectories(const std::string& path) {
  const std::wstring wide = LongForm(path);
  // Past "\\?\C:\", every separator ends a directory to make.
  std::size_t at = 7;
  // For "\\?\C:\a\b" the first round finds the separator at 8 and makes "\\?\C:\a"; the second
  // finds none, and substr up to npos makes the whole name. Results are ignored because a
  // directory may exist already; the check below decides.
  do {
    at = wide.find(L'\\', at + 1);
    CreateDirectoryW(wide.substr(0, at).c_str(), nullptr);
  } while (at != std::wstring::npos);
  ASSERT_NE(GetFileAttributesW(wide.c_str()), INVALID_FILE_ATTRIBUTES) << path;
}

void WriteLongFile(const std::string& path, const std::string& bytes) {
  HANDLE file = CreateFileW(LongForm(path).c_str(), GENERIC_WRITE, 0, nullptr,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
  DWORD written = 0;
  const BOOL ok = WriteFile(
      file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
  ASSERT_TRUE(ok && written == bytes.size()) << path;
}

std::string ReadLongFile(const std::string& path) {
  HANDLE file = CreateFileW(LongForm(path).c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "";
  std::string bytes;
  char buffer[4096];
  DWORD done = 0;
  // At the end of the file ReadFile succeeds with zero bytes, so both conditions are needed to
  // stop.
  while (ReadFile(file, buffer, sizeof buffer, &done, nullptr) && done > 0) {
    bytes.append(buffer, done);
  }
  CloseHandle(file);
  return bytes;
}

}  // namespace namemend
