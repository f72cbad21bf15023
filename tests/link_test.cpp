// Links, devices and locks under whole runs: a link named N.MSG is found and
// counted but never written, wherever it leads; a device or FIFO behind a
// name is never opened, even while another process swaps message files for
// links to it; a NAMEMEND.CFG or an area that is a link still works; and a
// name field that another program holds a lock on is left alone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

#include "host/posix/posix_lock_holder.h"
#include "testing/name_field.h"
#include "testing/scratch_directory.h"
#include "tests/program_test_support.h"

namespace namemend::testing {
namespace {

namespace fs = std::filesystem;

const std::string kBody = "the body of the message\r\n";
const std::string kOldMessage = NameField("Alice") + kBody;
const std::string kNewMessage = NameField("New Name") + kBody;
const std::string kMap = "New Name=Alice\r\n";

std::string Tally(int count) {
  return "\r\nScanning MSGS\\ ...\r\n\r\n\r\n\r\n " + std::to_string(count) +
         " messages adjusted\r\n";
}

// Counts the opens of one file system entry (a device node or a FIFO) that
// any process makes, from inotify.
class OpenWatch {
 public:
  explicit OpenWatch(const std::string& path)
      : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ >= 0) watch_ = inotify_add_watch(fd_, path.c_str(), IN_OPEN);
  }
  ~OpenWatch() {
    if (fd_ >= 0) close(fd_);
  }
  OpenWatch(const OpenWatch&) = delete;
  OpenWatch& operator=(const OpenWatch&) = delete;

