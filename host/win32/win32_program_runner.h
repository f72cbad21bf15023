// Runs a built program the way a Windows user's shell would, for the
// whole-program tests: in a directory, with arguments (quoted for the C
// runtime's split), standard input the NUL device and both output streams
// to files, and reads back what it wrote.
#ifndef NAMEMEND_HOST_WIN32_WIN32_PROGRAM_RUNNER_H_
#define NAMEMEND_HOST_WIN32_WIN32_PROGRAM_RUNNER_H_

#include <string>
#include <vector>

namespace namemend {

struct ProgramRun {
  std::string output;  // everything written to standard output
  std::string errors;  // everything written to standard error
  int exitCode = -1;   // -1 when it could not start or was stopped
};

// Runs program (a path in UTF-8; a POSIX path of the build tree reads as
// one on drive Z:, where Wine shows the host's root) in directory, and
// stops it after timeoutSeconds.
ProgramRun RunWindowsProgram(const std::string& program,
                             const std::string& directory,
                             const std::vector<std::string>& arguments,
                             int timeoutSeconds = 60);

// One argument as the C runtime reads it back unchanged: in quotes, with
// the backslashes before a quote (or the closing one) doubled.
std::wstring QuotedArgument(const std::wstring& argument);

}  // namespace namemend

#endif  // NAMEMEND_HOST_WIN32_WIN32_PROGRAM_RUNNER_H_
