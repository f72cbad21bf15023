/*
 * Puts FIFOs and sockets into a scratch directory through the POSIX calls, and turns a refusal
 * into a std::runtime_error that begins with the path or call concerned.
 */
#include "host/posix/posix_scratch_tree.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace namemend {
namespace {

void Refused(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

}  // namespace

void PosixScratchTree::Fifo(const std::string& relative) const {
  if (mkfifo(Path(relative).c_str(), 0644) != 0) Refused(relative);
}

void PosixScratchTree::Socket(const std::string& relative) const {
  const std::string path = Path(relative);
  sockaddr_un address{};
  // The copy below takes the terminating NUL too, so the path must be shorter than the field: with
  // a 108-byte sun_path, 107 bytes still fit.
  if (path.size() >= sizeof(address.sun_path)) {
    throw std::runtime_error(path + ": too long for a socket");
  }
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) Refused("socket");
  const int bound =
      bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
  close(fd);  // the socket's entry stays in the directory
  if (bound != 0) Refused(path);
}

}  // namespace namemend
