#include "host/win32/win32_system.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>

#include "doslayer/dos_formats.h"
#include "host/win32/win32_api.h"
#include "host/win32/win32_errors.h"
#include "host/win32/win32_path.h"
#include "host/win32/win32_text.h"

namespace namemend {
namespace {

// A file's HANDLE travels through the portable host as its integer token
// and back; the cast is the only way to a HANDLE again.
HANDLE HandleOf(SystemHandle file) {
  return reinterpret_cast<HANDLE>(file);  // NOLINT(performance-no-int-to-ptr)
}
SystemHandle TokenOf(HANDLE file) {
  return reinterpret_cast<SystemHandle>(file);
}

// To be called straight after the call that failed: another Win32 call, even CloseHandle, may
// replace the thread's last error.
std::uint16_t LastError() { return DosErrorFromWin32(GetLastError()); }

// A reply for a call that failed with the Win32 error code error.
SystemReply FailedReply(DWORD error) {
  return SystemReply{DosErrorFromWin32(error), 0,
                     static_cast<std::uint32_t>(error)};
}

SystemOpen Refused(std::uint16_t error) {
  SystemOpen refused;
  refused.error = error;
  return refused;
}

// The full name of what path names, as the file system spells it (without
// the \\?\ start the system gives it); false when it cannot be told.
bool FinalName(const std::wstring& path, std::wstring& name) {
  HANDLE entry =
      CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (entry == INVALID_HANDLE_VALUE) return false;
  const DWORD size =
      GetFinalPathNameByHandleW(entry, nullptr, 0, FILE_NAME_NORMALIZED);
  std::wstring final_name(size, L'\0');
  const DWORD length =
      size == 0 ? 0
                : GetFinalPathNameByHandleW(entry, final_name.data(), size,
                                            FILE_NAME_NORMALIZED);
  CloseHandle(entry);
  if (length == 0 || length >= size) return false;
  final_name.resize(length);
  name = WithoutLongStart(final_name);
  return true;
}

// What a wide call that fills a buffer of a size it tells gave: the text,
// or empty when it failed. call(buffer, size) gives the length written,
// or the size needed when the buffer is too small.
template <typename Call>
std::wstring Filled(Call call) {
  const DWORD size = call(nullptr, 0);
  if (size == 0) return L"";
  std::wstring text(size, L'\0');
  const DWORD length = call(text.data(), size);
  if (length == 0 || length >= size) return L"";
  text.resize(length);
  return text;
}

// The directory a name without a root of its own is read from: the
// current directory of the name's drive (Windows keeps one for each).
// Empty when it cannot be told, and for a UNC name, which needs none.
std::wstring StartOf(const DosPath& path) {
  if (path.unc) return L"";
  if (path.drive != 0) {
    const std::wstring drive{
        static_cast<wchar_t>(static_cast<unsigned char>(path.drive)), L':'};
    return Filled([&](wchar_t* buffer, DWORD size) {
      return GetFullPathNameW(drive.c_str(), size, buffer, nullptr);
    });
  }
  return Filled([](wchar_t* buffer, DWORD size) {
    return GetCurrentDirectoryW(size, buffer);
  });
}

// What a write call that gave ok and written took.
// What one WriteFile call took. Call WriteFile first, apart: in one
// argument list the count could be read before the call has written it.
SystemReply Took(BOOL ok, DWORD written) {
  if (!ok) return FailedReply(GetLastError());
  return SystemReply{0, written};
}

// Splits a 64-bit offset into the two halves Win32 wants: 0x100000010 gives Offset 0x10 and
// OffsetHigh 1.
OVERLAPPED At(std::uint64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return at;
}

// The local time of a file time by the zone's rule for that date (as
// localtime does on POSIX), not by the bias in force now, which is what
// FileTimeToLocalFileTime would use: a summer time seen in winter keeps
// its summer hour.
LocalTime LocalTimeOf(const FILETIME& written) {
  SYSTEMTIME utc{};
  SYSTEMTIME local{};
  if (!FileTimeToSystemTime(&written, &utc) ||
      !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) {
    // A time that cannot be converted becomes the first day a DOS date can express.
    return LocalTime{1980, 1, 1, 0, 0, 0};
  }
  return LocalTime{local.wYear, local.wMonth,  local.wDay,
                   local.wHour, local.wMinute, local.wSecond};
}

EntryFacts FactsOf(DWORD attributes, DWORD size_high, DWORD size_low,
                   const FILETIME& written) {
  EntryFacts facts;
  facts.kind = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                   ? EntryKind::Directory
                   : EntryKind::RegularFile;
  facts.readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  facts.hidden = (attributes & FILE_ATTRIBUTE_HIDDEN) != 0;
  facts.system = (attributes & FILE_ATTRIBUTE_SYSTEM) != 0;
  facts.size = (static_cast<std::uint64_t>(size_high) << 32) | size_low;
  facts.modified = LocalTimeOf(written);
  return facts;
}

// DOS sharing modes as share flags: compatibility (0) and deny-none (4)
// share reading and writing, deny-all (1) nothing, deny-write (2) reading,
// deny-read (3) writing. Modes DOS does not define share like 0.
DWORD ShareFlagsOf(std::uint8_t sharing) {
  switch (sharing) {
    case 1:
      return 0;
    case 2:
      return FILE_SHARE_READ;
    case 3:
      return FILE_SHARE_WRITE;
    default:
      return FILE_SHARE_READ | FILE_SHARE_WRITE;
  }
}

// Looks at file, just opened: a disk file is kept with its facts; anything
// else (a device, a pipe) is closed and reported as no file. Writing never
// goes through a reparse point (a link), which gives 5.
SystemOpen Examined(HANDLE file, bool writing) {
  SystemOpen opened;
  if (GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    opened.facts.kind = EntryKind::Other;
    return opened;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file, &info)) {
    const std::uint16_t error = LastError();
    CloseHandle(file);
    return Refused(error);
  }
  if (writing && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    CloseHandle(file);
    return Refused(dos_error::kAccessDenied);
  }
  opened.facts = FactsOf(info.dwFileAttributes, info.nFileSizeHigh,
                         info.nFileSizeLow, info.ftLastWriteTime);
  // NTFS keeps a sequence number in the file index's high bits, so an
  // index given again to a later file differs. The creation time cannot
  // serve as well: Wine reports it changed by every write.
  opened.facts.identity =
      FileIdentity{info.dwVolumeSerialNumber,
                   (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) |
                       info.nFileIndexLow};
  opened.facts.links = info.nNumberOfLinks;
  if (opened.facts.kind == EntryKind::RegularFile) {
    opened.handle = TokenOf(file);
  } else {
    CloseHandle(file);
  }
  return opened;
}

SystemOpen OpenWide(const std::wstring& path, SystemAccess access,
                    std::uint8_t sharing) {
  DWORD desired = 0;
  switch (access) {
    case SystemAccess::Read:
      desired = GENERIC_READ;
      break;
    case SystemAccess::Write:
      desired = GENERIC_WRITE;
      break;
    case SystemAccess::ReadWrite:
      desired = GENERIC_READ | GENERIC_WRITE;
      break;
  }
  const bool writing = access != SystemAccess::Read;
  const DWORD flags =
      FILE_ATTRIBUTE_NORMAL | (writing ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
  HANDLE file = CreateFileW(path.c_str(), desired, ShareFlagsOf(sharing),
                            nullptr, OPEN_EXISTING, flags, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Refused(LastError());
  return Examined(file, writing);
}

HANDLE StandardHandle(int stream) {
  switch (stream) {
    case 0:
      return GetStdHandle(STD_INPUT_HANDLE);
    case 1:
      return GetStdHandle(STD_OUTPUT_HANDLE);
    case 2:
      return GetStdHandle(STD_ERROR_HANDLE);
    default:
      return nullptr;
  }
}

// GetStdHandle has two ways to give nothing: null when the process has no such stream, and
// INVALID_HANDLE_VALUE when the call fails.
bool IsUsable(HANDLE handle) {
  return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

// Writes all of text to the console, as many calls as it takes.
bool WriteConsoleText(HANDLE console, std::wstring_view text) {
  while (!text.empty()) {
    const auto count = static_cast<DWORD>(
        std::min<std::size_t>(text.size(), std::numeric_limits<DWORD>::max()));
    DWORD written = 0;
    if (!WriteConsoleW(console, text.data(), count, &written, nullptr) ||
        written == 0) {
      return false;
    }
    text.remove_prefix(written);
  }
  return true;
}

}  // namespace

SystemOpen Win32System::OpenFile(const DosPath& path, SystemAccess access,
                                 std::uint8_t sharing) {
  std::wstring wide;
  if (const std::uint16_t error = WideFilePath(path, StartOf(path), wide)) {
    return Refused(error);
  }
  return OpenWide(wide, access, sharing);
}

bool Win32System::PrefixOf(SystemHandle directory, std::wstring& prefix) {
  const ReaderLock lock(directoriesMutex_);
  const auto found = directories_.find(directory);
  if (found == directories_.end()) return false;
  prefix = found->second.prefix;
  return true;
}

SystemOpen Win32System::OpenFileIn(SystemHandle directory,
                                   std::string_view name, SystemAccess access,
                                   std::uint8_t sharing) {
  std::wstring prefix;
  if (!PrefixOf(directory, prefix)) return Refused(dos_error::kPathNotFound);
  std::wstring wide;
  if (const std::uint16_t error = WideEntryPath(prefix, name, wide)) {
    return Refused(error);
  }
  return OpenWide(wide, access, sharing);
}

SystemOpen Win32System::CreateFile(const DosPath& path,
                                   const CreateOptions& options) {
  std::wstring wide;
  if (const std::uint16_t error = WideFilePath(path, StartOf(path), wide)) {
    return Refused(error);
  }
  // An existing file is opened as it is (or, when only a new one will do,
  // left alone); otherwise one is made. A new file takes the access rules
  // of its directory, which on Windows already keep a user's files his own.
  if (!options.onlyNew) {
    SystemOpen opened = OpenWide(wide, SystemAccess::ReadWrite, 0);
    if (opened.error != dos_error::kFileNotFound) return opened;
  }
  HANDLE file = CreateFileW(
      wide.c_str(), GENERIC_READ | GENERIC_WRITE,
      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_NEW,
      options.readOnly ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL,
      nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
      if (options.onlyNew) return Refused(dos_error::kFileExists);
      return OpenWide(wide, SystemAccess::ReadWrite, 0);
    }
    return Refused(DosErrorFromWin32(error));
  }
  SystemOpen created = Examined(file, /*writing=*/true);
  created.created = true;
  return created;
}

void Win32System::CloseFile(SystemHandle file) { CloseHandle(HandleOf(file)); }

SystemReply Win32System::ReadAt(SystemHandle file, void* buffer,
                                std::uint32_t count, std::uint64_t offset) {
  OVERLAPPED at = At(offset);
  DWORD done = 0;
  if (!ReadFile(HandleOf(file), buffer, count, &done, &at)) {
    // Reading at or past the end is no error to the caller but a read of 0 bytes; without this
    // line it would come back as 5. A read that starts before the end and runs over it succeeds
    // with a smaller count.
    if (GetLastError() == ERROR_HANDLE_EOF) return SystemReply{0, 0};
    return SystemReply{LastError(), 0};
  }
  return SystemReply{0, done};
}

SystemReply Win32System::WriteAt(SystemHandle file, const void* buffer,
                                 std::uint32_t count, std::uint64_t offset) {
  const char* bytes = static_cast<const char*>(buffer);
  return WriteAll(count, [&](std::uint32_t done) {
    OVERLAPPED at = At(offset + done);
    DWORD written = 0;
    const BOOL ok =
        WriteFile(HandleOf(file), bytes + done, count - done, &written, &at);
    return Took(ok, written);
  });
}

SystemReply Win32System::FlushFile(SystemHandle file) {
  if (!FlushFileBuffers(HandleOf(file))) return FailedReply(GetLastError());
  return SystemReply{};
}

SystemReply Win32System::RenameFile(const DosPath& from, const DosPath& to,
                                    bool replace) {
  std::wstring source;
  std::wstring target;
  if (const std::uint16_t error = WideFilePath(from, StartOf(from), source)) {
    return SystemReply{error, 0};
  }
  if (const std::uint16_t error = WideFilePath(to, StartOf(to), target)) {
    return SystemReply{error, 0};
  }
  if (replace) {
    // Only a regular file is replaced: never a link, a directory or a
    // device.
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes &
         (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
      return SystemReply{dos_error::kAccessDenied, 0};
    }
  }
  // The move is written through: it is on the disk when it returns.
  const DWORD flags =
      MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
  if (!MoveFileExW(source.c_str(), target.c_str(), flags)) {
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
      return SystemReply{dos_error::kFileExists, 0, error};
    }
    return FailedReply(error);
  }
  return SystemReply{};
}

SystemReply Win32System::RemoveFile(const DosPath& path) {
  std::wstring wide;
  if (const std::uint16_t error = WideFilePath(path, StartOf(path), wide)) {
    return SystemReply{error, 0};
  }
  if (!DeleteFileW(wide.c_str())) return FailedReply(GetLastError());
  return SystemReply{};
}

std::string Win32System::ErrorText(std::uint16_t dos_error,
                                   std::uint32_t system_error) {
  // The DOS codes keep their Win32 numbers.
  const DWORD error = system_error != 0 ? system_error : dos_error;
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
          FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string words;
  if (length != 0 && text != nullptr) {
    std::wstring_view view(text, length);
    while (!view.empty() && (view.back() == L'\r' || view.back() == L'\n' ||
                             view.back() == L' ' || view.back() == L'.')) {
      view.remove_suffix(1);
    }
    words = Utf8FromWideReplacing(view);
  }
  if (text != nullptr) LocalFree(text);
  return words.empty() ? "Windows error " + std::to_string(error) : words;
}

SystemReply Win32System::FileLength(SystemHandle file) {
  LARGE_INTEGER length{};
  if (!GetFileSizeEx(HandleOf(file), &length)) {
    return SystemReply{LastError(), 0};
  }
  return SystemReply{0, static_cast<std::uint64_t>(length.QuadPart)};
}

std::uint16_t Win32System::SetFileLength(SystemHandle file,
                                         std::uint64_t length) {
  // The file pointer moves, which does not matter: every read and write
  // gives its own offset.
  LARGE_INTEGER end{};
  end.QuadPart = static_cast<LONGLONG>(length);
  // SetEndOfFile cuts or extends the file at the file pointer, so the pointer has to be moved
  // first; if that fails, the length is not touched.
  if (!SetFilePointerEx(HandleOf(file), end, nullptr, FILE_BEGIN) ||
      !SetEndOfFile(HandleOf(file))) {
    return LastError();
  }
  return 0;
}

std::uint16_t Win32System::LockRegion(SystemHandle file, bool lock,
                                      bool exclusive, std::uint64_t offset,
                                      std::uint64_t length) {
  OVERLAPPED at = At(offset);
  const auto low = static_cast<DWORD>(length);
  const auto high = static_cast<DWORD>(length >> 32);
  if (lock) {
    // Without this flag the call would wait for the other holder. With it a conflict fails at once
    // and reaches the caller as 33. A lock that is not exclusive is a shared one.
    DWORD flags = LOCKFILE_FAIL_IMMEDIATELY;
    if (exclusive) flags |= LOCKFILE_EXCLUSIVE_LOCK;
    if (LockFileEx(HandleOf(file), flags, 0, low, high, &at)) return 0;
    return LastError();
  }
  if (UnlockFileEx(HandleOf(file), 0, low, high, &at)) return 0;
  // A region that is not locked stays as it is. Windows says so with
  // ERROR_NOT_LOCKED, Wine with ERROR_LOCK_VIOLATION; neither can mean a
  // lock of someone else's, which an unlock never touches.
  const DWORD error = GetLastError();
  if (error == ERROR_NOT_LOCKED || error == ERROR_LOCK_VIOLATION) return 0;
  return DosErrorFromWin32(error);
}

std::uint16_t Win32System::TestLock(SystemHandle file, bool exclusive,
                                    std::uint64_t offset,
                                    std::uint64_t length) {
  // Windows cannot ask about a lock: the shortest try, released at once.
  // Another program's lock meanwhile is refused as it would be anyway; the
  // try holds the region only between these two calls.
  if (const std::uint16_t error =
          LockRegion(file, /*lock=*/true, exclusive, offset, length)) {
    return error;
  }
  LockRegion(file, /*lock=*/false, exclusive, offset, length);
  return 0;
}

SystemOpen Win32System::OpenDirectory(const DosPath& path) {
  std::wstring prefix;
  if (const std::uint16_t error =
          WideDirectoryPrefix(path, StartOf(path), prefix)) {
    return Refused(error);
  }
  const std::wstring itself = DirectoryItself(prefix);
  const DWORD attributes = GetFileAttributesW(itself.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const std::uint16_t error = LastError();
    return Refused(error == dos_error::kFileNotFound ? dos_error::kPathNotFound
                                                     : error);
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return Refused(dos_error::kPathNotFound);
  }
  // Held open without leave to delete, so that the directory can be
  // neither removed nor renamed (nor replaced by another under its name)
  // while entries are opened in it by its name.
  HANDLE held = CreateFileW(itself.c_str(), FILE_LIST_DIRECTORY,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  SystemOpen opened;
  opened.facts.kind = EntryKind::Directory;
  const WriterLock lock(directoriesMutex_);
  opened.handle = nextDirectory_++;
  directories_.emplace(opened.handle,
                       OpenDirectoryEntry{std::move(prefix), held});
  return opened;
}

std::uint16_t Win32System::ListDirectory(
    SystemHandle directory,
    const std::function<void(const ListedEntry&)>& visit) {
  std::wstring prefix;
  if (!PrefixOf(directory, prefix)) return dos_error::kPathNotFound;
  WIN32_FIND_DATAW data{};
  // Basic information only: Windows then makes no short aliases, and
  // only the long names are listed.
  HANDLE listing = FindFirstFileExW((prefix + L"*").c_str(), FindExInfoBasic,
                                    &data, FindExSearchNameMatch, nullptr, 0);
  if (listing == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // A drive's root may hold nothing at all, not even "." and "..".
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES) {
      return 0;
    }
    const std::uint16_t dos = DosErrorFromWin32(error);
    return dos == dos_error::kFileNotFound ? dos_error::kPathNotFound : dos;
  }
  std::string name;
  do {
    const std::wstring_view wide(data.cFileName);
    if (wide == L"." || wide == L"..") continue;
    // A name that is no UTF-8 names nothing. A device's name is listed
    // like any other (the open refuses it, so no device is ever reached).
    if (!Utf8FromWide(wide, name)) continue;
    ListedEntry listed;
    listed.name = name;
    EntryFacts facts;
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      listed.kind = EntryKind::Missing;  // a link: what it leads to counts
      listed.link = true;
    } else {
      facts = FactsOf(data.dwFileAttributes, data.nFileSizeHigh,
                      data.nFileSizeLow, data.ftLastWriteTime);
      listed.kind = facts.kind;
      listed.facts = &facts;
    }
    visit(listed);
  } while (FindNextFileW(listing, &data));
  const DWORD error = GetLastError();
  FindClose(listing);
  return error == ERROR_NO_MORE_FILES ? 0 : DosErrorFromWin32(error);
}