  bool ready() const { return fd_ >= 0 && watch_ >= 0; }
  // The opens seen since the last call.
  int Opens() {
    int opens = 0;
    alignas(inotify_event) char buffer[4096];
    while (true) {
      const ssize_t n = read(fd_, buffer, sizeof(buffer));
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if ((event->mask & IN_OPEN) != 0) ++opens;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return opens;
  }

 private:
  int fd_;
  int watch_ = -1;
};

// A character device of the scratch directory's own (as the null device),
// or, where the test may not make one, a FIFO: either way an entry that
// must never be opened.
std::string MakeTarget(const ScratchDirectory& dir) {
  std::string device = dir / "target.dev";
  if (mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) return device;
  std::string fifo = dir / "target.fifo";
  EXPECT_EQ(mkfifo(fifo.c_str(), 0666), 0) << std::strerror(errno);
  return fifo;
}

TEST(Links, AreCountedButNeverWrittenWhereverTheyLead) {
  ScratchDirectory dir;
  dir.File("NAMEMEND.CFG", kMap);
  dir.File("msgs/1.MSG", kOldMessage);
  dir.File("outside/target.dat", kOldMessage);
  const std::string target = MakeTarget(dir);
  OpenWatch watch(target);
  ASSERT_TRUE(watch.ready());
  dir.Link("msgs/2.MSG", dir / "outside/target.dat");  // outside the area
  dir.Link("msgs/3.MSG", "1.MSG");                     // inside it
  dir.Link("msgs/4.MSG", target);                      // a device or FIFO
  dir.Link("msgs/5.MSG", dir / "outside");             // a directory
  dir.Link("msgs/6.MSG", dir / "nowhere");             // dangling

  const ProgramResult result = RunProgram(dir.root(), {"msgs"}, 20);
  ASSERT_EQ(result.exitCode, 0) << "did not end normally (blocked?)";
  // 1.MSG alone is rewritten, once: not again through the link 3.MSG.
  EXPECT_EQ(result.output, Tally(1));
  EXPECT_EQ(dir.Read("msgs/1.MSG"), kNewMessage);
  EXPECT_EQ(dir.Read("outside/target.dat"), kOldMessage);
  EXPECT_EQ(watch.Opens(), 0);
  for (const char* link : {"msgs/2.MSG", "msgs/3.MSG", "msgs/4.MSG"}) {
    EXPECT_TRUE(fs::is_symlink(dir / link)) << link;
  }
}

TEST(Links, ConfigurationAndAreaThatAreLinksStillWork) {
  ScratchDirectory dir;
  dir.File("real/NAMEMEND.CFG", kMap);
  dir.File("real/area/7.MSG", kOldMessage);
  dir.Directory("work");
  dir.Link("work/NAMEMEND.CFG", dir / "real/NAMEMEND.CFG");
  dir.Link("work/msgs", dir / "real/area");
  const ProgramResult result = RunProgram(dir / "work", {"msgs"}, 20);
  EXPECT_EQ(result.output, Tally(1));
  EXPECT_EQ(dir.Read("real/area/7.MSG"), kNewMessage);
}

TEST(Links, ConfigurationThatLeadsToADeviceIsNeverOpened) {
  ScratchDirectory dir;
  const std::string target = MakeTarget(dir);
  OpenWatch watch(target);
  ASSERT_TRUE(watch.ready());
  dir.Link("NAMEMEND.CFG", target);
  dir.File("msgs/1.MSG", kOldMessage);
  const ProgramResult result = RunProgram(dir.root(), {"msgs"}, 20);
  ASSERT_EQ(result.exitCode, 0) << "did not end normally (blocked?)";
  EXPECT_EQ(result.output, "\a\r\nTrouble with NAMEMEND.CFG\r\n");
  EXPECT_EQ(watch.Opens(), 0);
}

// How the target takes a message file's place: as a link to it, or as the
// node itself (another name of it, renamed over the message file).
enum class SwappedIn { Link, Node };

struct Swap {
  SwappedIn how;
  int files;  // enough, past 1,000, that a run shares them among workers
  bool withoutProc = false;  // the runs find no /proc
};

class SwappedInDuringRuns : public ::testing::TestWithParam<Swap> {};

// Another process swaps message files for the target and back as fast as
// it can while runs scan the area: the target is never opened, and every
// message file is either as it was or has its new name field.
TEST_P(SwappedInDuringRuns, TheTargetIsNeverOpened) {
  ScratchDirectory dir;
  const int kFiles = GetParam().files;
  dir.File("NAMEMEND.CFG", kMap);
  for (int i = 1; i <= kFiles; ++i) {
    dir.File("msgs/" + std::to_string(i) + ".MSG", kOldMessage);
  }
  const std::string target = MakeTarget(dir);
  OpenWatch watch(target);
  ASSERT_TRUE(watch.ready());
  // The watch sees an open when there is one.
  close(open(target.c_str(), O_RDONLY | O_NONBLOCK));
  ASSERT_EQ(watch.Opens(), 1);

  std::atomic<bool> stop{false};
  std::atomic<long> swaps{0};
  std::thread swapper([&] {
    // Spare entries under names the search never returns (two dots).
    for (int round = 0; !stop.load(); ++round) {
      for (int i = 1; i <= kFiles && !stop.load(); ++i) {
        const std::string name = dir / ("msgs/" + std::to_string(i) + ".MSG");
        const std::string spare = dir / ("msgs/" + std::to_string(i) + ".a.b");
        if (round % 2 == 0) {
          const int made = GetParam().how == SwappedIn::Link
                               ? symlink(target.c_str(), spare.c_str())
                               : link(target.c_str(), spare.c_str());
          if (made != 0) continue;
        } else {
          const int fd =
              open(spare.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
          if (fd < 0) continue;
          const ssize_t written =
              write(fd, kOldMessage.data(), kOldMessage.size());
          close(fd);
          if (written != static_cast<ssize_t>(kOldMessage.size())) continue;
        }
        if (rename(spare.c_str(), name.c_str()) == 0) ++swaps;
      }
    }
  });
  // Runs go on until both enough runs and enough swaps have happened.
  const int leastRuns = kFiles > 100 ? 40 : 150;
  constexpr long kLeastSwaps = 1000;
  bool cannotHideProc = false;
  const int runs = RepeatUntilEnough(
      leastRuns, [&] { return swaps.load() > kLeastSwaps; },
      [&](int run) {
        const ProgramResult result =
            GetParam().withoutProc
                ? RunProgramWithoutProc(dir.root(), {"msgs"}, 20)
                : RunProgram(dir.root(), {"msgs"}, 20);
        if (result.exitCode == kProcNotHidden) {
          cannotHideProc = true;
          return false;
        }
        EXPECT_EQ(result.exitCode, 0) << "run " << run << " did not end";
        return result.exitCode == 0;
      });
  stop = true;
  swapper.join();
  if (cannotHideProc) {
    GTEST_SKIP() << "the program cannot run without /proc here";
  }
  ::testing::Test::RecordProperty("swaps", std::to_string(swaps.load()));
  ::testing::Test::RecordProperty("runs", std::to_string(runs));
  std::cout << swaps.load() << " swaps during " << runs << " runs\n";
  EXPECT_GE(runs, leastRuns) << "the runs took too long";
  EXPECT_GT(swaps.load(), kLeastSwaps) << "the area hardly changed";
  EXPECT_EQ(watch.Opens(), 0) << "the target was opened";
  for (int i = 1; i <= kFiles; ++i) {
    const std::string name = "msgs/" + std::to_string(i) + ".MSG";
    if (!fs::is_regular_file(fs::symlink_status(dir / name))) continue;
    const std::string bytes = dir.Read(name);
    EXPECT_TRUE(bytes == kOldMessage || bytes == kNewMessage) << name;
  }
  EXPECT_EQ(dir.Read("NAMEMEND.CFG"), kMap);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, SwappedInDuringRuns,
    ::testing::Values(Swap{SwappedIn::Link, 40}, Swap{SwappedIn::Node, 40},
                      Swap{SwappedIn::Link, 1500}, Swap{SwappedIn::Node, 1500},
                      Swap{SwappedIn::Node, 40, /*withoutProc=*/true},
                      Swap{SwappedIn::Node, 1500, /*withoutProc=*/true}),
    [](const auto& info) {
      return std::string(info.param.how == SwappedIn::Link ? "AsALink"
                                                           : "ItsNode") +
             "Among" + std::to_string(info.param.files) +
             (info.param.withoutProc ? "WithoutProc" : "");
    });

TEST(Locks, FieldAnotherProcessHoldsIsLeftAloneAndNotCounted) {
  ScratchDirectory dir;
  dir.File("NAMEMEND.CFG", kMap);
  for (const char* name : {"1.MSG", "2.MSG", "3.MSG"}) {
    dir.File(std::string("msgs/") + name, kOldMessage);
  }
  {
    LockHolder holder(dir / "msgs/2.MSG");
    ASSERT_TRUE(holder.held());
    const ProgramResult result = RunProgram(dir.root(), {"msgs"}, 20);
    EXPECT_EQ(result.output, Tally(2));
    EXPECT_EQ(dir.Read("msgs/2.MSG"), kOldMessage);
  }
  EXPECT_EQ(dir.Read("msgs/1.MSG"), kNewMessage);
  EXPECT_EQ(dir.Read("msgs/3.MSG"), kNewMessage);
  // Once the lock is gone, the next run rewrites the field.
  EXPECT_EQ(RunProgram(dir.root(), {"msgs"}, 20).output, Tally(1));
  EXPECT_EQ(dir.Read("msgs/2.MSG"), kNewMessage);
}

}  // namespace
}  // namespace namemend::testing
