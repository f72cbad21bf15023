// The whole program under faults of the machine: killed at random moments
// while it rewrites a large area, an area whose N.MSG entries are no
// regular files, and an area whose files vanish, appear and change mode
// while the scan runs. What must hold every time: the program ends (or is
// ended) without blocking, and every message file is byte for byte either
// as it was or as it was with only its name field replaced; nothing else
// changes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "testing/name_field.h"
#include "testing/scratch_directory.h"
#include "tests/program_test_support.h"

namespace namemend::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kNameField = 36;

// The bytes of a file, or of the path a symbolic link holds, with a letter
// for the kind of entry: what a look at a directory entry shows.
struct Entry {
  char kind = '?';  // f file, d directory, p FIFO, s socket, l link
  std::string bytes;
  bool operator==(const Entry&) const = default;
};

std::string Slurp(const fs::path& path) {
  std::string bytes;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return bytes;
  char block[4096];
  for (std::size_t n; (n = std::fread(block, 1, sizeof block, file)) > 0;) {
    bytes.append(block, n);
  }
  std::fclose(file);
  return bytes;
}

// Writes a new file at path holding bytes; false when that failed.
bool WriteWhole(const std::string& path, const std::string& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written =
      std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

// Every entry under root, by path relative to it; directories are entered.
std::map<std::string, Entry> EntriesUnder(const fs::path& root) {
  std::map<std::string, Entry> entries;
  for (auto it = fs::recursive_directory_iterator(root);
       it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = it->path().lexically_relative(root).string();
    const fs::file_status status = it->symlink_status();
    Entry entry;
    switch (status.type()) {
      case fs::file_type::regular:
        entry = {'f', Slurp(it->path())};
        break;
      case fs::file_type::directory:
        entry = {'d', ""};
        break;
      case fs::file_type::fifo:
        entry = {'p', ""};
        break;
      case fs::file_type::socket:
        entry = {'s', ""};
        break;
      case fs::file_type::symlink:
        entry = {'l', fs::read_symlink(it->path()).string()};
        break;
      default:
        break;
    }
    entries[name] = entry;
  }
  return entries;
}

// The program started in directory with one argument, its output thrown
// away. Gives its process id.
pid_t Launch(const std::string& directory, const std::string& argument) {
  const std::string program = ProgramPath();
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    if (chdir(directory.c_str()) != 0) _exit(126);
    execl(program.c_str(), program.c_str(), argument.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

// A message that the map rewrites on every run: "Alice" and "Bob" swap
// places, since each run compares the name as it was read.
const char kSwapMap[] = "Bob=Alice\r\nAlice=Bob\r\n";

// The contents a message file may have: as it was, or with only its name
// field holding one of the names the map writes.
// Carol's messages are never rewritten.
std::set<std::string> AllowedContents(const std::string& original) {
  std::set<std::string> allowed{original};
  if (original.rfind("Carol", 0) == 0) return allowed;
  const std::string body =
      original.size() > kNameField ? original.substr(kNameField) : "";
  for (const char* name : {"Alice", "Bob"})
    allowed.insert(NameField(name) + body);
  return allowed;
}

// An area of count message files: names Alice, Bob and Carol (which the map
// never matches), bodies of 0 to 299 bytes, every 50th file shorter than
// its name field; and entries that are no message files.
std::map<std::string, std::string> MakeArea(const ScratchDirectory& dir,
                                            int count) {
  std::map<std::string, std::string> messages;
  const char* names[] = {"Alice", "Bob", "Carol"};
  for (int i = 1; i <= count; ++i) {
    std::string bytes;
    if (i % 50 == 0) {
      bytes = names[i % 3];  // 3 to 5 bytes, no NUL
    } else {
      bytes = NameField(names[i % 3]) +
              std::string(static_cast<std::size_t>(i % 300),
                          static_cast<char>('a' + i % 26));
    }
    const std::string name = "msgs/" + std::to_string(i) + ".MSG";
    dir.File(name, bytes);
    messages[name] = bytes;
  }
  dir.File("msgs/0.MSG", NameField("Alice") + "zero is no message number");
  dir.File("msgs/README.MSG", NameField("Alice") + "no number either");
  dir.File("msgs/NOTES.TXT", NameField("Alice") + "not *.MSG");
  dir.File("msgs/long name.msg", NameField("Alice") + "not a DOS name");
  dir.File("msgs/SUB/1.MSG", NameField("Alice") + "in a subdirectory");
  dir.File("NAMEMEND.CFG", kSwapMap);
  return messages;
}

// Compares the area with what it may hold: message files as AllowedContents
// says, every other entry exactly as before. Gives the number of message
// files whose bytes differ from previous (and updates it).
int CheckArea(const ScratchDirectory& dir,
              const std::map<std::string, Entry>& before,
              const std::map<std::string, std::string>& messages,
              std::map<std::string, Entry>& previous) {
  const std::map<std::string, Entry> now = EntriesUnder(dir.root());
  int changed = 0;
  EXPECT_EQ(now.size(), before.size()) << "entries came or went";
  for (const auto& [name, entry] : before) {
    const auto it = now.find(name);
    if (it == now.end()) {
      ADD_FAILURE() << name << " is gone";
      continue;
    }
    const auto message = messages.find(name);
    if (message == messages.end()) {
      EXPECT_TRUE(it->second == entry) << name << " changed";
      continue;
    }
    EXPECT_EQ(it->second.kind, 'f') << name;
    EXPECT_EQ(AllowedContents(message->second).count(it->second.bytes), 1U)
        << name << " holds more than a new name field";
    if (!(it->second == previous[name])) ++changed;
  }
  previous = now;
  return changed;
}

TEST(KilledRun, EveryMessageIsWholeOrHasOnlyItsNameFieldReplaced) {
  constexpr int kMessages = 5000;
  constexpr int kKillsWanted = 50;
  constexpr int kMostTries = 1000;
  constexpr int kMostSeconds = 200;
  ScratchDirectory dir;
  const std::map<std::string, std::string> messages = MakeArea(dir, kMessages);
  const std::map<std::string, Entry> before = EntriesUnder(dir.root());
  std::map<std::string, Entry> previous = before;

  // Whole runs: each swaps every name the map knows, and the quickest of
  // them tells how long a run takes here.
  const auto rewritable = static_cast<int>(std::count_if(
      messages.begin(), messages.end(),
      [](const auto& m) { return m.second.rfind("Carol", 0) != 0; }));
  const ProgramResult whole = RunProgram(dir.root(), {"msgs"});
  ASSERT_EQ(whole.exitCode, 0);
  ASSERT_EQ(whole.errors, "");
  EXPECT_EQ(CheckArea(dir, before, messages, previous), rewritable);
  auto runTime = Clock::duration::max();
  for (int i = 0; i < 3; ++i) {
    const auto start = Clock::now();
    const pid_t pid = Launch(dir.root(), "msgs");
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    runTime = std::min(runTime, Clock::now() - start);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(CheckArea(dir, before, messages, previous), rewritable);
  }

  std::mt19937 random(20240601);
  // Kills come at a random moment between two bounds that close in on the
  // stretch in which the run rewrites: a kill before the first rewrite moves
  // the earlier bound halfway to its moment, a run that ended first or was
  // killed after its last rewrite moves the later one. Halfway, not all the
  // way, because one run's moments say little about the next on a loaded
  // machine; bounds that meet are opened again. (The start of a run takes
  // longer under a sanitizer; workers rewrite the files in a short stretch
  // near its end.)
  long long earliest = 0;
  long long latest =
      std::chrono::duration_cast<std::chrono::microseconds>(runTime).count();
  int kills = 0;
  int midRewrite = 0;
  int tries = 0;
  const auto givenUp = Clock::now() + std::chrono::seconds(kMostSeconds);
  for (; midRewrite < kKillsWanted && tries < kMostTries &&
         Clock::now() < givenUp;
       ++tries) {
    const pid_t pid = Launch(dir.root(), "msgs");
    ASSERT_GT(pid, 0);
    std::uniform_int_distribution<long long> delay(earliest, latest);
    const long long waited = delay(random);
    std::this_thread::sleep_for(std::chrono::microseconds(waited));
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    if (!killed) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const int changed = CheckArea(dir, before, messages, previous);
    if (killed) ++kills;
    if (killed && changed == 0) {
      earliest += (waited - earliest) / 2;
    } else if (!killed || changed == rewritable) {
      latest -= (latest - waited) / 2;
    } else {
      ++midRewrite;
    }
    if (latest - earliest < 20) {
      earliest = earliest * 3 / 4;
      latest = latest * 5 / 4 + 20;
    }
    if (::testing::Test::HasFailure()) break;
  }
  std::cout << "runs: " << tries << ", killed: " << kills
            << ", killed while rewriting: " << midRewrite
            << ", message files checked after each: " << kMessages << "\n";
  RecordProperty("kills_while_rewriting", midRewrite);
  EXPECT_GE(midRewrite, kKillsWanted);
}

// Makes a socket file at path; it stays when the socket is closed.
void MakeSocketFile(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof address.sun_path);
  path.copy(address.sun_path, path.size());
  ASSERT_EQ(
      bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  close(fd);
}

TEST(SpecialEntries, AreLeftAloneAndNeverBlockTheRun) {
  ScratchDirectory dir;
  dir.File("NAMEMEND.CFG", "New Name=Alice\r\n");
  const std::string message = NameField("Alice") + "body\r\n";
  dir.File("msgs/9.MSG", message);  // a plain message
  ASSERT_EQ(mkfifo((dir / "msgs/1.MSG").c_str(), 0644), 0);
  // Socket paths are short: bind to a relative name in the area.
  const fs::path here = fs::current_path();
  fs::current_path(dir / "msgs");
  MakeSocketFile("2.MSG");
  fs::current_path(here);
  dir.File("msgs/3.MSG/1.MSG", message);                          // a directory
  fs::create_symlink(dir / "nowhere/4.dat", dir / "msgs/4.MSG");  // dangling
  dir.File("outside/target.dat", message);
  fs::create_symlink(dir / "outside/target.dat", dir / "msgs/5.MSG");
  ASSERT_EQ(mkfifo((dir / "outside/fifo").c_str(), 0644), 0);
  fs::create_symlink(dir / "outside/fifo", dir / "msgs/6.MSG");
  fs::create_symlink(dir / "outside", dir / "msgs/7.MSG");  // to a directory
  fs::create_symlink("8.MSG", dir / "msgs/8.MSG");          // to itself
  std::map<std::string, Entry> expected = EntriesUnder(dir.root());
  ASSERT_EQ(expected.size(), 15U);

  const ProgramResult result = RunProgram(dir.root(), {"msgs"}, 20);
  ASSERT_EQ(result.exitCode, 0) << "did not end normally (blocked?)";
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(result.output,
            "\r\nScanning MSGS\\ ...\r\n\r\n\r\n\r\n 1 messages adjusted\r\n");
  // Only the plain message changes: a link is never followed for writing,
  // so the file outside the area stays as it was.
  expected["msgs/9.MSG"].bytes = NameField("New Name") + "body\r\n";
  const std::map<std::string, Entry> now = EntriesUnder(dir.root());
  for (const auto& [name, entry] : expected) {
    ASSERT_EQ(now.count(name), 1U) << name << " is gone";
    EXPECT_TRUE(now.at(name) == entry)
        << name << ": kind " << now.at(name).kind << ", " << now.at(name).bytes;
  }
  EXPECT_EQ(now.size(), expected.size()) << "the run made an entry";
}

// Changes an area while runs scan it: message files vanish and come back,
// are made read-only and writable again, turn into FIFOs and back, and new
// message files appear. A file comes into place whole (renamed from a name
// the search never returns), so every file the run can open holds one of
// the contents the test knows.
class Churn {
 public:
  Churn(const ScratchDirectory& dir, std::map<std::string, std::string> pool)
      : dir_(dir), pool_(std::move(pool)) {
    for (const auto& entry : pool_) names_.push_back(entry.first);
  }

  void Start() {
    stop_ = false;
    thread_ = std::thread([this] { Loop(); });
  }
  void Stop() {
    stop_ = true;
    thread_.join();
  }
  int changes() const { return changes_; }

 private:
  void Loop() {
    std::uniform_int_distribution<std::size_t> pick(0, names_.size() - 1);
    std::uniform_int_distribution<int> action(0, 5);
    while (!stop_) {
      const std::string& name = names_[pick(random_)];
      const std::string path = dir_ / name;
      switch (action(random_)) {
        case 0:
          unlink(path.c_str());
          break;
        case 1:
        case 2: {  // (re)appears whole, as it first was
          const std::string temporary = dir_ / "msgs/incoming.tmp";
          if (WriteWhole(temporary, pool_.at(name))) {
            rename(temporary.c_str(), path.c_str());
          }
          break;
        }
        case 3:
          chmod(path.c_str(), 0444);
          break;
        case 4:
          chmod(path.c_str(), 0644);
          break;
        case 5: {
          const std::string temporary = dir_ / "msgs/fifo.tmp";
          if (mkfifo(temporary.c_str(), 0644) == 0) {
            rename(temporary.c_str(), path.c_str());
          }
          break;
        }
      }
      ++changes_;
    }
  }

  const ScratchDirectory& dir_;
  std::map<std::string, std::string> pool_;
  std::vector<std::string> names_;
  std::mt19937 random_{7};
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::atomic<int> changes_{0};
};

TEST(ChangingArea, RunsEndNormallyAndTouchOnlyNameFields) {
  constexpr int kMessages = 3000;
  constexpr int kNewMessages = 500;  // 3001.MSG to 3500.MSG come and go
  constexpr int kRounds = 12;
  ScratchDirectory dir;
  std::map<std::string, std::string> messages = MakeArea(dir, kMessages);
  std::map<std::string, std::string> pool = messages;
  for (int i = kMessages + 1; i <= kMessages + kNewMessages; ++i) {
    pool["msgs/" + std::to_string(i) + ".MSG"] =
        NameField(i % 2 == 0 ? "Alice" : "Bob") + "new " + std::to_string(i);
  }
  const std::map<std::string, Entry> before = EntriesUnder(dir.root());

  Churn churn(dir, pool);
  int runsWithTally = 0;
  for (int round = 0; round < kRounds; ++round) {
    churn.Start();
    const ProgramResult result = RunProgram(dir.root(), {"msgs"}, 120);
    churn.Stop();
    ASSERT_EQ(result.exitCode, 0) << "round " << round;
    ASSERT_EQ(result.errors, "") << "round " << round;
    const std::string tally = " messages adjusted\r\n";
    if (result.output.size() > tally.size() &&
        result.output.compare(result.output.size() - tally.size(), tally.size(),
                              tally) == 0) {
      ++runsWithTally;
    }

    // Whatever is a regular file holds one of the allowed contents;
    // every entry that is not in the pool is as it was.
    const std::map<std::string, Entry> now = EntriesUnder(dir.root());
    for (const auto& [name, entry] : now) {
      const auto known = pool.find(name);
      if (known == pool.end()) {
        if (name == "msgs/incoming.tmp" || name == "msgs/fifo.tmp") continue;
        ASSERT_EQ(before.count(name), 1U) << name << " appeared";
        EXPECT_TRUE(entry == before.at(name)) << name << " changed";
        continue;
      }
      EXPECT_TRUE(entry.kind == 'f' || entry.kind == 'p') << name;
      if (entry.kind == 'f') {
        EXPECT_EQ(AllowedContents(known->second).count(entry.bytes), 1U)
            << name << " holds more than a new name field";
      }
    }
  }
  EXPECT_EQ(runsWithTally, kRounds);
  std::cout << "runs: " << kRounds
            << ", changes to the area during them: " << churn.changes() << "\n";
  RecordProperty("changes_during_runs", churn.changes());
}

}  // namespace
}  // namespace namemend::testing
