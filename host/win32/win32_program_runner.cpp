/*
 * Starts a program with CreateProcessW, waits for it within a time limit and collects its output
 * through two temporary files. Files need no reader while the program runs, so it cannot block on
 * a full pipe. The order matters: the parent's handles are closed and the program has ended before
 * the files are read and deleted.
 */
#include "host/win32/win32_program_runner.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "host/win32/win32_api.h"
#include "host/win32/win32_text.h"

namespace namemend {
namespace {

std::wstring Wide(const std::string& utf8) {
  std::wstring wide;
  WideFromUtf8(utf8, wide);
  return wide;
}

// Turns "/build/a.exe" into "Z:\build\a.exe". The leading slash is tested before the loop turns it
// into a backslash; a path that starts otherwise gets no drive.
std::wstring WindowsPath(const std::string& path) {
  std::wstring wide = Wide(path);
  if (!wide.empty() && wide[0] == L'/') wide.insert(0, L"Z:");
  for (wchar_t& c : wide) {
    if (c == L'/') c = L'\\';
  }
  return wide;
}

// A file for one output stream, inherited by the program.
HANDLE OutputFile(const std::wstring& path) {
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  // CREATE_ALWAYS empties the file that TemporaryName has already made under this name.
  return CreateFileW(path.c_str(), GENERIC_WRITE,
                     FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                     CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr);
}

// Binary mode keeps CR LF pairs and a 0x1A byte as written. A file that cannot be opened reads as
// empty.
std::string ReadAll(const std::wstring& path) {
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in),
                     std::istreambuf_iterator<char>());
}

// With 0 as its number GetTempFileNameW also creates the file, which reserves the name until it is
// deleted. Empty on failure.
std::wstring TemporaryName(const wchar_t* prefix) {
  wchar_t folder[MAX_PATH + 1];
  wchar_t name[MAX_PATH + 1];
  if (GetTempPathW(MAX_PATH + 1, folder) == 0 ||
      GetTempFileNameW(folder, prefix, 0, name) == 0) {
    return L"";
  }
  return name;
}

}  // namespace

std::wstring QuotedArgument(const std::wstring& argument) {
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are special only before a quote: a\"b gets 2 * 1 + 1 = 3 of them there, while
    // those in C:\dir stay single.
    quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(2 * backslashes, L'\\');
  quoted += L'"';
  return quoted;
}

ProgramRun RunWindowsProgram(const std::string& program,
                             const std::string& directory,
                             const std::vector<std::string>& arguments,
                             int timeoutSeconds) {
  ProgramRun run;
  const std::wstring executable = WindowsPath(program);
  std::wstring commandLine = QuotedArgument(executable);
  for (const std::string& argument : arguments) {
    commandLine += L' ';
    commandLine += QuotedArgument(Wide(argument));
  }
  const std::wstring outputPath = TemporaryName(L"out");
  const std::wstring errorsPath = TemporaryName(L"err");
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE input = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ, &inherited,
                             OPEN_EXISTING, 0, nullptr);
  HANDLE output = OutputFile(outputPath);
  HANDLE errors = OutputFile(errorsPath);

  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = output;
  startup.hStdError = errors;
  PROCESS_INFORMATION process{};
  const std::wstring cwd = Wide(directory);
  // CreateProcessW may write into the command line, hence the mutable data(); TRUE lets the
  // program inherit the three stream handles.
  const bool started =
      CreateProcessW(executable.c_str(), commandLine.data(), nullptr, nullptr,
                     TRUE, 0, nullptr, cwd.c_str(), &startup, &process);
  // The program has its own copies. These must go in any case, as the files were opened without
  // delete sharing and DeleteFileW would fail.
  CloseHandle(input);
  CloseHandle(output);
  CloseHandle(errors);
  if (started) {
    if (WaitForSingleObject(process.hProcess,
                            static_cast<DWORD>(timeoutSeconds) * 1000) ==
        WAIT_OBJECT_0) {
      DWORD code = 0;
      if (GetExitCodeProcess(process.hProcess, &code)) {
        // A code above the int range turns negative: 0xC0000005 becomes -1073741819.
        run.exitCode = static_cast<int>(code);
      }
    } else {
      TerminateProcess(process.hProcess, 1);
      // TerminateProcess returns before the process is gone, so wait until it has let go of the
      // files. exitCode stays -1, and what was written so far is still returned.
      WaitForSingleObject(process.hProcess, INFINITE);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  run.output = ReadAll(outputPath);
  run.errors = ReadAll(errorsPath);
  DeleteFileW(outputPath.c_str());
  DeleteFileW(errorsPath.c_str());
  return run;
}

}  // namespace namemend
