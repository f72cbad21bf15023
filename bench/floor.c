/* The floor of the benchmark: the least work that rewrites the name fields of
 * a message area as namemend does, against which namemend is measured.
 *
 * It reads the name map (one "Replacement=Match" entry to a line, CR LF or LF
 * line ends, blanks trimmed at both ends of each name) into a hash table,
 * reads the directory once, and for every NNN.MSG whose number is above 0
 * opens the file for reading and writing, reads the 36-byte name field,
 * looks the compared name up (blanks stripped at both ends, then cut at the
 * first NUL) and on a match writes the replacement, filled with NUL bytes to
 * 36 bytes, over the field. When several entries share a match name the
 * last one wins, which leaves on disk what writing each of them in turn
 * leaves. It prints the number of fields written.
 *
 * Usage: namemend_floor [--stat-entries] [--fstat-opened] [--lock-matches]
 *                       CONFIG DIRECTORY
 *
 * The options add the calls that a directory search with a full find data
 * block (a stat of every found entry), a checked open (an fstat of every
 * opened file) and a name field locked and read again before it is written
 * (two fcntl calls and a read for every match) make, to show what each
 * costs.
 */
#define _POSIX_C_SOURCE 200809L

#include <dirent.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

enum { kFieldSize = 36 };

struct Entry {
  char* match; /* NULL for an empty slot */
  size_t match_length;
  char replacement[kFieldSize];
};

static struct Entry* table;
static size_t table_mask;

static uint64_t Hash(const char* bytes, size_t length) {
  uint64_t hash = 14695981039346656037ull;
  for (size_t i = 0; i < length; ++i) {
    hash ^= (unsigned char)bytes[i];
    hash *= 1099511628211ull;
  }
  return hash;
}

static struct Entry* Slot(const char* name, size_t length) {
  size_t i = (size_t)Hash(name, length) & table_mask;
  while (table[i].match != NULL &&
         (table[i].match_length != length ||
          memcmp(table[i].match, name, length) != 0)) {
    i = (i + 1) & table_mask;
  }
  return &table[i];
}

static void Trim(const char** begin, const char** end) {
  while (*begin < *end && **begin == ' ') ++*begin;
  while (*end > *begin && (*end)[-1] == ' ') --*end;
}

static char* ReadWholeFile(const char* path, size_t* size) {
  int fd = open(path, O_RDONLY);
  if (fd < 0) return NULL;
  struct stat info;
  if (fstat(fd, &info) != 0) {
    close(fd);
    return NULL;
  }
  char* data = malloc((size_t)info.st_size + 1);
  size_t got = 0;
  while (data != NULL && got < (size_t)info.st_size) {
    ssize_t n = read(fd, data + got, (size_t)info.st_size - got);
    if (n <= 0) break;
    got += (size_t)n;
  }
  close(fd);
  *size = got;
  return data;
}

static int LoadMap(const char* path) {
  size_t size = 0;
  char* data = ReadWholeFile(path, &size);
  if (data == NULL) return -1;
  size_t lines = 0;
  for (size_t i = 0; i < size; ++i) lines += data[i] == '\n';
  size_t capacity = 16;
  while (capacity < 2 * (lines + 1)) capacity *= 2;
  table = calloc(capacity, sizeof *table);
  if (table == NULL) return -1;
  table_mask = capacity - 1;

  const char* line = data;
  const char* end = data + size;
  while (line < end) {
    const char* line_end = memchr(line, '\n', (size_t)(end - line));
    if (line_end == NULL) line_end = end;
    const char* text_end = line_end;
    if (text_end > line && text_end[-1] == '\r') --text_end;
    const char* equals = memchr(line, '=', (size_t)(text_end - line));
    if (equals != NULL) {
      const char* left = line;
      const char* left_end = equals;
      const char* right = equals + 1;
      const char* right_end = text_end;
      Trim(&left, &left_end);
      Trim(&right, &right_end);
      size_t length = (size_t)(right_end - right);
      struct Entry* slot = Slot(right, length);
      slot->match = (char*)right;
      slot->match_length = length;
      size_t left_length = (size_t)(left_end - left);
      if (left_length > kFieldSize) left_length = kFieldSize;
      memset(slot->replacement, 0, kFieldSize);
      memcpy(slot->replacement, left, left_length);
    }
    line = line_end + 1;
  }
  return 0; /* data stays: the table points into it */
}