EntryFacts Win32System::EntryFactsIn(SystemHandle directory,
                                     std::string_view name) {
  std::wstring prefix;
  if (!PrefixOf(directory, prefix)) return {};
  std::wstring wide;
  if (WideEntryPath(prefix, name, wide) != 0) return {};
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) {
    return {};
  }
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    return FactsOf(data.dwFileAttributes, data.nFileSizeHigh, data.nFileSizeLow,
                   data.ftLastWriteTime);
  }
  // A link: the facts of what it leads to, read through a handle that
  // may neither read nor write (and so reaches no device).
  HANDLE target =
      CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (target == INVALID_HANDLE_VALUE) return {};
  EntryFacts facts;
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(target) == FILE_TYPE_DISK &&
      GetFileInformationByHandle(target, &info)) {
    facts = FactsOf(info.dwFileAttributes, info.nFileSizeHigh,
                    info.nFileSizeLow, info.ftLastWriteTime);
  }
  CloseHandle(target);
  return facts;
}

void Win32System::CloseDirectory(SystemHandle directory) {
  const WriterLock lock(directoriesMutex_);
  const auto found = directories_.find(directory);
  if (found == directories_.end()) return;
  if (IsUsable(found->second.held)) CloseHandle(found->second.held);
  directories_.erase(found);
}

