/*
 * Gives tests a scratch-file and program-run layer in plain POSIX terms, where read-only is a file
 * mode and other marks have no counterpart.
 */
#include "host/host_test_support.h"

#include <cstdio>

#include "tests/program_test_support.h"

namespace namemend {

bool MakeMarkedFile(const ScratchDirectory& scratch,
                    const std::string& relative, const std::string& bytes,
                    FileMark mark) {
  switch (mark) {
    case FileMark::None:
      scratch.File(relative, bytes);
      return true;
    case FileMark::ReadOnly:
      scratch.File(relative, bytes, 0444);
      return true;
    // No file is written for these two marks, so a caller that gets false must not go on to use
    // the file.
    case FileMark::Hidden:
    case FileMark::System:
      return false;
  }
  return false;
}

std::string ReadAnyFile(const ScratchDirectory& scratch,
                        const std::string& relative) {
  return scratch.Read(relative);
}

void RemoveAnyFile(const ScratchDirectory& scratch,
                   const std::string& relative) {
  // The result is dropped, so removing a file that is already gone passes silently.
  std::remove(scratch.Path(relative).c_str());
}

NamemendRun RunNamemend(const std::string& directory,
                        const std::vector<std::string>& arguments) {
  const testing::ProgramResult result =
      testing::RunProgram(directory, arguments);
  return NamemendRun{result.output, result.errors, result.exitCode};
}

}  // namespace namemend
