/* Both entry points share one walk, and a flag adds the status calls, so their difference in time
   is the cost of those calls. Entries that cannot be examined or opened are skipped and left out
   of the count. */
#define _POSIX_C_SOURCE 200809L

#include "host_search_floor.h"

#include <dirent.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

enum { kPathSize = 4096 };

static long Walk(const char* directory, int with_status) {
  char path[kPathSize];
  const size_t length = strlen(directory);
  /* Leaves room for the slash and the closing NUL: 4093 passes, 4094 does not. */
  if (length + 2 >= kPathSize) return -1;
  memcpy(path, directory, length);
  path[length] = '/';
  DIR* dir = opendir(directory);
  if (dir == NULL) return -1;
  long opened = 0;
  const struct dirent* entry;
  while ((entry = readdir(dir)) != NULL) {
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && !name[2]))) {
      continue;
    }
    const size_t name_length = strlen(name);
    if (length + 1 + name_length >= kPathSize) continue;
    memcpy(path + length + 1, name, name_length + 1);
    struct stat st;
    if (with_status && fstatat(dirfd(dir), name, &st, 0) != 0) continue;
    /* Opening a directory for writing fails, so subdirectories drop out even without the status
       calls. */
    const int fd = open(path, O_RDWR | O_CLOEXEC);
    if (fd < 0) continue;
    if (!with_status || (fstat(fd, &st) == 0 && S_ISREG(st.st_mode))) {
      ++opened;
    }
    close(fd);
  }
  closedir(dir);
  return opened;
}

long FloorOpenEach(const char* directory) { return Walk(directory, 0); }

long FloorOpenEachWithStatus(const char* directory) {
  return Walk(directory, 1);
}
