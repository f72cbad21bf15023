// The check that a fuzz target's property holds: when it does not, the
// property is printed and the process aborts, which libFuzzer reports as a
// finding and saves the input that caused it.
#ifndef NAMEMEND_FUZZ_FUZZ_CHECK_H_
#define NAMEMEND_FUZZ_FUZZ_CHECK_H_

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                  \
  do {                                                                         \
    if (!(condition)) {                                                        \
      std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, \
                   #condition);                                                \
      std::abort();                                                            \
    }                                                                          \
  } while (false)

#endif  // NAMEMEND_FUZZ_FUZZ_CHECK_H_
