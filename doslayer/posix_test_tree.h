// A scratch directory on the host file system for the tests of the POSIX
// host: made empty under the system's temporary directory, removed with
// everything in it at the end.
#ifndef NAMEMEND_DOSLAYER_POSIX_TEST_TREE_H_
#define NAMEMEND_DOSLAYER_POSIX_TEST_TREE_H_

#include <sys/types.h>

#include <string>

namespace namemend {

class PosixTestTree {
 public:
  PosixTestTree();
  PosixTestTree(const PosixTestTree&) = delete;
  PosixTestTree& operator=(const PosixTestTree&) = delete;
  ~PosixTestTree();

  // The tree's absolute path, without a trailing "/".
  const std::string& root() const { return root_; }
  // The absolute path of relative, a path inside the tree.
  std::string Path(const std::string& relative) const;

  // Each makes the entry at the relative path (its directory must exist)
  // and fails the test when the host refuses.
  void File(const std::string& relative, const std::string& bytes = "",
            mode_t mode = 0644) const;
  void Directory(const std::string& relative) const;
  void Link(const std::string& relative, const std::string& target) const;
  void Fifo(const std::string& relative) const;
  void Socket(const std::string& relative) const;
  // Sets the modification time.
  void Touch(const std::string& relative, time_t when) const;

  // The file's bytes; empty when it cannot be read.
  std::string Read(const std::string& relative) const;
  bool Exists(const std::string& relative) const;

 private:
  std::string root_;
};

}  // namespace namemend

#endif  // NAMEMEND_DOSLAYER_POSIX_TEST_TREE_H_
