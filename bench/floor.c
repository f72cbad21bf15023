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
 *                       [--look-first] [--threads N [--inode-order]]
 *                       CONFIG DIRECTORY
 *
 * The options add the calls that a directory search with a full find data
 * block (a stat of every found entry), a checked open (an fstat of every
 * opened file), an open that looks before it opens (a bare reference
 * looked at, and only a regular file opened through it: namemend's open)
 * and a name field locked and read again before it is written (two fcntl
 * calls and a read for every match) make, to show what each costs.
 * --threads N reads the whole directory first, sorts the names and has N
 * threads (each with a descriptor table of its own, as namemend's workers
 * have) take chunks of 32 of them in order; with --inode-order the names
 * are taken in the order of their inode numbers instead (what a cold
 * cache may favour).
 */
#define _GNU_SOURCE

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "floor_names.h"

enum { kFieldSize = 36 };

struct Entry {
  char* match; /* NULL for an empty slot */
  size_t match_length;
  char replacement[kFieldSize];
};

static struct Entry* table;
static size_t table_mask;

static struct Entry* Slot(const char* name, size_t length) {
  size_t i = (size_t)Hash(name, length) & table_mask;
  while (table[i].match != NULL &&
         (table[i].match_length != length ||
          memcmp(table[i].match, name, length) != 0)) {
    i = (i + 1) & table_mask;
  }
  return &table[i];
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

/* What the options ask for. */
static int stat_entries;
static int fstat_opened;
static int lock_matches;
static int look_first;
static int inode_order;

/* The directory and its message file names (for the threads). */
static int directory_fd;
struct Named {
  char name[16];
  uint64_t inode;
};
static struct Named* names;
static size_t name_count;
static atomic_size_t next_name;
static atomic_ulong adjusted;

/* Opens name for reading and writing as namemend's open does when
 * look_first is set: a bare reference (O_PATH, the link itself) looked at,
 * and only a regular file opened, through the thread's own descriptors in
 * /proc; otherwise a plain open. -1 when it is no file to write. */
static int OpenMessage(const char* name, int descriptors) {
  if (!look_first) {
    int fd = openat(directory_fd, name, O_RDWR | O_NOFOLLOW);
    struct stat info;
    if (fd >= 0 && fstat_opened &&
        (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
      close(fd);
      return -1;
    }
    return fd;
  }
  int reference = openat(directory_fd, name, O_PATH | O_NOFOLLOW);
  if (reference < 0) return -1;
  struct stat info;
  if (fstat(reference, &info) != 0 || !S_ISREG(info.st_mode) ||
      (info.st_mode & S_IWUSR) == 0) {
    close(reference);
    return -1;
  }
  char number[16];
  int at = (int)sizeof number - 1;
  number[at] = '\0';
  unsigned value = (unsigned)reference;
  do {
    number[--at] = (char)('0' + value % 10);
    value /= 10;
  } while (value != 0);
  int fd = openat(descriptors, number + at, O_RDWR);
  close(reference);
  return fd;
}

static void RewriteMessage(const char* name, int descriptors) {
  struct stat info;
  if (stat_entries && fstatat(directory_fd, name, &info, 0) != 0) return;
  int fd = OpenMessage(name, descriptors);
  if (fd < 0) return;
  char field[kFieldSize];
  memset(field, ' ', kFieldSize);
  ssize_t got = pread(fd, field, kFieldSize, 0);
  (void)got; /* what a short file does not supply stays blank */
  const char* text = field;
  const char* text_end = field + kFieldSize;
  Trim(&text, &text_end);
  const char* nul = memchr(text, '\0', (size_t)(text_end - text));
  if (nul != NULL) text_end = nul;
  struct Entry* slot = Slot(text, (size_t)(text_end - text));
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
      return;
    }
    if (pwrite(fd, slot->replacement, kFieldSize, 0) == kFieldSize) {
      atomic_fetch_add(&adjusted, 1);
    }
    region.l_type = F_UNLCK;
    fcntl(fd, kLockCommand, &region);
  } else if (slot->match != NULL &&
             pwrite(fd, slot->replacement, kFieldSize, 0) == kFieldSize) {
    atomic_fetch_add(&adjusted, 1);
  }
  close(fd);
}

/* One thread's share: chunks of 32 names in sorted order, taken in turn. */
static void* Worker(void* unshared) {
#ifdef CLONE_FILES
  /* A descriptor table of the thread's own, as namemend's workers have. */
  if (unshared != NULL) unshare(CLONE_FILES);
#endif
  int descriptors = -1;
  if (look_first) {
    descriptors = open("/proc/thread-self/fd", O_PATH | O_DIRECTORY);
  }
  while (1) {
    size_t start = atomic_fetch_add(&next_name, 32);
    if (start >= name_count) break;
    size_t end = start + 32 < name_count ? start + 32 : name_count;
    for (size_t i = start; i < end; ++i)
      RewriteMessage(names[i].name, descriptors);
  }
  if (descriptors >= 0) close(descriptors);
  return NULL;
}

static int ByName(const void* a, const void* b) {
  return strcmp(((const struct Named*)a)->name, ((const struct Named*)b)->name);
}

static int ByInode(const void* a, const void* b) {
  const uint64_t first = ((const struct Named*)a)->inode;
  const uint64_t second = ((const struct Named*)b)->inode;
  return first < second ? -1 : first > second;
}

int main(int argc, char** argv) {
  int threads = 0; /* 0: one after another, as the directory is read */
  int first = 1;
  for (; first < argc && strncmp(argv[first], "--", 2) == 0; ++first) {
    if (strcmp(argv[first], "--stat-entries") == 0) {
      stat_entries = 1;
    } else if (strcmp(argv[first], "--fstat-opened") == 0) {
      fstat_opened = 1;
    } else if (strcmp(argv[first], "--lock-matches") == 0) {
      lock_matches = 1;
    } else if (strcmp(argv[first], "--look-first") == 0) {
      look_first = 1;
    } else if (strcmp(argv[first], "--inode-order") == 0) {
      inode_order = 1;
    } else if (strcmp(argv[first], "--threads") == 0 && first + 1 < argc) {
      threads = atoi(argv[++first]);
    } else {
      break;
    }
  }
  if (argc - first != 2) {
    fprintf(stderr,
            "usage: %s [--stat-entries] [--fstat-opened] [--lock-matches] "
            "[--look-first] [--threads N [--inode-order]] CONFIG "
            "DIRECTORY\n",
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
  directory_fd = dirfd(directory);
  struct dirent* entry;
  if (threads <= 0) {
    int descriptors = -1;
    if (look_first) {
      descriptors = open("/proc/thread-self/fd", O_PATH | O_DIRECTORY);
    }
    while ((entry = readdir(directory)) != NULL) {
      if (MessageNumber(entry->d_name) > 0) {
        RewriteMessage(entry->d_name, descriptors);
      }
    }
  } else {
    /* The whole directory first, in byte order, as namemend lists it. */
    size_t capacity = 1024;
    names = malloc(capacity * sizeof *names);
    while (names != NULL && (entry = readdir(directory)) != NULL) {
      if (MessageNumber(entry->d_name) <= 0) continue;
      if (name_count == capacity) {
        capacity *= 2;
        names = realloc(names, capacity * sizeof *names);
        if (names == NULL) break;
      }
      /* A message file's name is at most 12 bytes (MessageNumber). */
      memcpy(names[name_count].name, entry->d_name, strlen(entry->d_name) + 1);
      names[name_count++].inode = entry->d_ino;
    }
    if (names == NULL) return 1;
    qsort(names, name_count, sizeof *names, inode_order ? ByInode : ByName);
    pthread_t* others = calloc((size_t)threads, sizeof *others);
    for (int t = 1; t < threads; ++t) {
      pthread_create(&others[t], NULL, Worker, (void*)1);
    }
    Worker(NULL); /* this thread is one of them, with the process's table */
    for (int t = 1; t < threads; ++t) pthread_join(others[t], NULL);
  }
  closedir(directory);
  printf("%lu fields written\n", (unsigned long)atomic_load(&adjusted));
  return 0;
}
