// What the tests that run the same table on every host need from the host
// they run on: files with the marks only some hosts can give (the hidden
// and system attributes), files under any name (a DOS device's included),
// and a run of the built namemend. host/posix and host/win32 each provide
// it (host_test_support.cpp).
#ifndef NAMEMEND_HOST_HOST_TEST_SUPPORT_H_
#define NAMEMEND_HOST_HOST_TEST_SUPPORT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "testing/scratch_directory.h"

namespace namemend {

enum class FileMark : std::uint8_t { None, ReadOnly, Hidden, System };

// Makes the file at relative (its directory must exist) with bytes and the
// mark, also where its name is a DOS device's. False when this host has no
// such mark (nothing is hidden or system on POSIX); throws
// std::runtime_error when the host refuses.
bool MakeMarkedFile(const ScratchDirectory& scratch,
                    const std::string& relative, const std::string& bytes,
                    FileMark mark);

// The file's bytes, also where its name is a DOS device's; empty when it
// cannot be read.
std::string ReadAnyFile(const ScratchDirectory& scratch,
                        const std::string& relative);

// Removes the file (its marks first), also where its name is a DOS
// device's; the scratch directory's own removal would not reach it there.
void RemoveAnyFile(const ScratchDirectory& scratch,
                   const std::string& relative);

struct NamemendRun {
  std::string output;  // everything written to standard output (a file)
  std::string errors;  // everything written to standard error
  int exitCode = -1;
};

// Runs the built namemend in directory with the arguments, standard
// output to a file (stream mode).
NamemendRun RunNamemend(const std::string& directory,
                        const std::vector<std::string>& arguments);

}  // namespace namemend

#endif  // NAMEMEND_HOST_HOST_TEST_SUPPORT_H_
