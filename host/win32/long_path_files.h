// Files for the Windows tests that only the long form of a name reaches (a
// name past 260 characters, a directory whose name ends in a blank or a
// dot), which std::filesystem and the C runtime would refuse or rewrite.
#ifndef NAMEMEND_HOST_WIN32_LONG_PATH_FILES_H_
#define NAMEMEND_HOST_WIN32_LONG_PATH_FILES_H_

#include <string>
#include <utility>

namespace namemend {

// Makes the directory that path (an absolute name in UTF-8, either
// separator) names, and those above it; fails the test when it cannot.
void MakeLongDirectories(const std::string& path);

// Makes the file at path (its directory must exist) holding bytes.
void WriteLongFile(const std::string& path, const std::string& bytes);

// The bytes of the file at path; empty when it cannot be read.
std::string ReadLongFile(const std::string& path);

// Removes the directory at path with everything in it, on leaving the
// scope: what std::filesystem cannot reach is gone before a scratch
// directory's own removal comes to it.
class LongTreeRemoval {
 public:
  explicit LongTreeRemoval(std::string path) : path_(std::move(path)) {}
  ~LongTreeRemoval();
  LongTreeRemoval(const LongTreeRemoval&) = delete;
  LongTreeRemoval& operator=(const LongTreeRemoval&) = delete;

 private:
  std::string path_;
};

}  // namespace namemend

#endif  // NAMEMEND_HOST_WIN32_LONG_PATH_FILES_H_
