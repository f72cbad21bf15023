// Screen mode in a real terminal: namemend runs in a detached tmux pane of
// 80 or 40 columns, and the test compares the pane's rows with the screen
// the transcript must leave, and checks that the bytes the program sent to
// the terminal hold nothing but text (printable ASCII and well-formed UTF-8
// characters that are no C1 control), CR, LF and the bell.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testing/name_field.h"
#include "testing/scratch_directory.h"
#include "tests/program_test_support.h"

namespace namemend::testing {
namespace {

constexpr int kScreenRows = 24;

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in),
                     std::istreambuf_iterator<char>());
}

// The text as one word for sh -c.
std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

// Runs a program found on PATH with the arguments, standard output to
// outputFile (or /dev/null), standard input and error from and to
// /dev/null. Gives its exit code, -1 when it could not run or did not exit.
int RunTool(const std::vector<std::string>& arguments,
            const std::string& outputFile = "/dev/null") {
  std::vector<std::string> storage = arguments;
  std::vector<char*> argv;
  argv.reserve(storage.size() + 1);
  for (std::string& a : storage) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned =
      posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

bool TmuxAvailable() { return RunTool({"tmux", "-V"}) == 0; }

// What a run in the terminal left: the pane's rows (trailing blanks that
// the program wrote kept, never-written cells left out), the bytes the
// program sent to the terminal, and its exit code.
struct ScreenRun {
  std::vector<std::string> rows;
  std::string bytes;
  int exitCode = -1;
};

// One tmux server of its own, on a socket no other test uses, with a
// single detached session of width x 24 and no status line. The server is
// killed when the object goes.
class TmuxTerminal {
 public:
  TmuxTerminal(const ScratchDirectory& scratch, int width)
      : scratch_(scratch), width_(width) {
    static int serial = 0;
    socket_ = "namemend-terminal-test-" + std::to_string(getpid()) + "-" +
              std::to_string(++serial);
    config_ = scratch_ / "tmux.conf";
    scratch_.File("tmux.conf", "set-option -g status off\n");
  }
  ~TmuxTerminal() {
    if (started_) {
      RunTool({"tmux", "-L", socket_, "kill-server"});
      std::error_code ignored;
      std::filesystem::remove(SocketPath(), ignored);
    }
  }
  TmuxTerminal(const TmuxTerminal&) = delete;
  TmuxTerminal& operator=(const TmuxTerminal&) = delete;

  // Runs the program in directory with the arguments in the pane, waits
  // (up to about 20 seconds) until it has ended and its output has reached
  // the pane, and gives what it left. The pane is read until it shows
  // expectedRows, and the byte log until it holds the last text of them,
  // for at most 3 seconds, so that a slow terminal is not read too early.
  ScreenRun Run(const std::string& directory,
                const std::vector<std::string>& arguments,
                const std::vector<std::string>& expectedRows) {
    const std::string statusFile = scratch_ / "status";
    const std::string logFile = scratch_ / "terminal-bytes";
    std::string command = Tmux() + " wait-for go; cd " + ShellQuote(directory) +
                          " && " + ShellQuote(ProgramPath());
    // Appended piece by piece: GCC 12 at -O3 takes "text" + a temporary
    // string for an overlapping copy (-Wrestrict).
    for (const std::string& a : arguments) {
      command += ' ';
      command += ShellQuote(a);
    }
    command += "; echo $? >";
    command += ShellQuote(statusFile + ".part") + "; mv " +
               ShellQuote(statusFile + ".part") + " " + ShellQuote(statusFile) +
               "; exec sleep 600";

    started_ = true;
    ScreenRun run;
    if (RunTool({"tmux", "-L", socket_, "-f", config_, "new-session", "-d",
                 "-x", std::to_string(width_), "-y",
                 std::to_string(kScreenRows), command}) != 0) {
      ADD_FAILURE() << "tmux new-session failed";
      return run;
    }
    // Everything the pane receives from here on goes to the log; only then
    // may the program start.
    if (RunTool({"tmux", "-L", socket_, "pipe-pane", "-O",
                 "cat > " + ShellQuote(logFile)}) != 0) {
      ADD_FAILURE() << "tmux pipe-pane failed";
      return run;
    }
    RunTool({"tmux", "-L", socket_, "wait-for", "-S", "go"});

    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!std::filesystem::exists(statusFile) &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!std::filesystem::exists(statusFile)) {
      ADD_FAILURE() << "namemend did not end within 60 seconds";
    } else {
      run.exitCode = std::stoi(Slurp(statusFile));
    }
    // The output may still be on its way into the pane.
    const auto settle =
        std::chrono::steady_clock::now() + std::chrono::seconds(20);
    do {
      run.rows = Capture();
      if (run.rows == expectedRows) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < settle);
    // Closing the pipe lets its cat write out the rest of the log.
    RunTool({"tmux", "-L", socket_, "pipe-pane"});
    std::string lastText;
    for (const std::string& row : expectedRows) {
      if (row.find_first_not_of(' ') != std::string::npos) lastText = row;
    }
    const auto drained =
        std::chrono::steady_clock::now() + std::chrono::seconds(20);
    do {
      run.bytes = Slurp(logFile);
      if (run.bytes.find(lastText) != std::string::npos) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < drained);
    return run;
  }

 private:
  std::string Tmux() const { return "tmux -L " + ShellQuote(socket_); }

  std::string SocketPath() const {
    const char* dir = std::getenv("TMUX_TMPDIR");
    return std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") +
           "/tmux-" + std::to_string(getuid()) + "/" + socket_;
  }

  // The pane's 24 rows; -N keeps the blanks the program wrote at a row's
  // end (such as the one after "Scanning ").
  std::vector<std::string> Capture() const {
    const std::string file = scratch_ / "capture";
    RunTool({"tmux", "-L", socket_, "capture-pane", "-p", "-N"}, file);
    std::vector<std::string> rows;
    std::istringstream in(Slurp(file));
    for (std::string row; std::getline(in, row);) rows.push_back(row);
    rows.resize(kScreenRows);
    return rows;
  }

  const ScratchDirectory& scratch_;
  int width_;
  std::string socket_;
  std::string config_;
  bool started_ = false;
};

