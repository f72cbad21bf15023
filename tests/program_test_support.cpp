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
                         int timeout_seconds) {
  return RunBinary(ProgramPath(), directory, arguments, timeout_seconds);
}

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
                                    int timeout_seconds) {
  std::vector<std::string> argv_storage{ProgramPath()};
  argv_storage.insert(argv_storage.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv = ArgumentsOf(argv_storage);
  return RunForked(
      directory,
      [&] {
        if (UnderSanitizer() || !HideProc()) return kProcNotHidden;
        execv(argv[0], argv.data());
        return 127;
      },
      timeout_seconds);
}

ProgramResult RunBinary(const std::string& binary, const std::string& directory,
                        const std::vector<std::string>& arguments,
                        int timeout_seconds) {
  std::vector<std::string> argv_storage{binary};
  argv_storage.insert(argv_storage.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv = ArgumentsOf(argv_storage);
  return RunForked(
      directory,
      [&] {
        execv(argv[0], argv.data());
        return 127;
      },
      timeout_seconds);
}

ProgramResult RunForked(const std::string& directory,
                        const std::function<int()>& body, int timeout_seconds) {
  char out_name[] = "/tmp/namemend-out-XXXXXX";
  char err_name[] = "/tmp/namemend-err-XXXXXX";
  const int out_fd = mkstemp(out_name);
  const int err_fd = mkstemp(err_name);
  if (out_fd < 0 || err_fd < 0) throw std::runtime_error("mkstemp failed");

  const pid_t pid = fork();
  if (pid == 0) {
    const int in_fd = open("/dev/null", O_RDONLY);
    dup2(in_fd, 0);
    dup2(out_fd, 1);
    dup2(err_fd, 2);
    if (chdir(directory.c_str()) != 0) _exit(126);
    _exit(body());
  }
  ProgramResult result;
  int status = 0;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  while (true) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  close(out_fd);
  close(err_fd);
  result.output = Slurp(out_name);
  result.errors = Slurp(err_name);
  unlink(out_name);
  unlink(err_name);
  return result;
}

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
