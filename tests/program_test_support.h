// Running the built program on a real temporary directory: the test makes a
// directory, puts files in it, runs namemend there with arguments and reads
// back what it printed and what the files hold.
#ifndef NAMEMEND_TESTS_PROGRAM_TEST_SUPPORT_H_
#define NAMEMEND_TESTS_PROGRAM_TEST_SUPPORT_H_

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace namemend::testing {

struct ProgramResult {
  std::string output;  // everything written to standard output
  std::string errors;  // everything written to standard error
  int exitCode = -1;   // -1 when the program did not exit normally
};

// Runs the built namemend in directory with the arguments; standard output
// and standard error go to files (not a terminal), standard input is
// /dev/null. Kills it after timeoutSeconds.
ProgramResult RunProgram(const std::string& directory,
                         const std::vector<std::string>& arguments,
                         int timeoutSeconds = 60);

// The path of the built program.
std::string ProgramPath();

// Runs the program at binary as RunProgram runs namemend.
ProgramResult RunBinary(const std::string& binary, const std::string& directory,
                        const std::vector<std::string>& arguments,
                        int timeoutSeconds = 60);

// Runs body in a child process set up as RunProgram sets up namemend (in
// directory, the standard streams to files and /dev/null); its result is
// the exit code.
ProgramResult RunForked(const std::string& directory,
                        const std::function<int()>& body,
                        int timeoutSeconds = 60);

// True in a build with a sanitizer, whose runtime reserves far more address
// space than a limit on it leaves, and reads /proc as a program starts.
bool UnderSanitizer();

// The exit code of a child that may not hide /proc (HideProc).
inline constexpr int kProcNotHidden = 77;

// Gives the calling process (a child made for a test) a mount namespace
// of its own with an empty file system over /proc, so that nothing it
// runs finds /proc. False where it may not.
bool HideProc();

// RunProgram without /proc; exit code kProcNotHidden where it cannot be
// hidden, or the program cannot start without it (UnderSanitizer).
ProgramResult RunProgramWithoutProc(const std::string& directory,
                                    const std::vector<std::string>& arguments,
                                    int timeoutSeconds = 60);

// Calls run (given the number of calls before it) again and again until
// it has been called at least least times and enough() holds, until bound
// has passed, or until run gives false. Gives the number of calls. For
// tests that need something to happen beside the runs: a busy machine
// takes longer, never fewer runs.
int RepeatUntilEnough(int least, const std::function<bool()>& enough,
                      const std::function<bool(int)>& run,
                      std::chrono::seconds bound = std::chrono::minutes(3));

}  // namespace namemend::testing

#endif  // NAMEMEND_TESTS_PROGRAM_TEST_SUPPORT_H_
