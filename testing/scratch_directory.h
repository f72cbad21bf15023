// A scratch directory on the real file system for tests: made empty under
// the system's temporary directory, removed with everything in it (read-only
// entries included) when the object goes. Names are UTF-8 on every host. It
// needs no test framework.
#ifndef NAMEMEND_TESTING_SCRATCH_DIRECTORY_H_
#define NAMEMEND_TESTING_SCRATCH_DIRECTORY_H_

#include <ctime>
#include <string>

namespace namemend {

class ScratchDirectory {
 public:
  ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  virtual ~ScratchDirectory();

  // The directory's absolute path as the host spells it (links resolved),
  // without a trailing separator.
  const std::string& root() const { return root_; }
  // The absolute path of relative, a path inside the directory.
  std::string Path(const std::string& relative) const;
  std::string operator/(const std::string& relative) const {
    return Path(relative);
  }

  // Each makes the entry at the relative path, with the directories above
  // it, and throws std::runtime_error when the host refuses. mode holds the
  // permission bits (0444: read-only).
  void File(const std::string& relative, const std::string& bytes = "",
            int mode = 0644) const;
  void Directory(const std::string& relative) const;
  // A symbolic link at relative that points to target, as written.
  void Link(const std::string& relative, const std::string& target) const;
  // Sets the modification time.
  void Touch(const std::string& relative, std::time_t when) const;

  // The file's bytes; empty when it cannot be read.
  std::string Read(const std::string& relative) const;
  // True when an entry of any kind (a dangling link included) is there.
  bool Exists(const std::string& relative) const;
  // True when the file system tells names apart by letter case alone
  // (twins such as "a" and "A" can then exist side by side).
  bool TellsLetterCaseApart() const;

 private:
  std::string root_;
};

}  // namespace namemend

#endif  // NAMEMEND_TESTING_SCRATCH_DIRECTORY_H_
