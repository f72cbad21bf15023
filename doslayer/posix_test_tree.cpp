/*
 * Builds and removes a real directory tree through direct system calls. The constructor makes a
 * uniquely named directory and keeps its resolved path in root_, to which the other methods join
 * their relative paths. The methods that make entries use ASSERT macros, which return from that
 * method alone: the test is marked as failed but runs on.
 */
#include "doslayer/posix_test_tree.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace namemend {

PosixTestTree::PosixTestTree() {
  const char* tmp = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset. mkdtemp writes the chosen name over the X's, so pattern has
  // to be a string it can change.
  std::string pattern = std::string(tmp != nullptr && *tmp ? tmp : "/tmp") +
                        "/namemend-host-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
  }
  // The tree's own spelling, links resolved, so that tests can compare.
  root_ = std::filesystem::canonical(pattern).string();
}

PosixTestTree::~PosixTestTree() {
  // Taking errors here keeps a failing file system call from throwing out of the destructor.
  std::error_code ignored;
  // Read-only entries do not stop the removal: the tree's directories are
  // made writable again first.
  for (auto it = std::filesystem::recursive_directory_iterator(root_, ignored);
       !ignored && it != std::filesystem::recursive_directory_iterator();
       it.increment(ignored)) {
    // chmod follows links, so links are passed over to leave directories outside the tree as they
    // are.
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      chmod(it->path().c_str(), 0755);
    }
  }
  std::filesystem::remove_all(root_, ignored);
}

std::string PosixTestTree::Path(const std::string& relative) const {
  return root_ + "/" + relative;
}

void PosixTestTree::File(const std::string& relative, const std::string& bytes,
                         mode_t mode) const {
  const std::string path = Path(relative);
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0) << path << ": " << std::strerror(errno);
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()),
            static_cast<ssize_t>(bytes.size()));
  close(fd);
  // Set after the write, since the umask would take bits from a mode given to open.
  ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

void PosixTestTree::Directory(const std::string& relative) const {
  ASSERT_EQ(mkdir(Path(relative).c_str(), 0755), 0)
      << relative << ": " << std::strerror(errno);
}

void PosixTestTree::Link(const std::string& relative,
                         const std::string& target) const {
  ASSERT_EQ(symlink(target.c_str(), Path(relative).c_str()), 0)
      << relative << ": " << std::strerror(errno);
}

void PosixTestTree::Fifo(const std::string& relative) const {
  ASSERT_EQ(mkfifo(Path(relative).c_str(), 0644), 0)
      << relative << ": " << std::strerror(errno);
}

void PosixTestTree::Socket(const std::string& relative) const {
  const std::string path = Path(relative);
  sockaddr_un address{};
  // Strictly less, to leave room for the closing NUL that the copy below includes.
  ASSERT_LT(path.size(), sizeof(address.sun_path)) << path;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(
      bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0)
      << path << ": " << std::strerror(errno);
  close(fd);  // the socket's entry stays in the directory
}

void PosixTestTree::Touch(const std::string& relative, time_t when) const {
  // The access time is set to the same whole second as the modification time.
  const timespec times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, Path(relative).c_str(), times, 0), 0);
}

std::string PosixTestTree::Read(const std::string& relative) const {
  std::ifstream in(Path(relative), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in),
                     std::istreambuf_iterator<char>());
}

bool PosixTestTree::Exists(const std::string& relative) const {
  struct stat st {};
  // lstat does not follow links, so a link to nothing still exists.
  return lstat(Path(relative).c_str(), &st) == 0;
}

}  // namespace namemend