StreamKind Win32System::StandardStreamKind(int stream) {
  HANDLE handle = StandardHandle(stream);
  if (!IsUsable(handle)) return StreamKind::Closed;
  DWORD mode = 0;
  if (GetConsoleMode(handle, &mode)) return StreamKind::Console;
  switch (GetFileType(handle)) {
    case FILE_TYPE_CHAR:
      return StreamKind::CharacterDevice;
    case FILE_TYPE_DISK:
    case FILE_TYPE_PIPE:
      return StreamKind::FileOrPipe;
    default:
      return StreamKind::Closed;
  }
}

Win32System::~Win32System() {
  for (int stream = 1; stream <= 2; ++stream) {
    const std::wstring rest = consoleText_[stream].Finish();
    if (!rest.empty()) WriteConsoleText(StandardHandle(stream), rest);
  }
}

SystemReply Win32System::WriteStream(int stream, const void* buffer,
                                     std::uint32_t count) {
  HANDLE handle = StandardHandle(stream);
  if (!IsUsable(handle)) return SystemReply{dos_error::kInvalidHandle, 0};
  const char* bytes = static_cast<const char*>(buffer);
  DWORD mode = 0;
  if (stream >= 1 && stream <= 2 && GetConsoleMode(handle, &mode)) {
    // The console shows UTF-16; bytes through WriteFile would be read in
    // its code page.
    const std::wstring text =
        consoleText_[stream].Convert(std::string_view(bytes, count));
    if (!WriteConsoleText(handle, text)) return SystemReply{LastError(), 0};
    return SystemReply{0, count};
  }
  return WriteAll(count, [&](std::uint32_t done) {
    DWORD written = 0;
    const BOOL ok =
        WriteFile(handle, bytes + done, count - done, &written, nullptr);
    return Took(ok, written);
  });
}

