/* What the plain C floors share of the name map: the hash of a name and
 * the trim of the blanks at its ends. */
#ifndef NAMEMEND_BENCH_FLOOR_NAMES_H_
#define NAMEMEND_BENCH_FLOOR_NAMES_H_

#include <stddef.h>
#include <stdint.h>

/* FNV-1a over the bytes of a name. */
static inline uint64_t Hash(const char* bytes, size_t length) {
  uint64_t hash = 14695981039346656037ull;
  for (size_t i = 0; i < length; ++i) {
    hash ^= (unsigned char)bytes[i];
    hash *= 1099511628211ull;
  }
  return hash;
}

/* Moves *begin and *end past the blanks (20h) at the ends of a name. */
static inline void Trim(const char** begin, const char** end) {
  while (*begin < *end && **begin == ' ') ++*begin;
  while (*end > *begin && (*end)[-1] == ' ') --*end;
}

#endif /* NAMEMEND_BENCH_FLOOR_NAMES_H_ */
