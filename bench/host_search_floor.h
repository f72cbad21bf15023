/* The floor of the host search benchmark: plain C loops that make the system
 * calls a search of a directory and an open and close of every file in it
 * need, with nothing around them. */
#ifndef NAMEMEND_BENCH_HOST_SEARCH_FLOOR_H_
#define NAMEMEND_BENCH_HOST_SEARCH_FLOOR_H_

#ifdef __cplusplus
extern "C" {
#endif

/* opendir, readdir, and for every entry but "." and ".." open for reading
 * and writing and close. Returns the files opened, or -1 when the directory
 * does not open. */
long FloorOpenEach(const char* directory);

/* The same, with the status calls the host makes besides: fstatat of every
 * entry (the find data block's size, time and attribute) and fstat of every
 * opened file (only regular files open). */
long FloorOpenEachWithStatus(const char* directory);

#ifdef __cplusplus
}
#endif

#endif /* NAMEMEND_BENCH_HOST_SEARCH_FLOOR_H_ */