// A 69-character directory name: with the backslash that namemend adds it
// is a 70-character scan directory.
const std::string kDir70 = "area_" + std::string(64, 'm');
const std::string kDir70Upper = "AREA_" + std::string(64, 'M') + "\\";
// An 84-character one: an 85-character scan directory.
const std::string kDir85 = "area_" + std::string(79, 'm');
const std::string kDir85Upper = "AREA_" + std::string(79, 'M') + "\\";

// A name map and a message area below directory: 1.MSG from JBLOGGS (to be
// rewritten) and 2.MSG from Fred (kept).
void MakeArea(const ScratchDirectory& place, const std::string& directory) {
  place.File("work/NAMEMEND.CFG", "Joe Bloggs=JBLOGGS\r\n");
  place.File("work/" + directory + "/1.MSG", NameField("JBLOGGS") + "Hello\r");
  place.File("work/" + directory + "/2.MSG", NameField("Fred") + "Hi\r");
}

// The offset of the first byte sent to the terminal that is neither
// printable ASCII, CR, LF nor BEL, nor part of a well-formed UTF-8 character
// that is no C1 control (U+0080-U+009F); npos when there is none.
std::size_t FirstByteThatCanSteer(const std::string& bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    if ((lead >= 0x20 && lead < 0x7f) || lead == '\r' || lead == '\n' ||
        lead == '\a') {
      ++at;
      continue;
    }
    const std::size_t length = lead >= 0xC2 && lead < 0xE0   ? 2
                               : lead >= 0xE0 && lead < 0xF0 ? 3
                               : lead >= 0xF0 && lead < 0xF5 ? 4
                                                             : 0;
    if (length == 0 || bytes.size() - at < length) return at;
    std::uint32_t code = lead & (0x7Fu >> length);
    for (std::size_t i = 1; i < length; ++i) {
      const auto next = static_cast<unsigned char>(bytes[at + i]);
      if ((next & 0xC0) != 0x80) return at;
      code = (code << 6) | (next & 0x3Fu);
    }
    const std::uint32_t least = length == 2   ? 0xA0
                                : length == 3 ? 0x800
                                              : 0x10000;
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000)) {
      return at;
    }
    at += length;
  }
  return std::string::npos;
}

