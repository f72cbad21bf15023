/*
 * Checks the reading of cgroup text and the arithmetic on CPU counts against literal strings, so
 * those cases depend on neither /proc nor /sys of the machine. The last test asks the running
 * kernel instead: it narrows the affinity mask in a forked child, which hands its count back as
 * its exit status. Only the child's mask changes, so the parent and later tests keep theirs.
 */
#include "host/posix/cpu_allowance.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "host/posix/posix_cpu_mask.h"

namespace namemend {
namespace {

TEST(UnifiedCgroupOf, ThePathOfTheUnifiedLineFromTheRoot) {
  struct Case {
    const char* name = nullptr;
    const char* text = nullptr;
    std::optional<std::string> path;
  };
  // The prefix must open the line, so "10::/a" is passed over. "/a/.." is refused because a slash
  // is appended before the search for "/../"; "/a..b/..." holds no such part.
  const Case cases[] = {
      {"unified only", "0::/user.slice/session-4.scope\n",
       "/user.slice/session-4.scope"},
      {"root", "0::/\n", "/"},
      {"no line end", "0::/a", "/a"},
      {"among v1 lines",
       "12:cpu,cpuacct:/docker/x\n1:name=systemd:/init.scope\n0::/init.scope\n",
       "/init.scope"},
      {"blank in a name", "0::/a b/c\n", "/a b/c"},
      {"trailing slash", "0::/a/\n", "/a"},
      {"v1 only", "4:cpu,cpuacct:/\n3:memory:/\n", std::nullopt},
      {"empty", "", std::nullopt},
      {"no path", "0::\n", std::nullopt},
      {"not from the root", "0::a/b\n", std::nullopt},
      {"up out of the namespace", "0::/../../other\n", std::nullopt},
      {"up at the end", "0::/a/..\n", std::nullopt},
      {"dots in a name", "0::/a..b/...\n", "/a..b/..."},
      {"doubled slash", "0::/a//b\n", std::nullopt},
      {"another hierarchy 0", "10::/a\n0::/b\n", "/b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UnifiedCgroupOf(c.text), c.path) << c.name;
  }
}

TEST(CpusOfQuota, TheQuotaOverThePeriodRoundedUp) {
  struct Case {
    const char* text;
    unsigned cpus;
  };
  // 150000 over 100000 leaves 50000, which adds a CPU to make 2. The largest 64-bit quota still
  // parses and its count is capped, while twenty nines fail the overflow check and give 0.
  const Case cases[] = {
      {"max 100000\n", 0},  // no limit
      {"max\n", 0},
      {"200000 100000\n", 2},
      {"150000 100000\n", 2},
      {"100001 100000\n", 2},
      {"100000 100000", 1},
      {"1000 100000\n", 1},  // a sliver of one CPU is one
      {"  300000\t100000  \n", 3},
      {"1000000 1000\n", 1000},
      {"18446744073709551615 1\n", 4294967295U},  // held at the most
      {"0 100000\n", 0},                          // no such quota: not known
      {"100000 0\n", 0},
      {"100000\n", 0},
      {"", 0},
      {"-200000 100000\n", 0},
      {"2e5 100000\n", 0},
      {"200000 100000 7\n", 0},
      {"99999999999999999999 1\n", 0},  // past 64 bits
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CpusOfQuota(c.text), c.cpus) << '"' << c.text << '"';
  }
}

// A quota set on a cgroup above the process's bounds it as well.
TEST(QuotaFilesOf, TheCgroupsOwnAndEveryOneAboveIt) {
  using Files = std::vector<std::string>;
  EXPECT_EQ(QuotaFilesOf("/"), Files{"/sys/fs/cgroup/cpu.max"});
  // The only slash of "/a" is its first character, so the cut keeps "/", and the root ends the
  // walk.
  EXPECT_EQ(QuotaFilesOf("/a"),
            (Files{"/sys/fs/cgroup/a/cpu.max", "/sys/fs/cgroup/cpu.max"}));
  EXPECT_EQ(
      QuotaFilesOf("/kubepods/pod 1/c"),
      (Files{"/sys/fs/cgroup/kubepods/pod 1/c/cpu.max",
             "/sys/fs/cgroup/kubepods/pod 1/cpu.max",
             "/sys/fs/cgroup/kubepods/cpu.max", "/sys/fs/cgroup/cpu.max"}));
}

TEST(FewerCpus, TheFewerOfWhatIsKnown) {
  EXPECT_EQ(FewerCpus(16, 0), 16U);
  EXPECT_EQ(FewerCpus(16, 2), 2U);
  EXPECT_EQ(FewerCpus(2, 16), 2U);
  EXPECT_EQ(FewerCpus(0, 3), 3U);
  EXPECT_EQ(FewerCpus(0, 0), 0U);
}

// What UsableCpus gives in a child allowed only the first count CPUs of
// this process's; -1 when the child could not be so confined.
int UsableCpusOnFirst(std::size_t count) {
  const std::vector<int> allowed = AllowedCpus();
  const pid_t child = fork();
  if (child == 0) {
    // The caller must make sure that count is at most allowed.size(), or this range runs past the
    // end.
    const std::vector<int> first(allowed.begin(),
                                 allowed.begin() + static_cast<long>(count));
    if (!AllowOnly(first)) _exit(255);
    // An exit status keeps 8 bits, so 300 would arrive as 44; the cap also leaves 255 to mean
    // failure. _exit skips flushing output buffers copied from the parent.
    _exit(static_cast<int>(std::min(UsableCpus(), 254U)));
  }
  int status = 0;
  // A failed fork is tested first, since waitpid(-1) would wait for any child.
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) == 255) {
    return -1;
  }
  return WEXITSTATUS(status);
}

TEST(UsableCpus, FollowsTheAffinityMask) {
  const std::vector<int> allowed = AllowedCpus();
  if (allowed.empty()) GTEST_SKIP() << "no affinity mask here";
  const unsigned all = UsableCpus();
  EXPECT_GE(all, 1U);
  EXPECT_LE(all, allowed.size());  // a quota may allow fewer
  // Exact under any quota, because a known quota rounds up to at least 1.
  EXPECT_EQ(UsableCpusOnFirst(1), 1);
  if (allowed.size() < 2) GTEST_SKIP() << "one CPU allowed";
  // A quota of this process's cgroup of one CPU would make it 1.
  EXPECT_EQ(UsableCpusOnFirst(2), static_cast<int>(std::min(all, 2U)));
}

}  // namespace
}  // namespace namemend
