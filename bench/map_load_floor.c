/* The floor of the map load: the least work that reads NAMEMEND.CFG into a
 * name map as namemend does, against which namemend's load is measured.
 *
 * It reads the whole file with one read and divides it by the rules of
 * namemend's configuration reader: a byte order mark that opens the file is
 * skipped, a Ctrl-Z byte ends it, entry texts end at a comma or a CR (with
 * the LF after it), an LF run (and a CR right after it) is dropped, NUL
 * bytes are dropped, a text in double quotes holds commas and line ends, a
 * text of more than 32,767 bytes or blanks before the end end the load in
 * trouble, and a text without "=" rejects the file. Each name is trimmed of
 * blanks. The collected bytes are moved down within the file's own buffer,
 * so that the entries point into it and nothing is copied. The entries stay
 * in file order; an open-addressing table on the match names (FNV-1a) keeps
 * for each name its first and last entry, and the entries of one name are
 * chained in file order, duplicates kept.
 *
 * Usage: namemend_map_floor [--rounds N] [--dump] [--same-calls] CONFIG
 *   prints the outcome ("loaded", "rejected" or "trouble") and the number
 *   of entries; --dump first prints every entry, its replacement and match
 *   name with bytes outside 21h-7Eh and the backslash as \xNN, separated by
 *   a tab; --rounds N loads the file N times more and prints the best and
 *   the median time of one load in milliseconds. --same-calls makes the
 *   system calls namemend's load makes: the open looks at the file through
 *   a bare reference first and opens it through that reference (O_PATH,
 *   fstat, open of /proc/self/fd/N, close), and the file is read 512 bytes
 *   at a time (pread) up to the read that finds its end.
 */
#define _GNU_SOURCE /* O_PATH */

#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "floor_names.h"

enum { kMaxEntryText = 32767 };
enum Outcome { kLoaded, kRejected, kTrouble, kUnreadable };

struct Entry {
  const char* replacement;
  const char* match;
  uint32_t replacement_length;
  uint32_t match_length;
  uint32_t next; /* the next entry of the same match name, + 1; 0 for none */
};

struct Slot {
  uint32_t hash;
  uint32_t first; /* entry + 1; 0 for an empty slot */
  uint32_t last;
};

struct Map {
  char* data;
  struct Entry* entries;
  size_t count;
  size_t capacity;
  struct Slot* slots;
  size_t slot_count;
  size_t names;
};

static int Grow(struct Map* map) {
  size_t count = map->slot_count ? map->slot_count * 2 : 16;
  struct Slot* slots = calloc(count, sizeof *slots);
  if (slots == NULL) return -1;
  for (size_t i = 0; i < map->slot_count; ++i) {
    if (map->slots[i].first == 0) continue;
    size_t at = map->slots[i].hash & (count - 1);
    while (slots[at].first != 0) at = (at + 1) & (count - 1);
    slots[at] = map->slots[i];
  }
  free(map->slots);
  map->slots = slots;
  map->slot_count = count;
  return 0;
}

static int Insert(struct Map* map, const char* replacement,
                  size_t replacement_length, const char* match,
                  size_t match_length) {
  if (map->count == map->capacity) {
    size_t capacity = map->capacity ? map->capacity * 2 : 16;
    struct Entry* entries = realloc(map->entries, capacity * sizeof *entries);
    if (entries == NULL) return -1;
    map->entries = entries;
    map->capacity = capacity;
  }
  if ((map->names + 1) * 2 > map->slot_count && Grow(map) != 0) return -1;
  uint32_t position = (uint32_t)map->count;
  struct Entry* entry = &map->entries[map->count++];
  entry->replacement = replacement;
  entry->replacement_length = (uint32_t)replacement_length;
  entry->match = match;
  entry->match_length = (uint32_t)match_length;
  entry->next = 0;

  uint32_t hash = (uint32_t)Hash(match, match_length);
  size_t mask = map->slot_count - 1;
  size_t at = hash & mask;
  for (;; at = (at + 1) & mask) {
    struct Slot* slot = &map->slots[at];
    if (slot->first == 0) {
      slot->hash = hash;
      slot->first = slot->last = position + 1;
      ++map->names;
      return 0;
    }
    const struct Entry* first = &map->entries[slot->first - 1];
    if (slot->hash == hash && first->match_length == match_length &&
        memcmp(first->match, match, match_length) == 0) {
      map->entries[slot->last - 1].next = position + 1;
      slot->last = position + 1;
      return 0;
    }
  }
}