struct TerminalCase {
  const char* name;
  int width;
  std::function<void(const ScratchDirectory&)>
      setup;  // fills work/ below the place
  std::vector<std::string> arguments;
  std::vector<std::string> rows;  // the first rows; the rest stay empty
  bool bell;                      // whether the bell byte reaches the terminal
};

void PrintTo(const TerminalCase& c, std::ostream* os) { *os << c.name; }

class TerminalTest : public ::testing::TestWithParam<TerminalCase> {};

TEST_P(TerminalTest, ScreenShowsTranscriptAndNoEscapeSequences) {
  if (!TmuxAvailable()) {
    GTEST_SKIP() << "tmux is not installed: the terminal test needs it";
  }
  const TerminalCase& c = GetParam();
  ScratchDirectory place;
  place.Directory("work");
  c.setup(place);
  std::vector<std::string> expected = c.rows;
  expected.resize(kScreenRows);

  TmuxTerminal terminal(place, c.width);
  const ScreenRun run = terminal.Run(place / "work", c.arguments, expected);

  EXPECT_EQ(run.exitCode, 0);
  for (int row = 0; row < kScreenRows; ++row) {
    EXPECT_EQ(run.rows[row], expected[row]) << "row " << row + 1;
  }
  EXPECT_EQ(FirstByteThatCanSteer(run.bytes), std::string::npos)
      << "the terminal received a byte that can steer it in: "
      << ::testing::PrintToString(run.bytes);
  EXPECT_NE(run.bytes.find(c.rows.back()), std::string::npos)
      << "the byte log lacks the last line: "
      << ::testing::PrintToString(run.bytes);
  EXPECT_EQ(run.bytes.find('\a') != std::string::npos, c.bell)
      << ::testing::PrintToString(run.bytes);
}

const std::string kTally1 = " 1 messages adjusted";
const std::string kTally0 = " 0 messages adjusted";
const std::string kNoFiles = std::string(14, ' ') + "** No Files **";

// 45 characters "\xc3\xa9" (e with an acute accent), 90 bytes.
std::string Accents(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "\xc3\xa9";
  return text;
}
const std::string kAccents45 = Accents(45);

const auto kMailArea = [](const ScratchDirectory& p) { MakeArea(p, "mail"); };
const auto kEmptyArea = [](const ScratchDirectory& p) {
  p.File("work/NAMEMEND.CFG", "Joe Bloggs=JBLOGGS\r\n");
  p.Directory("work/empty");
};

