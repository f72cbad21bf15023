// The whole run with its message files shared out among workers, through
// the library's entry point (in a child process, on real directories): for
// every area below, each number of workers gives the transcript, the exit
// code and every file's bytes that one worker gives.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "app/run.h"
#include "doslayer/portable_host.h"
#include "host/posix/posix_cpu_mask.h"
#include "host/posix/posix_lock_holder.h"
#include "host/system_host.h"
#include "testing/name_field.h"
#include "testing/scratch_directory.h"
#include "tests/program_test_support.h"

namespace namemend::testing {
namespace {

namespace fs = std::filesystem;

// Enough files that every number of workers tried here is used.
constexpr int kFiles = 4500;

ProgramResult RunWithWorkers(const std::string& directory,
                             const std::vector<std::string>& arguments,
                             unsigned workers) {
  return RunForked(directory, [&] {
    PortableHost host(MakeHostSystem(), arguments);
    return Run(host, WorkersOf(host, workers));
  });
}

// Every regular file under root, by path relative to it.
std::map<std::string, std::string> Files(const ScratchDirectory& dir) {
  std::map<std::string, std::string> files;
  for (const auto& item : fs::recursive_directory_iterator(dir.root())) {
    if (!fs::is_regular_file(fs::symlink_status(item.path()))) continue;
    const std::string relative = fs::relative(item.path(), dir.root());
    files[relative] = dir.Read(relative);
  }
  return files;
}

std::string Sender(int i) {
  static const char* const kNames[] = {"Old", "Two", "Keep", "  Old  ", "Dup"};
  return kNames[i % 5];
}

void ManyFiles(const ScratchDirectory& dir, int files = kFiles) {
  for (int i = 1; i <= files; ++i) {
    dir.File("mail/" + std::to_string(i) + ".MSG",
             NameField(Sender(i)) + "body " + std::to_string(i));
  }
}

const std::string kMap =
    "New Name=Old\r\nA replacement longer than thirty-six bytes=Two\r\n"
    "First=Dup\r\nSecond=Dup\r\n";

// kMap and 2,000 message files: enough for 16 workers, where the run
// may have them.
void AreaForWorkers(const ScratchDirectory& dir) {
  dir.File("NAMEMEND.CFG", kMap);
  ManyFiles(dir, 2000);
}

// Each write makes the next entry match: the bytes tell the order in which
// the names of one file were taken.
const std::string kCycleMap = "Joe=JB\r\nBob=Joe\r\nJB=Bob\r\n";

// mail/1000.MSG onwards, count names of one file that holds content.
void LinkedNames(const ScratchDirectory& dir, const std::string& content,
                 int count) {
  dir.File("mail/1000.MSG", content);
  for (int i = 1; i < count; ++i) {
    fs::create_hard_link(dir / "mail/1000.MSG",
                         dir / ("mail/" + std::to_string(1000 + i) + ".MSG"));
  }
}

// The message names of dir in scan order (byte order).
std::vector<std::string> ScanOrder(const ScratchDirectory& dir) {
  std::vector<std::string> names;
  for (const auto& item : fs::directory_iterator(dir / "mail")) {
    const std::string name = item.path().filename();
    if (name.ends_with(".MSG")) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Links, in scan order, names next to each other, a chunk (32 names) apart
// and across the area, around chunk boundaries; and names that are links
// to a file outside the area, which the run never names.
void LinkPairs(const ScratchDirectory& dir) {
  const std::vector<std::string> names = ScanOrder(dir);
  for (const std::size_t first : {31U, 95U, 640U, 1000U, 2047U}) {
    dir.File("mail/" + names[first], NameField("JB"));
    for (const std::size_t apart : {1U, 32U, 33U, 1500U}) {
      const fs::path from = dir / ("mail/" + names[first]);
      const fs::path to = dir / ("mail/" + names[first + apart]);
      fs::remove(to);
      fs::create_hard_link(from, to);
    }
  }
  dir.File("elsewhere", NameField("Old"));
  for (const std::size_t at : {63U, 64U, 3000U}) {
    fs::remove(dir / ("mail/" + names[at]));
    fs::create_hard_link(dir / "elsewhere", dir / ("mail/" + names[at]));
  }
}

struct WorkersCase {
  const char* name;
  std::function<void(const ScratchDirectory&)> make;
  bool lockOne = false;  // another process holds 7.MSG's name field
};

class WorkersTest : public ::testing::TestWithParam<WorkersCase> {};

TEST_P(WorkersTest, EveryNumberOfWorkersGivesWhatOneGives) {
  ScratchDirectory one;
  GetParam().make(one);
  std::optional<LockHolder> held;
  if (GetParam().lockOne) {
    held.emplace(one / "mail/7.MSG");
    ASSERT_TRUE(held->held());
  }
  const ProgramResult alone = RunWithWorkers(one.root(), {"mail"}, 1);
  held.reset();
  ASSERT_EQ(alone.exitCode, 0);
  const std::map<std::string, std::string> expected = Files(one);

  for (const unsigned workers : {2U, 3U, 8U, RunWorkers::kChosen}) {
    ScratchDirectory dir;
    GetParam().make(dir);
    if (GetParam().lockOne) {
      held.emplace(dir / "mail/7.MSG");
      ASSERT_TRUE(held->held());
    }
    const ProgramResult result = RunWithWorkers(dir.root(), {"mail"}, workers);
    held.reset();
    EXPECT_EQ(result.exitCode, 0) << workers;
    EXPECT_EQ(result.output, alone.output) << workers << " workers";
    EXPECT_EQ(Files(dir), expected) << workers << " workers";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Areas, WorkersTest,
    ::testing::Values(
        WorkersCase{"ManyMatchesDuplicatesAndLongReplacements",
                    [](const ScratchDirectory& dir) {
                      dir.File("NAMEMEND.CFG", kMap);
                      ManyFiles(dir);
                    }},
        WorkersCase{"StoppingBaseNameLeavesEveryFileAfterIt",
                    [](const ScratchDirectory& dir) {
                      dir.File("NAMEMEND.CFG", kMap);
                      ManyFiles(dir);
                      // Past the largest message number; in byte order
                      // after 2999.MSG, before 3.MSG.
                      dir.File("mail/299999.MSG", NameField("Old"));
                    }},
        WorkersCase{"FilesTheRunLeavesAlone",
                    [](const ScratchDirectory& dir) {
                      dir.File("NAMEMEND.CFG", kMap);
                      ManyFiles(dir);
                      dir.File("outside", NameField("Old"));
                      for (int i = 10; i <= kFiles; i += 97) {
                        const std::string name =
                            "mail/" + std::to_string(i) + ".MSG";
                        if (i % 2 == 0) {
                          chmod((dir / name).c_str(), 0444);
                        } else {
                          fs::remove(dir / name);
                          dir.Link(name, dir / "outside");
                        }
                      }
                      dir.File("mail/4.MSG", "Old");  // shorter than a field
                    },
                    /*lockOne=*/true},
        WorkersCase{"EveryFileRewrittenByAThousandEntries",
                    [](const ScratchDirectory& dir) {
                      std::string map;
                      for (int i = 0; i < 1000; ++i) {
                        map += "Name " + std::to_string(i) + "=Old\r\n";
                      }
                      dir.File("NAMEMEND.CFG", map);
                      ManyFiles(dir, 2500);
                    }},
        WorkersCase{"RejectedMap",
                    [](const ScratchDirectory& dir) {
                      dir.File("NAMEMEND.CFG", kMap + "\r\n");
                      ManyFiles(dir);
                    }},
        WorkersCase{"OneFileUnderEveryName",
                    [](const ScratchDirectory& dir) {
                      dir.File("NAMEMEND.CFG", "JB=JB\r\n");
                      LinkedNames(dir, NameField("JB"), 256);
                    }},
        WorkersCase{"OneFileUnderEveryNameThroughACycleMap",
                    [](const ScratchDirectory& dir) {
                      dir.File("NAMEMEND.CFG", kCycleMap);
                      LinkedNames(dir, NameField("JB"), 256);
                    }},
        WorkersCase{"LinkedPairsAcrossChunksAndOutside",
                    [](const ScratchDirectory& dir) {
                      dir.File("NAMEMEND.CFG", kCycleMap + kMap);
                      ManyFiles(dir);
                      LinkPairs(dir);
                    }},
        WorkersCase{"NoMessageFiles",
                    [](const ScratchDirectory& dir) {
                      dir.File("NAMEMEND.CFG", kMap);
                      dir.File("mail/NOTES.TXT", NameField("Old"));
                    }}),
    [](const ::testing::TestParamInfo<WorkersCase>& info) {
      return std::string(info.param.name);
    });

// Names that share their first four bytes are taken in byte order all
// through, beside a stopping name among them: every file before it is
// rewritten and none after it, with any number of workers.
TEST(WorkersOrderTest, NamesDifferingAfterTheirFourthByteAroundAStop) {
  // 12345678 is past the largest message number: the run stops there.
  const std::string stop = "12345678.MSG";
  const std::vector<std::string> before = {"1234.MSG", "12340.MSG", "12341.MSG",
                                           "12345.MSG"};
  const std::vector<std::string> after = {"12346.MSG", "12349.MSG", "1235.MSG",
                                          "2.MSG"};
  for (const unsigned workers : {1U, 2U, 3U, 8U}) {
    ScratchDirectory dir;
    dir.File("NAMEMEND.CFG", kMap);
    ManyFiles(dir, 1000);  // enough that every number of workers is used
    for (const auto& name : before) dir.File("mail/" + name, NameField("Old"));
    for (const auto& name : after) dir.File("mail/" + name, NameField("Old"));
    dir.File("mail/" + stop, NameField("Old"));
    const ProgramResult result = RunWithWorkers(dir.root(), {"mail"}, workers);
    EXPECT_TRUE(result.output.ends_with("Trouble with NAMEMEND.CFG\r\n"))
        << workers << " workers: " << result.output;
    for (const auto& name : before) {
      EXPECT_EQ(dir.Read("mail/" + name), NameField("New Name"))
          << name << ", " << workers << " workers";
    }
    for (const auto& name : after) {
      EXPECT_EQ(dir.Read("mail/" + name), NameField("Old"))
          << name << ", " << workers << " workers";
    }
    EXPECT_EQ(dir.Read("mail/" + stop), NameField("Old"));
  }
}

// A host whose opens of names holding failing throw, as a want of memory
// does (every open, for an empty failing); or, afterWrite, whose release
// of such a file's lock throws, once its name field has been written.
class FailingHost : public PortableHost {
 public:
  FailingHost(HostSystem& system, std::vector<std::string> arguments,
              std::string failing, bool afterWrite)
      : PortableHost(system, std::move(arguments)),
        failing_(std::move(failing)),
        afterWrite_(afterWrite) {}
  DosReply Open(const char* name, std::uint8_t mode) override {
    const bool fails = std::strstr(name, failing_.c_str()) != nullptr;
    if (fails && !afterWrite_) throw std::bad_alloc();
    const DosReply opened = PortableHost::Open(name, mode);
    if (fails && opened.ok()) failingHandle_ = opened.value;
    return opened;
  }
  DosReply LockRegion(std::uint16_t handle, bool lock, std::uint32_t offset,
                      std::uint32_t length) override {
    if (!lock && handle == failingHandle_) throw std::bad_alloc();
    return PortableHost::LockRegion(handle, lock, offset, length);
  }
  DosReply Close(std::uint16_t handle) override {
    if (handle == failingHandle_) failingHandle_ = 0;
    return PortableHost::Close(handle);
  }

 private:
  std::string failing_;
  bool afterWrite_;
  std::uint32_t failingHandle_ = 0;  // 0: none
};

enum class WorkerHosts : std::uint8_t {
  Plain,        // the run's own workers
  FailAtName,   // each fails at the one name the run's host fails at
  FailAlways,   // each fails at its first open
  CannotStart,  // none can be made
};

struct FailureCase {
  const char* name;
  const char* runFails;  // the run's own host fails at names holding it
  WorkerHosts workers;
  const char* firstFailing;  // the first name that fails; "" none
  bool afterWrite = false;   // the failure comes after the name is written
};

// Runs mail with workers whose hosts are as the case says.
ProgramResult RunFailing(const std::string& directory, const FailureCase& c,
                         unsigned workers) {
  return RunForked(directory, [&] {
    const std::unique_ptr<HostSystem> system = MakeHostSystem();
    const std::string failing = c.runFails;
    FailingHost host(*system, {"mail"}, failing.empty() ? "\n" : failing,
                     c.afterWrite);
    RunWorkers with = WorkersOf(host, workers);
    switch (c.workers) {
      case WorkerHosts::Plain:
        break;
      case WorkerHosts::FailAtName:
        with.makeHost = [&]() -> std::unique_ptr<Host> {
          return std::make_unique<FailingHost>(
              *system, std::vector<std::string>{"mail"}, failing, c.afterWrite);
        };
        break;
      case WorkerHosts::FailAlways:
        with.makeHost = [&]() -> std::unique_ptr<Host> {
          return std::make_unique<FailingHost>(
              *system, std::vector<std::string>{"mail"}, "", false);
        };
        break;
      case WorkerHosts::CannotStart:
        with.makeHost = []() -> std::unique_ptr<Host> {
          throw std::system_error(
              std::make_error_code(std::errc::resource_unavailable_try_again));
        };
        break;
    }
    return Run(host, with);
  });
}

// The files of dir whose names come before stop in byte order (all for an
// empty stop).
std::map<std::string, std::string> FilesBefore(const ScratchDirectory& dir,
                                               const std::string& stop) {
  std::map<std::string, std::string> files = Files(dir);
  if (stop.empty()) return files;
  std::erase_if(files,
                [&](const auto& file) { return file.first >= "mail/" + stop; });
  return files;
}

class WorkerFailureTest : public ::testing::TestWithParam<FailureCase> {};

// A failure in a worker has the outcome the same failure has with one
// worker: where only workers fail, the run's own thread does their files;
// where a file fails on every host, the run ends in trouble after the
// files before it, as one worker ends.
TEST_P(WorkerFailureTest, EndsAsOneWorkerEnds) {
  const FailureCase& c = GetParam();
  ScratchDirectory one;
  AreaForWorkers(one);
  const ProgramResult alone = RunFailing(one.root(), c, 1);
  ASSERT_EQ(alone.exitCode, 0);
  const std::map<std::string, std::string> expected =
      FilesBefore(one, c.firstFailing);
  for (const unsigned workers : {2U, 3U, 8U}) {
    ScratchDirectory dir;
    AreaForWorkers(dir);
    const ProgramResult result = RunFailing(dir.root(), c, workers);
    EXPECT_EQ(result.exitCode, 0) << workers;
    EXPECT_EQ(result.errors, "") << workers;
    EXPECT_EQ(result.output, alone.output) << workers << " workers";
    EXPECT_EQ(FilesBefore(dir, c.firstFailing), expected)
        << workers << " workers";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Failures, WorkerFailureTest,
    ::testing::Values(
        FailureCase{"WorkerCannotStart", "", WorkerHosts::CannotStart, ""},
        FailureCase{"WorkerHostFails", "", WorkerHosts::FailAlways, ""},
        FailureCase{"FileFailsOnEveryHost", "1500.MSG", WorkerHosts::FailAtName,
                    "1500.MSG"},
        // Its name field is written, and then the failure: the run ends
        // there, as one worker's, with that file written once.
        FailureCase{"FileFailsAfterItsWriteOnEveryHost", "1500.MSG",
                    WorkerHosts::FailAtName, "15000.MSG", true},
        // No worker starts: the run's own thread, one worker of several,
        // meets the failure, and the run ends in trouble as one worker's.
        FailureCase{"RunThreadFailsAndNoWorkerStarts", ".MSG",
                    WorkerHosts::CannotStart, "1.MSG"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) {
      return std::string(info.param.name);
    });

// A limit the system sets on a run, set in the child before the run starts.
struct LimitCase {
  const char* name;
  std::function<bool()> set;  // false where it cannot be set here
  std::vector<unsigned> workers;
};

// The exit code of a child whose limit could not be set.
constexpr int kLimitNotSet = 98;

// As the program starts, the standard streams and no other descriptor,
// under a limit of so many.
bool FewDescriptors(rlim_t limit) {
  for (int fd = 3; fd < 1024; ++fd) close(fd);
  const struct rlimit low { limit, limit };
  return setrlimit(RLIMIT_NOFILE, &low) == 0;
}

// A limit of address space that leaves room for the run's own buffers, not
// for a thread's 8 MiB stack; none under a sanitizer, whose shadow memory
// leaves such a limit no test.
bool NoRoomForAThread() {
  if (UnderSanitizer()) return false;
  std::ifstream statm("/proc/self/statm");
  unsigned long pages = 0;
  statm >> pages;
  const rlim_t room =
      static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) +
      (4U << 20U);
  const struct rlimit tight { room, room };
  return setrlimit(RLIMIT_AS, &tight) == 0;
}

class WorkersUnderLimitsTest : public ::testing::TestWithParam<LimitCase> {};

// No limit the system sets changes what a run does: a worker's table holds
// none of the run's descriptors and a file a worker finds no descriptor
// for is the run's own thread's; a thread that cannot start leaves its
// share to the others; without /proc the files open as they do with it.
TEST_P(WorkersUnderLimitsTest, RunIsOneWorkersWithoutTheLimit) {
  ScratchDirectory one;
  AreaForWorkers(one);
  const ProgramResult alone = RunWithWorkers(one.root(), {"mail"}, 1);
  const std::map<std::string, std::string> expected = Files(one);
  for (const unsigned workers : GetParam().workers) {
    ScratchDirectory dir;
    AreaForWorkers(dir);
    const ProgramResult result = RunForked(dir.root(), [&] {
      if (!GetParam().set()) return kLimitNotSet;
      PortableHost host(MakeHostSystem(), {"mail"});
      return namemend::Run(host, WorkersOf(host, workers));
    });
    if (result.exitCode == kLimitNotSet) {
      GTEST_SKIP() << "the limit cannot be set here";
    }
    EXPECT_EQ(result.exitCode, 0) << workers << " workers";
    EXPECT_EQ(result.errors, "") << workers << " workers";
    EXPECT_EQ(result.output, alone.output) << workers << " workers";
    EXPECT_EQ(Files(dir), expected) << workers << " workers";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Limits, WorkersUnderLimitsTest,
    ::testing::Values(
        LimitCase{
            "EightDescriptors", [] { return FewDescriptors(8); }, {1, 3, 8}},
        LimitCase{
            "TenDescriptors", [] { return FewDescriptors(10); }, {1, 3, 8}},
        LimitCase{
            "TwelveDescriptors", [] { return FewDescriptors(12); }, {1, 3, 8}},
        LimitCase{"NoRoomForAThreadStack", NoRoomForAThread, {8}},
        // A mount namespace of the child's own, an empty file system over
        // /proc.
        LimitCase{"WithoutProc", HideProc, {1, 3, 8}}),
    [](const ::testing::TestParamInfo<LimitCase>& info) {
      return std::string(info.param.name);
    });

// A run of four workers in a child where the system starts only `starts`
// of their threads. Its exit code is the hosts made for workers, 254 where
// one was made on the run's own thread (whose descriptor table a worker's
// host may make its own).
ProgramResult RunStartingAtMost(const std::string& directory,
                                std::size_t starts) {
  return RunForked(directory, [&] {
    PortableHost host(MakeHostSystem(), {"mail"});
    RunWorkers workers = WorkersOf(host, 4);
    const std::thread::id runThread = std::this_thread::get_id();
    std::atomic<int> made{0};
    std::atomic<bool> onRunThread{false};
    workers.makeHost = [&]() -> std::unique_ptr<Host> {
      ++made;
      if (std::this_thread::get_id() == runThread) onRunThread = true;
      return host.MakeWorker();
    };
    std::size_t started = 0;
    workers.startThread = [&](std::function<void()> run) {
      if (started == starts) {
        throw std::system_error(
            std::make_error_code(std::errc::resource_unavailable_try_again));
      }
      ++started;
      return std::jthread(std::move(run));
    };
    Run(host, workers);
    return onRunThread ? 254 : made.load();
  });
}

// Workers whose threads the system will not start leave their share to
// those that did, down to the run's own thread alone: the run does what
// one worker does, and no worker's host is made on the run's thread.
TEST(WorkersWithoutThreads, LeaveTheirShareAndMakeNoHostOnTheRunsThread) {
  ScratchDirectory one;
  AreaForWorkers(one);
  const ProgramResult alone = RunWithWorkers(one.root(), {"mail"}, 1);
  const std::map<std::string, std::string> expected = Files(one);
  for (const std::size_t starts : {0, 1, 2}) {
    ScratchDirectory dir;
    AreaForWorkers(dir);
    const ProgramResult result = RunStartingAtMost(dir.root(), starts);
    EXPECT_EQ(result.exitCode, static_cast<int>(starts)) << starts;
    EXPECT_EQ(result.output, alone.output) << starts;
    EXPECT_EQ(Files(dir), expected) << starts;
  }
}

// A run of the program's own choice in a child allowed only these CPUs;
// its exit code is the number of workers that rewrote files (the run's
// own thread and every host made for one more), 255 when the child could
// not be so confined.
ProgramResult RunOnCpus(const std::string& directory,
                        const std::vector<int>& cpus) {
  return RunForked(directory, [&] {
    if (!AllowOnly(cpus)) return 255;
    PortableHost host(MakeHostSystem(), {"mail"});
    RunWorkers workers = WorkersOf(host, RunWorkers::kChosen);
    std::atomic<int> made{0};
    workers.makeHost = [&host, &made]() -> std::unique_ptr<Host> {
      ++made;
      return host.MakeWorker();
    };
    Run(host, workers);
    return 1 + made.load();
  });
}

// However many CPUs the machine has, a run allowed fewer starts no more
// workers than it may use, and does what one worker does.
TEST(WorkersOnAllowedCpus, NoMoreWorkersThanCpusAllowed) {
  const std::vector<int> allowed = AllowedCpus();
  if (allowed.empty()) GTEST_SKIP() << "no affinity mask here";
  ScratchDirectory one;
  AreaForWorkers(one);
  const ProgramResult alone = RunWithWorkers(one.root(), {"mail"}, 1);
  const std::map<std::string, std::string> expected = Files(one);

  for (const int count : {1, 2}) {
    if (static_cast<std::size_t>(count) > allowed.size()) continue;
    ScratchDirectory dir;
    AreaForWorkers(dir);
    const ProgramResult result = RunOnCpus(
        dir.root(), std::vector<int>(allowed.begin(), allowed.begin() + count));
    EXPECT_EQ(result.exitCode, count) << count << " CPUs";
    EXPECT_EQ(result.output, alone.output) << count << " CPUs";
    EXPECT_EQ(Files(dir), expected) << count << " CPUs";
  }
}

}  // namespace
}  // namespace namemend::testing
