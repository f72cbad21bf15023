/*
 * Runs a program or a callable in a forked child and hands its exit code, standard output and
 * standard error back to the test. The program runners build an argument vector and end in
 * RunForked, which sends the child's streams to temporary files and polls until it exits or times
 * out. One variant first hides /proc from the child. A separate helper repeats a test step until a
 * condition holds or time runs out.
 */
#include "tests/program_test_support.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace namemend::testing {
namespace fs = std::filesystem;

namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in),
                     std::istreambuf_iterator<char>());
}

}  // namespace

std::string ProgramPath() { return NAMEMEND_BINARY; }

ProgramResult RunProgram(const std::string& directory,
                         const std::vector<std::string>& arguments,
                         int timeoutSeconds) {
  return RunBinary(ProgramPath(), directory, arguments, timeoutSeconds);
}

// GCC announces sanitizers through predefined macros and Clang through __has_feature, so both are
// tested; the answer is fixed at compile time.
bool UnderSanitizer() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || \
    defined(NAMEMEND_THREAD_SANITIZER)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  return true;
#else
  return false;
#endif
#else
  return false;
#endif
}

// Changes the calling process's own mount namespace, so call it in a forked child. Mounts are made
// private before the empty tmpfs covers /proc; otherwise the new mount could propagate back to the
// parent namespace. It needs the privilege to unshare and mount, and returns false at the first
// step that fails.
bool HideProc() {
  return unshare(CLONE_NEWNS) == 0 &&
         mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         mount("none", "/proc", "tmpfs", 0, nullptr) == 0 &&
         access("/proc/self", F_OK) != 0;
}

namespace {

// The program's argument vector, kept in storage.
std::vector<char*> ArgumentsOf(std::vector<std::string>& storage) {
  std::vector<char*> argv;
  argv.reserve(storage.size() + 1);
  for (std::string& a : storage) argv.push_back(a.data());
  argv.push_back(nullptr);
  return argv;
}

}  // namespace

ProgramResult RunProgramWithoutProc(const std::string& directory,
                                    const std::vector<std::string>& arguments,
                                    int timeoutSeconds) {
  std::vector<std::string> argvStorage{ProgramPath()};
  argvStorage.insert(argvStorage.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv = ArgumentsOf(argvStorage);
  return RunForked(
      directory,
      [&] {
        if (UnderSanitizer() || !HideProc()) return kProcNotHidden;
        execv(argv[0], argv.data());
        // Reached only if execv fails, since success replaces the process image.
        return 127;
      },
      timeoutSeconds);
}

ProgramResult RunBinary(const std::string& binary, const std::string& directory,
                        const std::vector<std::string>& arguments,
                        int timeoutSeconds) {
  std::vector<std::string> argvStorage{binary};
  argvStorage.insert(argvStorage.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv = ArgumentsOf(argvStorage);
  return RunForked(
      directory,
      [&] {
        execv(argv[0], argv.data());
        return 127;
      },
      timeoutSeconds);
}

ProgramResult RunForked(const std::string& directory,
                        const std::function<int()>& body, int timeoutSeconds) {
  char outName[] = "/tmp/namemend-out-XXXXXX";
  char errName[] = "/tmp/namemend-err-XXXXXX";
  const int outFd = mkstemp(outName);
  const int errFd = mkstemp(errName);
  if (outFd < 0 || errFd < 0) throw std::runtime_error("mkstemp failed");

  const pid_t pid = fork();
  if (pid == 0) {
    const int inFd = open("/dev/null", O_RDONLY);
    dup2(inFd, 0);
    dup2(outFd, 1);
    dup2(errFd, 2);
    // 126 marks a failed chdir, distinct from the 127 the callers' bodies return when execv fails.
    if (chdir(directory.c_str()) != 0) _exit(126);
    // _exit skips the exit handlers and stdio buffers inherited from the parent, so a body that
    // prints through stdio must flush first.
    _exit(body());
  }
  ProgramResult result;
  int status = 0;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  while (true) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      // This blocking wait reaps the killed child, leaving no zombie.
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // A child ended by a signal, including the timeout's SIGKILL, leaves exitCode at its initial
  // value.
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  close(outFd);
  close(errFd);
  result.output = Slurp(outName);
  result.errors = Slurp(errName);
  unlink(outName);
  unlink(errName);
  return result;
}

// The time bound wins over least and is checked only between calls, so a long run can overshoot
// it. With least 3 and enough already true, run gets 0, 1 and 2 and the result is 3; if run(1)
// returns false, the result is 2, as the failing call counts.
int RepeatUntilEnough(int least, const std::function<bool()>& enough,
                      const std::function<bool(int)>& run,
                      std::chrono::seconds bound) {
  const auto end = std::chrono::steady_clock::now() + bound;
  int calls = 0;
  while ((calls < least || !enough()) &&
         std::chrono::steady_clock::now() < end) {
    if (!run(calls++)) break;
  }
  return calls;
}

}  // namespace namemend::testing