/* Reads the entry text at *at (before end), moving its collected bytes
 * down in place; 0 and the value, or -1 for the trouble ending. */
static int ReadEntryText(char* data, size_t end, size_t* at, const char** value,
                         size_t* length) {
  size_t p = *at;
  while (p < end && data[p] == ' ') ++p;
  if (p == end) return -1;
  size_t start;
  size_t w;
  if (data[p] == '"') {
    start = w = ++p;
    for (; p < end && data[p] != '"'; ++p) {
      if (data[p] != '\0') data[w++] = data[p];
    }
    if (p < end) ++p; /* the closing quote */
    while (p < end && data[p] == ' ') ++p;
    if (p < end && data[p] == ',') {
      ++p;
    } else if (p < end && data[p] == '\r') {
      ++p;
      if (p < end && data[p] == '\n') ++p;
    }
    if (w - start > kMaxEntryText) return -1;
    *value = data + start;
    *length = w - start;
    *at = p;
    return 0;
  }
  start = w = p;
  while (p < end) {
    char c = data[p++];
    if (c == ',') break;
    if (c == '\r') {
      if (p < end && data[p] == '\n') ++p;
      break;
    }
    if (c == '\n') {
      while (p < end && data[p] == '\n') ++p;
      if (p < end && data[p] == '\r') ++p;
      continue;
    }
    if (c != '\0') data[w++] = c;
  }
  if (w - start > kMaxEntryText) return -1;
  size_t b = start;
  while (b < w && (data[b] == ' ' || data[b] == '\t')) ++b;
  size_t e = w;
  if (b < w && data[b] == '"') {
    ++b;
    const char* quote = memchr(data + b, '"', w - b);
    if (quote != NULL) e = (size_t)(quote - data);
  } else {
    while (e > b && data[e - 1] == ' ') --e;
  }
  *value = data + b;
  *length = e - b;
  *at = p;
  return 0;
}

static void Release(struct Map* map) {
  free(map->data);
  free(map->entries);
  free(map->slots);
  memset(map, 0, sizeof *map);
}

static int same_calls;

/* Opens path for reading as namemend's host does under --same-calls. */
static int OpenChecked(const char* path, struct stat* info) {
  if (!same_calls) {
    int fd = open(path, O_RDONLY);
    if (fd >= 0 && fstat(fd, info) != 0) {
      close(fd);
      return -1;
    }
    return fd;
  }
  int reference = open(path, O_PATH | O_CLOEXEC);
  if (reference < 0) return -1;
  char through[40];
  snprintf(through, sizeof through, "/proc/self/fd/%d", reference);
  int fd = -1;
  if (fstat(reference, info) == 0 && S_ISREG(info->st_mode)) {
    fd = open(through, O_RDONLY | O_NOCTTY | O_CLOEXEC);
  }
  close(reference);
  return fd;
}

static enum Outcome Load(const char* path, struct Map* map) {
  memset(map, 0, sizeof *map);
  struct stat info;
  int fd = OpenChecked(path, &info);
  if (fd < 0) return kUnreadable;
  size_t size = (size_t)info.st_size;
  map->data = malloc(size + 512);
  size_t got = 0;
  while (map->data != NULL) {
    /* The whole file at once, or 512 bytes at a time to the read of 0. */
    size_t want = same_calls ? 512 : size - got;
    if (!same_calls && want == 0) break;
    ssize_t n = same_calls ? pread(fd, map->data + got, want, (off_t)got)
                           : read(fd, map->data + got, want);
    if (n <= 0) break;
    got += (size_t)n;
    if (same_calls && got > size) break; /* grown meanwhile */
  }
  close(fd);
  if (map->data == NULL || got != size) return kUnreadable;