INSTANTIATE_TEST_SUITE_P(
    Screens, TerminalTest,
    ::testing::Values(
        TerminalCase{"OutcomeAAt80",
                     80,
                     kMailArea,
                     {"mail"},
                     {"", "Scanning MAIL\\ ...", "", "", "", kTally1},
                     false},
        TerminalCase{"OutcomeAAt40",
                     40,
                     kMailArea,
                     {"mail"},
                     {"", "Scanning MAIL\\ ...", "", "", "", kTally1},
                     false},
        TerminalCase{
            "NoFilesAt80",
            80,
            kEmptyArea,
            {"empty"},
            {"", "Scanning EMPTY\\ ...", "", "", kNoFiles, "", "", kTally0},
            true},
        TerminalCase{
            "NoFilesAt40",
            40,
            kEmptyArea,
            {"empty"},
            {"", "Scanning EMPTY\\ ...", "", "", kNoFiles, "", "", kTally0},
            true},
        // 68 to 71 characters: " ..." moves to the next row.
        TerminalCase{
            "Directory70At80",
            80,
            [](const ScratchDirectory& p) { MakeArea(p, kDir70); },
            {kDir70},
            {"", "Scanning " + kDir70Upper, " ...", "", "", "", kTally1},
            false},
        // Wider than the screen: the directory starts a row of its own,
        // wraps after W characters and " ..." follows its end.
        TerminalCase{"Directory85At80",
                     80,
                     [](const ScratchDirectory& p) { MakeArea(p, kDir85); },
                     {kDir85},
                     {"", "Scanning ", kDir85Upper.substr(0, 80),
                      kDir85Upper.substr(80) + " ...", "", "", "", kTally1},
                     false},
        TerminalCase{"Directory70At40",
                     40,
                     [](const ScratchDirectory& p) { MakeArea(p, kDir70); },
                     {kDir70},
                     {"", "Scanning ", kDir70Upper.substr(0, 40),
                      kDir70Upper.substr(40) + " ...", "", "", "", kTally1},
                     false},
        // Control bytes from the command line cannot steer the terminal:
        // the screen shows each as "?".
        TerminalCase{
            "EscapeInDirectoryAt80",
            80,
            kEmptyArea,
            {"m\x1b[2Jx"},
            {"", "Scanning M?[2JX\\ ...", "", "", kNoFiles, "", "", kTally0},
            true},
        // Nor can C1 controls, as single bytes or as UTF-8, or bytes that
        // are no well-formed UTF-8: one "?" for each.
        TerminalCase{
            "C1EraseDisplayInDirectoryAt80",
            80,
            kEmptyArea,
            {"m\x9bJx"},
            {"", "Scanning M?JX\\ ...", "", "", kNoFiles, "", "", kTally0},
            true},
        TerminalCase{
            "C1EraseDisplayAsUtf8InDirectoryAt80",
            80,
            kEmptyArea,
            {"m\xc2\x9bJx"},
            {"", "Scanning M?JX\\ ...", "", "", kNoFiles, "", "", kTally0},
            true},
        TerminalCase{
            "C1NextLineAsUtf8InDirectoryAt80",
            80,
            kEmptyArea,
            {"m\xc2\x85x"},
            {"", "Scanning M?X\\ ...", "", "", kNoFiles, "", "", kTally0},
            true},
        TerminalCase{
            "LoneContinuationByteInDirectoryAt80",
            80,
            kEmptyArea,
            {"m\x80x"},
            {"", "Scanning M?X\\ ...", "", "", kNoFiles, "", "", kTally0},
            true},
        TerminalCase{
            "DeleteInDirectoryAt80",
            80,
            kEmptyArea,
            {"m\x7fx"},
            {"", "Scanning M?X\\ ...", "", "", kNoFiles, "", "", kTally0},
            true},
        // A UTF-8 name reaches the terminal as it is, one cell for each
        // character, also where it wraps.
        TerminalCase{"Utf8DirectoryAt80",
                     80,
                     kEmptyArea,
                     {"m\xc3\xa9l"},
                     {"", "Scanning M\xc3\xa9L\\ ...", "", "", kNoFiles, "", "",
                      kTally0},
                     true},
        TerminalCase{"Utf8DirectoryWiderThanTheScreenAt40",
                     40,
                     kEmptyArea,
                     {kAccents45},
                     {"", "Scanning ", kAccents45.substr(0, 80),
                      kAccents45.substr(80) + "\\ ...", "", "", kNoFiles, "",
                      "", kTally0},
                     true},
        // The bell line stays an empty row.
        TerminalCase{"TroubleWithoutConfigAt80",
                     80,
                     [](const ScratchDirectory& p) {
                       p.File("work/mail/1.MSG", NameField("JBLOGGS"));
                     },
                     {"mail"},
                     {"", "Trouble with NAMEMEND.CFG"},
                     true},
        TerminalCase{"TroubleOnMessageNumberAt80",
                     80,
                     [](const ScratchDirectory& p) {
                       MakeArea(p, "mail");
                       p.File("work/mail/40000.MSG", NameField("JBLOGGS"));
                     },
                     {"mail"},
                     {"", "Scanning MAIL\\ ...", "", "",
                      "Trouble with NAMEMEND.CFG"},
                     true}),
    [](const ::testing::TestParamInfo<TerminalCase>& info) {
      return std::string(info.param.name);
    });

}  // namespace
}  // namespace namemend::testing
