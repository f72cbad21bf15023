/* Runs a command and reports what it cost: wall time, user and system CPU
 * time (seconds) and peak resident memory (KiB), for the benchmark script.
 *
 * Usage: namemend_runstat REPORT_FILE COMMAND [ARGUMENT...]
 * Appends one line "wall user system maxrss_kib exit_code" to REPORT_FILE
 * and exits with the command's exit code (127 when it cannot be started).
 */
#define _DEFAULT_SOURCE

#include <stdio.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double Seconds(struct timeval value) {
  return (double)value.tv_sec + (double)value.tv_usec / 1e6;
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: %s REPORT_FILE COMMAND [ARGUMENT...]\n", argv[0]);
    return 2;
  }
  FILE* report = fopen(argv[1], "a");
  if (report == NULL) {
    perror(argv[1]);
    return 2;
  }
  struct timespec start, end;
  clock_gettime(CLOCK_MONOTONIC, &start);
  pid_t child = fork();
  if (child < 0) {
    perror("fork");
    return 2;
  }
  if (child == 0) {
    fclose(report);
    execvp(argv[2], argv + 2);
    perror(argv[2]);
    _exit(127);
  }
  int status = 0;
  struct rusage usage;
  if (wait4(child, &status, 0, &usage) < 0) {
    perror("wait4");
    return 2;
  }
  clock_gettime(CLOCK_MONOTONIC, &end);
  double wall = (double)(end.tv_sec - start.tv_sec) +
                (double)(end.tv_nsec - start.tv_nsec) / 1e9;
  int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  fprintf(report, "%.6f %.6f %.6f %ld %d\n", wall, Seconds(usage.ru_utime),
          Seconds(usage.ru_stime), usage.ru_maxrss, code);
  fclose(report);
  return code;
}