SystemReply Win32System::ReadStream(int stream, void* buffer,
                                    std::uint32_t count) {
  HANDLE handle = StandardHandle(stream);
  if (!IsUsable(handle)) return SystemReply{dos_error::kInvalidHandle, 0};
  DWORD done = 0;
  // Reads once and may return fewer bytes than asked, such as one console line or what a pipe
  // holds at the moment. Callers must not take a short count for the end.
  if (!ReadFile(handle, buffer, count, &done, nullptr)) {
    // The writing end of a pipe closed: the end of the input.
    if (GetLastError() == ERROR_BROKEN_PIPE) return SystemReply{0, 0};
    return SystemReply{LastError(), 0};
  }
  return SystemReply{0, done};
}

int Win32System::ConsoleWidth() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info)) {
    return 0;
  }
  // Both edges belong to the window, so columns 0 to 79 make 79 - 0 + 1 = 80. This is the visible
  // window, which may be narrower than the screen buffer.
  return info.srWindow.Right - info.srWindow.Left + 1;
}

std::size_t Win32System::PathLimit() { return kLongPathLimit; }

unsigned Win32System::UsableCpus() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) != 0 &&
      process != 0) {
    return static_cast<unsigned>(
        std::popcount(static_cast<std::uint64_t>(process)));
  }
  // Both masks are 0 for a process whose threads span processor groups.
  return static_cast<unsigned>(GetActiveProcessorCount(ALL_PROCESSOR_GROUPS));
}

