// The whole run with its message files shared out among workers, through
// the library's entry point (in a child process, on real directories): for
// every area below, each number of workers gives the transcript, the exit
// code and every file's bytes that one worker gives.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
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
                      // In byte order after 2999.MSG, before 3.MSG.
                      dir.File("mail/2999X.MSG", NameField("Old"));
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
                    /*lock_one=*/true},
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
        WorkersCase{"NoMessageFiles",
                    [](const ScratchDirectory& dir) {
                      dir.File("NAMEMEND.CFG", kMap);
                      dir.File("mail/NOTES.TXT", NameField("Old"));
                    }}),
    [](const ::testing::TestParamInfo<WorkersCase>& info) {
      return std::string(info.param.name);
    });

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
  one.File("NAMEMEND.CFG", kMap);
  ManyFiles(one, 2000);  // enough for 16 workers where 16 CPUs are allowed
  const ProgramResult alone = RunWithWorkers(one.root(), {"mail"}, 1);
  const std::map<std::string, std::string> expected = Files(one);

  for (const int count : {1, 2}) {
    if (static_cast<std::size_t>(count) > allowed.size()) continue;
    ScratchDirectory dir;
    dir.File("NAMEMEND.CFG", kMap);
    ManyFiles(dir, 2000);
    const ProgramResult result = RunOnCpus(
        dir.root(), std::vector<int>(allowed.begin(), allowed.begin() + count));
    EXPECT_EQ(result.exitCode, count) << count << " CPUs";
    EXPECT_EQ(result.output, alone.output) << count << " CPUs";
    EXPECT_EQ(Files(dir), expected) << count << " CPUs";
  }
}

}  // namespace
}  // namespace namemend::testing
