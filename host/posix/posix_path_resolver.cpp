#include "host/posix/posix_path_resolver.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "doslayer/dos_names.h"
#include "doslayer/host.h"
#include "host/posix/posix_errors.h"

namespace namemend {

std::uint16_t HostPathOf(const DosPath& path, std::string& hostPath) {
  hostPath.clear();
  if (path.drive != 0 && AsciiUpper(path.drive) != 'C') {
    return dos_error::kPathNotFound;
  }
  if (path.drive != 0 || path.rooted) hostPath.push_back('/');
  for (const std::string_view component : path.components) {
    if (!hostPath.empty() && hostPath.back() != '/') hostPath.push_back('/');
    hostPath.append(component);
  }
  if (hostPath.empty()) hostPath.push_back('.');
  return 0;
}

std::uint16_t ExactHostPath(std::string_view dosName, std::string& hostPath) {
  return HostPathOf(ParseDosPath(dosName), hostPath);
}

namespace {

// Sets best to the name in dir that equals wanted without regard to ASCII
// case and is lowest in byte order; false when there is none. Closes dir.
bool LowestTwin(DIR* dir, std::string_view wanted, std::string& best) {
  bool found = false;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name(entry->d_name);
    if (!EqualsIgnoringAsciiCase(name, wanted)) continue;
    if (!found || name.compare(best) < 0) best.assign(name);
    found = true;
  }
  closedir(dir);
  return found;
}

// The name in directory equal to component without regard to ASCII case
// and lowest in byte order, copied over component's bytes. Returns 0 when
// one was found, 2 when none, 3 when directory is not one, else the DOS
// code of the host error.
std::uint16_t FindIgnoringCase(const char* directory, char* component,
                               std::size_t length) {
  DIR* dir = opendir(directory);
  if (dir == nullptr) {
    return errno == ENOENT || errno == ENOTDIR ? dos_error::kPathNotFound
                                               : DosErrorFromErrno(errno);
  }
  std::string best;
  if (!LowestTwin(dir, std::string_view(component, length), best)) {
    return dos_error::kFileNotFound;
  }
  std::memcpy(component, best.data(), length);
  return 0;
}

}  // namespace

std::uint16_t ResolveIgnoringCase(std::string& hostPath) {
  std::uint16_t result = 0;
  std::size_t i = 0;
  while (i < hostPath.size()) {
    if (hostPath[i] == '/') {
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < hostPath.size() && hostPath[i] != '/') ++i;
    const std::size_t length = i - start;
    const bool last = i == hostPath.size();
    const std::string_view component(hostPath.data() + start, length);
    if (component == "." || component == "..") continue;

    // The exact lookup sees the path up to and including this component.
    if (!last) hostPath[i] = '\0';
    struct stat st {};
    const int exact =
        fstatat(AT_FDCWD, hostPath.c_str(), &st, AT_SYMLINK_NOFOLLOW);
    const int exactError = errno;
    if (!last) hostPath[i] = '/';
    if (exact == 0) continue;
    if (exactError == ENOTDIR) return dos_error::kPathNotFound;
    if (exactError != ENOENT) return DosErrorFromErrno(exactError);

    // The search reads the directory that holds the component.
    std::uint16_t error;
    char* const found = hostPath.data() + start;
    if (start == 0) {
      error = FindIgnoringCase(".", found, length);
    } else if (start == 1) {
      error = FindIgnoringCase("/", found, length);
    } else {
      hostPath[start - 1] = '\0';
      error = FindIgnoringCase(hostPath.c_str(), found, length);
      hostPath[start - 1] = '/';
    }
    if (error == dos_error::kFileNotFound) {
      if (!last) return dos_error::kPathNotFound;
      result = dos_error::kFileNotFound;
    } else if (error != 0) {
      return error;
    }
  }
  return result;
}

DIR* OpenListing(int directory, std::uint16_t& error) {
  const int listing = fcntl(directory, F_DUPFD_CLOEXEC, 0);
  if (listing < 0) {
    error = DosErrorFromErrno(errno);
    return nullptr;
  }
  DIR* dir = fdopendir(listing);
  if (dir == nullptr) {
    error = DosErrorFromErrno(errno);
    close(listing);
    return nullptr;
  }
  rewinddir(dir);
  return dir;
}

std::uint16_t FindIgnoringCaseIn(int directory, std::string& name) {
  std::uint16_t error = 0;
  DIR* dir = OpenListing(directory, error);
  if (dir == nullptr) return error;
  std::string best;
  if (!LowestTwin(dir, name, best)) return dos_error::kFileNotFound;
  name = std::move(best);
  return 0;
}

}  // namespace namemend
