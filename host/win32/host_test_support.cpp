/*
 * Makes, reads and removes test files by names that ordinary calls might rewrite, and runs the
 * program under test. Making and removing build the long form of the name here, while reading
 * hands the plain name on to ReadLongFile, which builds it there. Making throws on a failure,
 * removing ignores one, and reading gives empty bytes.
 */
#include "host/host_test_support.h"

#include <stdexcept>

#include "host/win32/long_path_files.h"
#include "host/win32/win32_api.h"
#include "host/win32/win32_program_runner.h"
#include "host/win32/win32_text.h"

namespace namemend {
namespace {

// The file's name in the form that Windows takes as it is: a DOS device's
// name there is a file like any other.
std::wstring VerbatimPath(const ScratchDirectory& scratch,
                          const std::string& relative) {
  std::string path = scratch / relative;
  // Behind "\\?\" Windows takes '/' as a plain character, so it has to be turned here. Doing it on
  // the UTF-8 bytes is sound, as '/' never occurs inside a longer sequence.
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  std::wstring wide;
  if (!WideFromUtf8(path, wide)) throw std::runtime_error("no UTF-8: " + path);
  return L"\\\\?\\" + wide;
}

DWORD AttributesOf(FileMark mark) {
  switch (mark) {
    case FileMark::ReadOnly:
      return FILE_ATTRIBUTE_READONLY;
    case FileMark::Hidden:
      return FILE_ATTRIBUTE_HIDDEN;
    case FileMark::System:
      return FILE_ATTRIBUTE_SYSTEM;
    case FileMark::None:
      break;
  }
  return FILE_ATTRIBUTE_NORMAL;
}

}  // namespace

bool MakeMarkedFile(const ScratchDirectory& scratch,
                    const std::string& relative, const std::string& bytes,
                    FileMark mark) {
  const std::wstring path = VerbatimPath(scratch, relative);
  // Windows refuses CREATE_ALWAYS with plain attributes over a hidden, system or read-only file,
  // so making a marked file a second time throws unless it is removed in between.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    throw std::runtime_error("cannot make " + relative);
  }
  DWORD written = 0;
  const bool wrote =
      WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                nullptr) &&
      written == bytes.size();
  CloseHandle(file);
  if (!wrote || !SetFileAttributesW(path.c_str(), AttributesOf(mark))) {
    throw std::runtime_error("cannot write " + relative);
  }
  return true;
}

std::string ReadAnyFile(const ScratchDirectory& scratch,
                        const std::string& relative) {
  return ReadLongFile(scratch / relative);
}

void RemoveAnyFile(const ScratchDirectory& scratch,
                   const std::string& relative) {
  const std::wstring path = VerbatimPath(scratch, relative);
  // DeleteFileW refuses a read-only file, so the mark is cleared first. For a missing file both
  // calls fail and nothing else happens.
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  DeleteFileW(path.c_str());
}

NamemendRun RunNamemend(const std::string& directory,
                        const std::vector<std::string>& arguments) {
  const ProgramRun run =
      RunWindowsProgram(NAMEMEND_BINARY, directory, arguments);
  return NamemendRun{run.output, run.errors, run.exitCode};
}

}  // namespace namemend