  char* data = map->data;
  size_t at = size >= 3 && memcmp(data, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
  const char* ctrl_z = memchr(data + at, 0x1A, size - at);
  size_t end = ctrl_z != NULL ? (size_t)(ctrl_z - data) : size;
  while (at < end) {
    const char* text;
    size_t length;
    if (ReadEntryText(data, end, &at, &text, &length) != 0) return kTrouble;
    const char* equals = memchr(text, '=', length);
    if (equals == NULL) return kRejected;
    const char* left = text;
    const char* left_end = equals;
    const char* right = equals + 1;
    const char* right_end = text + length;
    Trim(&left, &left_end);
    Trim(&right, &right_end);
    if (Insert(map, left, (size_t)(left_end - left), right,
               (size_t)(right_end - right)) != 0) {
      return kTrouble;
    }
  }
  return kLoaded;
}

static void PrintName(const char* name, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    unsigned char c = (unsigned char)name[i];
    if (c <= 0x20 || c >= 0x7F || c == '\\') {
      printf("\\x%02X", c);
    } else {
      putchar(c);
    }
  }
}

static double Milliseconds(struct timespec from, struct timespec to) {
  return (double)(to.tv_sec - from.tv_sec) * 1e3 +
         (double)(to.tv_nsec - from.tv_nsec) / 1e6;
}

static int Compare(const void* a, const void* b) {
  double x = *(const double*)a;
  double y = *(const double*)b;
  return (x > y) - (x < y);
}

int main(int argc, char** argv) {
  int rounds = 0;
  int dump = 0;
  int first = 1;
  for (; first < argc && strncmp(argv[first], "--", 2) == 0; ++first) {
    if (strcmp(argv[first], "--dump") == 0) {
      dump = 1;
    } else if (strcmp(argv[first], "--same-calls") == 0) {
      same_calls = 1;
    } else if (strcmp(argv[first], "--rounds") == 0 && first + 1 < argc) {
      rounds = atoi(argv[++first]);
    } else {
      break;
    }
  }
  if (argc - first != 1 || rounds < 0) {
    fprintf(stderr, "usage: %s [--rounds N] [--dump] [--same-calls] CONFIG\n",
            argv[0]);
    return 2;
  }
  const char* config = argv[first];
  static const char* const kOutcomes[] = {"loaded", "rejected", "trouble"};

  struct Map map;
  enum Outcome outcome = Load(config, &map);
  if (outcome == kUnreadable) {
    perror(config);
    return 1;
  }
  if (dump) {
    for (size_t i = 0; i < map.count; ++i) {
      const struct Entry* entry = &map.entries[i];
      PrintName(entry->replacement, entry->replacement_length);
      putchar('\t');
      PrintName(entry->match, entry->match_length);
      putchar('\n');
    }
  }
  printf("%s %zu\n", kOutcomes[outcome], map.count);
  Release(&map);

  if (rounds > 0) {
    double* ms = malloc((size_t)rounds * sizeof *ms);
    if (ms == NULL) return 1;
    for (int r = 0; r < rounds; ++r) {
      struct timespec start;
      struct timespec stop;
      clock_gettime(CLOCK_MONOTONIC, &start);
      Load(config, &map);
      clock_gettime(CLOCK_MONOTONIC, &stop);
      Release(&map);
      ms[r] = Milliseconds(start, stop);
    }
    qsort(ms, (size_t)rounds, sizeof *ms, Compare);
    printf("load ms: best %.4f median %.4f\n", ms[0], ms[rounds / 2]);
    free(ms);
  }
  return 0;
}