ShownDirectory Win32System::ShowDirectory(const DosPath& path) {
  ShownDirectory shown;
  std::wstring prefix;
  shown.error = WideDirectoryPrefix(path, StartOf(path), prefix);
  if (shown.error != 0) {
    // Nothing to find it by: the name as written.
    std::string written = path.unc ? "\\\\" : "";
    if (path.drive != 0) (written += path.drive) += ':';
    if (path.rooted && !path.unc) written += '\\';
    for (const std::string_view component : path.components) {
      (written += component) += '\\';
    }
    shown.path = std::move(written);
    return shown;
  }
  const std::wstring itself = DirectoryItself(prefix);
  if (GetFileAttributesW(itself.c_str()) == INVALID_FILE_ATTRIBUTES) {
    shown.error = dos_error::kPathNotFound;
  }
  // Shown as the full name that was opened, in the letter case it has on
  // disk where the system tells a name that differs from it in case alone
  // (a link followed, or a name shortened, shows what was opened).
  std::wstring full = WithoutLongStart(prefix);
  std::wstring final_name;
  if (shown.error == 0 && FinalName(itself, final_name)) {
    if (final_name.empty() || final_name.back() != L'\\') {
      final_name.push_back(L'\\');
    }
    if (final_name.size() == full.size() &&
        CompareStringOrdinal(
            final_name.data(), static_cast<int>(final_name.size()), full.data(),
            static_cast<int>(full.size()), TRUE) == CSTR_EQUAL) {
      full = std::move(final_name);
    }
  }
  shown.path = Utf8FromWideReplacing(full);
  return shown;
}

void Win32System::PrepareWorker(std::span<const SystemHandle> /*kept*/) {}

std::string Win32System::CurrentDirectory() {
  const std::wstring wide =
      WithoutLongStart(Filled([](wchar_t* buffer, DWORD size) {
        return GetCurrentDirectoryW(size, buffer);
      }));
  std::string directory;
  if (wide.empty() || !Utf8FromWide(wide, directory)) return "";
  return directory;
}

}  // namespace namemend