/* Record locks of the open file where the system has them. */
#ifdef F_OFD_SETLK
static const int kLockCommand = F_OFD_SETLK;
#else
static const int kLockCommand = F_SETLK;
#endif

/* The number of a message file name: NNN.MSG with NNN decimal digits and a
 * value from 1 to 32767; 0 for every other name. */
static long MessageNumber(const char* name) {
  size_t length = strlen(name);
  if (length < 5 || length > 12 || strcmp(name + length - 4, ".MSG") != 0) {
    return 0;
  }
  long number = 0;
  for (size_t i = 0; i < length - 4; ++i) {
    if (name[i] < '0' || name[i] > '9') return 0;
    number = number * 10 + (name[i] - '0');
  }
  return number <= 32767 ? number : 0;
}

int main(int argc, char** argv) {
  int stat_entries = 0;
  int fstat_opened = 0;
  int lock_matches = 0;
  int first = 1;
  for (; first < argc && strncmp(argv[first], "--", 2) == 0; ++first) {
    if (strcmp(argv[first], "--stat-entries") == 0) {
      stat_entries = 1;
    } else if (strcmp(argv[first], "--fstat-opened") == 0) {
      fstat_opened = 1;
    } else if (strcmp(argv[first], "--lock-matches") == 0) {
      lock_matches = 1;
    } else {
      break;
    }
  }
  if (argc - first != 2) {
    fprintf(stderr,
            "usage: %s [--stat-entries] [--fstat-opened] [--lock-matches] "
            "CONFIG DIRECTORY\n",
            argv[0]);
    return 2;
  }
  const char* config = argv[first];
  const char* area = argv[first + 1];
  if (LoadMap(config) != 0) {
    perror(config);
    return 1;
  }
  DIR* directory = opendir(area);
  if (directory == NULL) {
    perror(area);
    return 1;
  }
  int directory_fd = dirfd(directory);
  unsigned long adjusted = 0;
  struct dirent* entry;
  while ((entry = readdir(directory)) != NULL) {
    struct stat info;
    if (stat_entries && fstatat(directory_fd, entry->d_name, &info, 0) != 0) {
      continue;
    }
    if (MessageNumber(entry->d_name) <= 0) continue;
    int fd = openat(directory_fd, entry->d_name, O_RDWR | O_NOFOLLOW);
    if (fd < 0) continue;
    if (fstat_opened && (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
      close(fd);
      continue;
    }
    char field[kFieldSize];
    memset(field, ' ', kFieldSize);
    ssize_t got = read(fd, field, kFieldSize);
    (void)got; /* what a short file does not supply stays blank */
    const char* name = field;
    const char* name_end = field + kFieldSize;
    Trim(&name, &name_end);
    const char* nul = memchr(name, '\0', (size_t)(name_end - name));
    if (nul != NULL) name_end = nul;
    struct Entry* slot = Slot(name, (size_t)(name_end - name));
    if (slot->match != NULL && lock_matches) {
      /* The field locked and read again before it is written, as namemend
       * does: two fcntl calls and a read more for each match. */
      struct flock region;
      memset(&region, 0, sizeof region);
      region.l_type = F_WRLCK;
      region.l_whence = SEEK_SET;
      region.l_len = kFieldSize;
      char again[kFieldSize];
      if (fcntl(fd, kLockCommand, &region) != 0 ||
          pread(fd, again, kFieldSize, 0) < 0) {
        close(fd);
        continue;
      }
      if (pwrite(fd, slot->replacement, kFieldSize, 0) == kFieldSize) {
        ++adjusted;
      }
      region.l_type = F_UNLCK;
      fcntl(fd, kLockCommand, &region);
    } else if (slot->match != NULL &&
               pwrite(fd, slot->replacement, kFieldSize, 0) == kFieldSize) {
      ++adjusted;
    }
    close(fd);
  }
  closedir(directory);
  printf("%lu fields written\n", adjusted);
  return 0;
}
