// namemend-check --save-names and --restore-names, as built, on real
// temporary directories: a save, a run and a restore give every file back;
// a restore after the save changes nothing; and what a hostile save file,
// or an area changed behind the save's back, gets. Nothing is ever written
// outside the saved area, through a link, or to a file that is not the one
// saved; no FIFO or device is ever opened and nothing blocks.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "host/posix/posix_lock_holder.h"
#include "testing/name_field.h"
#include "testing/scratch_directory.h"
#include "tests/program_test_support.h"

namespace namemend::testing {
namespace {

namespace fs = std::filesystem;

ProgramResult RunCheck(const std::string& directory,
                       const std::vector<std::string>& arguments) {
  return RunBinary(NAMEMEND_CHECK_BINARY, directory, arguments, 60);
}

std::string Named(const std::string& name, const std::string& body = "body") {
  return NameField(name) + body;
}

std::int64_t ModifiedAt(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return -1;
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 +
         st.st_mtim.tv_nsec;
}

// Counts the opens of one file system entry from inotify.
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
  // True when the entry was opened since the last call.
  bool WasOpened() {
    alignas(inotify_event) char buffer[4096];
    return read(fd_, buffer, sizeof(buffer)) > 0;
  }

 private:
  int fd_;
  int watch_ = -1;
};

// A character device (as the null device) where the test may make one,
// else a FIFO: an entry that must never be opened.
std::string MakeSpecial(const ScratchDirectory& dir, const std::string& name) {
  std::string path = dir / name;
  if (mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) return path;
  EXPECT_EQ(mkfifo(path.c_str(), 0666), 0) << std::strerror(errno);
  return path;
}

class SaveRestoreTest : public ::testing::Test {
 protected:
  ProgramResult Save(const std::vector<std::string>& more = {}) {
    std::vector<std::string> arguments = more;
    arguments.insert(arguments.end(), {"--save-names", "names.txt", "mail"});
    return RunCheck(dir_.root(), arguments);
  }
  ProgramResult Restore(const std::vector<std::string>& more = {}) {
    std::vector<std::string> arguments = more;
    arguments.insert(arguments.end(), {"--restore-names", dir_ / "names.txt"});
    return RunCheck(dir_.root(), arguments);
  }
  ScratchDirectory dir_;
};

// The names of the file lines of a save, in order.
std::vector<std::string> SavedFileNames(const std::string& text) {
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    if (line.empty() || line[0] < '0' || line[0] > '9') continue;
    names.push_back(line.substr(line.rfind(' ') + 1));
  }
  return names;
}

// True when the directory holds no entry but those named.
bool HoldsOnly(const std::string& directory,
               const std::vector<std::string>& names) {
  for (const auto& entry : fs::directory_iterator(directory)) {
    const std::string name = entry.path().filename().string();
    if (std::find(names.begin(), names.end(), name) == names.end()) {
      return false;
    }
  }
  return true;
}

// Under a tight limit on descriptors a save is whole or fails, leaving no
// file: never a save that lacks files and says it worked.
TEST_F(SaveRestoreTest, UnderFewDescriptorsASaveIsWholeOrFails) {
  if (NAMEMEND_SANITIZED) {
    GTEST_SKIP() << "the sanitizers' runtime needs descriptors of its own";
  }
  constexpr int kFiles = 400;
  dir_.File("NAMEMEND.CFG", "New=Old\r\n");
  for (int i = 1; i <= kFiles; ++i) {
    dir_.File("mail/" + std::to_string(i) + ".MSG", Named("Old"));
  }
  const std::string binary = NAMEMEND_CHECK_BINARY;
  int whole = 0;
  int failed = 0;
  for (const rlim_t limit : {8, 10, 12}) {
    for (int round = 0; round < 4; ++round) {
      const ProgramResult saved = RunForked(dir_.root(), [&] {
        const rlimit few{limit, limit};
        if (setrlimit(RLIMIT_NOFILE, &few) != 0) return 125;
        execl(binary.c_str(), binary.c_str(), "--save-names", "names.txt",
              "mail", static_cast<char*>(nullptr));
        return 127;
      });
      const std::string at =
          "limit " + std::to_string(limit) + " round " + std::to_string(round);
      if (saved.exitCode == 0) {
        ++whole;
        EXPECT_EQ(SavedFileNames(dir_.Read("names.txt")).size(),
                  static_cast<std::size_t>(kFiles))
            << at;
        fs::remove(dir_ / "names.txt");
      } else {
        ++failed;
        EXPECT_EQ(saved.exitCode, 2) << at << ": " << saved.errors;
        EXPECT_NE(saved.errors.find("no names were saved"), std::string::npos)
            << at << ": " << saved.errors;
      }
      EXPECT_TRUE(HoldsOnly(dir_.root(), {"NAMEMEND.CFG", "mail"}))
          << at << ": a file was left behind";
    }
  }
  EXPECT_EQ(whole + failed, 12);
}

// Where the run would write nothing, a save says why and fails, leaving no
// file: an empty save would be of no use once the map is mended.
TEST_F(SaveRestoreTest, SaveWhereTheRunWritesNothingFails) {
  const struct {
    const char* name;
    std::string map;
    std::string area;
    std::string why;
  } cases[] = {
      {"RejectedMap", "A=B\r\nC\r\n", "mail", "rejected"},
      {"NoSuchArea", "A=B\r\n", "nosuchdir", "is missing"},
      {"NoMessageFiles", "A=B\r\n", "empty", "no message files"},
      {"NoMap", "", "mail", "cannot be read"},
  };
  dir_.File("mail/1.MSG", Named("B"));
  fs::create_directory(dir_ / "empty");
  for (const auto& c : cases) {
    fs::remove(dir_ / "NAMEMEND.CFG");
    if (!c.map.empty()) dir_.File("NAMEMEND.CFG", c.map);
    const ProgramResult saved =
        RunCheck(dir_.root(), {"--save-names", "names.txt", c.area});
    EXPECT_EQ(saved.exitCode, 2) << c.name << ": " << saved.output;
    EXPECT_NE(saved.errors.find(c.why), std::string::npos)
        << c.name << ": " << saved.errors;
    EXPECT_FALSE(fs::exists(dir_ / "names.txt")) << c.name;
  }
}

// A base name that stops the run: the files before it are saved, and the
// save says where the run will stop.
TEST_F(SaveRestoreTest, SaveHoldsTheFilesBeforeAStoppingName) {
  dir_.File("NAMEMEND.CFG", "New=Old\r\n");
  dir_.File("mail/1.MSG", Named("Old"));
  dir_.File("mail/2.MSG", Named("Old"));
  dir_.File("mail/99999.MSG", Named("Old"));
  dir_.File("mail/999999.MSG", Named("Old"));
  const ProgramResult saved = Save();
  ASSERT_EQ(saved.exitCode, 0) << saved.errors;
  EXPECT_EQ(SavedFileNames(dir_.Read("names.txt")),
            (std::vector<std::string>{"1.MSG", "2.MSG"}));
  EXPECT_NE(saved.output.find("the run will stop at"), std::string::npos)
      << saved.output;
  EXPECT_NE(saved.output.find("99999.MSG"), std::string::npos) << saved.output;
}

// One file under two names: saved under both, and after a run the restore
// gives it back and tells it under each name.
TEST_F(SaveRestoreTest, FileWithTwoNamesComesBackAfterARun) {
  dir_.File("NAMEMEND.CFG", "New=Old\r\n");
  dir_.File("mail/1.MSG", Named("Old"));
  dir_.File("mail/5.MSG", Named("Old", "other"));
  ASSERT_EQ(link((dir_ / "mail/1.MSG").c_str(), (dir_ / "mail/9.MSG").c_str()),
            0);
  const std::string before = dir_.Read("mail/1.MSG");
  ASSERT_EQ(Save().exitCode, 0);
  EXPECT_EQ(SavedFileNames(dir_.Read("names.txt")),
            (std::vector<std::string>{"1.MSG", "5.MSG", "9.MSG"}));
  RunProgram(dir_.root(), {"mail"});
  ASSERT_NE(dir_.Read("mail/1.MSG"), before);
  const ProgramResult restored = Restore();
  EXPECT_EQ(restored.exitCode, 0) << restored.output << restored.errors;
  EXPECT_NE(restored.output.find("restored 1.MSG"), std::string::npos);
  EXPECT_NE(restored.output.find("restored 9.MSG"), std::string::npos);
  EXPECT_NE(restored.output.find("3 restored, 0 unchanged, 0 refused"),
            std::string::npos)
      << restored.output;
  EXPECT_EQ(dir_.Read("mail/1.MSG"), before);
}

// A huge file is refused by its first line, without reading it whole.
TEST_F(SaveRestoreTest, HugeFileIsRefusedByItsFirstLine) {
  const std::string huge = dir_ / "names.txt";
  { std::ofstream made(huge); }
  ASSERT_EQ(truncate(huge.c_str(), 3LL << 30), 0) << std::strerror(errno);
  const ProgramResult restored = Restore();
  EXPECT_EQ(restored.exitCode, 2);
  EXPECT_NE(restored.errors.find("line 1: "), std::string::npos)
      << restored.errors;
}

// A file deleted after the save and made again under the same inode number
// is another file: its birth time tells it, and the restore leaves it.
TEST_F(SaveRestoreTest, FileMadeAgainUnderTheSameInodeIsRefused) {
  dir_.File("NAMEMEND.CFG", "New=Old\r\n");
  dir_.File("mail/1.MSG", Named("Old"));
  ASSERT_EQ(Save().exitCode, 0);
  RunProgram(dir_.root(), {"mail"});
  const std::string path = dir_ / "mail/1.MSG";
  const std::string runLeft = dir_.Read("mail/1.MSG");
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  const ino_t inode = st.st_ino;
  bool reused = false;
  for (int attempt = 0; attempt < 200 && !reused; ++attempt) {
    ASSERT_EQ(unlink(path.c_str()), 0);
    dir_.File("mail/1.MSG", runLeft);
    reused = stat(path.c_str(), &st) == 0 && st.st_ino == inode;
  }
  if (!reused) GTEST_SKIP() << "the file system gave no inode number again";
  const ProgramResult restored = Restore();
  EXPECT_EQ(restored.exitCode, 1) << restored.output;
  EXPECT_NE(restored.output.find("not the file that was saved"),
            std::string::npos)
      << restored.output;
  EXPECT_EQ(dir_.Read("mail/1.MSG"), runLeft);
}

// A save onto a full disk fails in the system's words and leaves no part
// of itself behind.
TEST_F(SaveRestoreTest, SaveOntoAFullDiskFailsLeavingNothing) {
  dir_.File("NAMEMEND.CFG", "New=Old\r\n");
  for (int i = 1; i <= 200; ++i) {
    dir_.File("mail/" + std::to_string(i) + ".MSG", Named("Old"));
  }
  const std::string disk = dir_ / "disk";
  fs::create_directory(disk);
  if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0) {
    GTEST_SKIP() << "no small file system can be mounted here: "
                 << std::strerror(errno);
  }
  {
    std::ofstream fill(disk + "/fill");
    fill << std::string(60000, 'x');
  }
  const ProgramResult saved =
      RunCheck(dir_.root(), {"--save-names", "disk/names.txt", "mail"});
  const std::vector<std::string> left = [&] {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(disk)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }();
  umount2(disk.c_str(), MNT_DETACH);
  EXPECT_EQ(saved.exitCode, 2) << saved.output;
  EXPECT_NE(saved.errors.find("No space left on device"), std::string::npos)
      << saved.errors;
  EXPECT_EQ(left, std::vector<std::string>{"fill"});
}

// A forced save onto a name that is a second link of another file takes
// the name over: the other file keeps every byte.
TEST_F(SaveRestoreTest, ForcedSaveOntoASecondNameLeavesTheOtherFile) {
  dir_.File("NAMEMEND.CFG", "New=Old\r\n");
  dir_.File("mail/1.MSG", Named("Old"));
  dir_.File("keep.txt", "another file's bytes");
  ASSERT_EQ(link((dir_ / "keep.txt").c_str(), (dir_ / "names.txt").c_str()), 0);
  ASSERT_EQ(Save({"--force"}).exitCode, 0);
  EXPECT_EQ(dir_.Read("keep.txt"), "another file's bytes");
  EXPECT_TRUE(dir_.Read("names.txt").starts_with("namemend-check names 3\n"));
}

// The companion's failures are told in the system's words, the DOS code
// after them.
TEST_F(SaveRestoreTest, FailuresAreToldInTheSystemsWords) {
  dir_.File("NAMEMEND.CFG", "New=Old\r\n");
  dir_.File("mail/1.MSG", Named("Old"));
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    std::string words;
  } cases[] = {
      {"RestoreOfNoFile",
       {"--restore-names", "missing.txt"},
       "missing.txt: cannot be read: No such file or directory (DOS error 2)"},
      {"SaveWithAMissingConfig",
       {"--config", "missing.cfg", "--save-names", "names.txt", "mail"},
       "missing.cfg: cannot be read: No such file or directory (DOS error 2)"},
      {"SaveIntoNoDirectory",
       {"--save-names", "nodir/names.txt", "mail"},
       "nodir/names.txt: cannot be written: No such file or directory"},
  };
  for (const auto& c : cases) {
    const ProgramResult result = RunCheck(dir_.root(), c.arguments);
    EXPECT_EQ(result.exitCode, 2) << c.name;
    EXPECT_NE(result.errors.find(c.words), std::string::npos)
        << c.name << ": " << result.errors;
  }
}

// A save of format 2, which users hold, still restores, with a note that
// its end cannot be checked.
TEST_F(SaveRestoreTest, SaveOfTheSecondFormatRestoresWithANote) {
  dir_.File("NAMEMEND.CFG", "New=Old\r\n");
  dir_.File("mail/1.MSG", Named("Old"));
  ASSERT_EQ(Save().exitCode, 0);
  std::string text = dir_.Read("names.txt");
  text.replace(0, text.find('\n'), "namemend-check names 2");
  text.erase(text.rfind("end "));
  fs::remove(dir_ / "names.txt");
  dir_.File("names.txt", text);
  RunProgram(dir_.root(), {"mail"});
  const ProgramResult restored = Restore();
  EXPECT_EQ(restored.exitCode, 0) << restored.output << restored.errors;
  EXPECT_NE(restored.errors.find("format 2"), std::string::npos)
      << restored.errors;
  EXPECT_EQ(dir_.Read("mail/1.MSG"), Named("Old"));
}

TEST_F(SaveRestoreTest, RunThenRestoreGivesEveryFileBackByteForByte) {
  dir_.File("NAMEMEND.CFG", "New Name=Old\r\nOther=Two\r\n");
  constexpr int kFiles = 3000;
  std::map<std::string, std::string> before;
  for (int i = 1; i <= kFiles; ++i) {
    const std::string name = i % 3 == 0 ? "Old" : i % 3 == 1 ? "Two" : "Keep";
    const std::string file = "mail/" + std::to_string(i) + ".MSG";
    dir_.File(file, Named(name, "body " + std::to_string(i)));
    before[file] = dir_.Read(file);
  }
  dir_.File("mail/9999.MSG", "x");  // shorter than a name field
  before["mail/9999.MSG"] = "x";
  const ProgramResult saved = Save();
  ASSERT_EQ(saved.exitCode, 0) << saved.errors;
  struct stat st {};
  ASSERT_EQ(stat((dir_ / "names.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0077, 0u) << "the save is readable by others";

  const ProgramResult run = RunProgram(dir_.root(), {"mail"});
  EXPECT_NE(run.output.find(" 2000 messages adjusted"), std::string::npos);
  ASSERT_NE(dir_.Read("mail/3.MSG"), before["mail/3.MSG"]);
  const ProgramResult restored = Restore();
  EXPECT_EQ(restored.exitCode, 0) << restored.output << restored.errors;
  EXPECT_NE(restored.output.find("2000 restored, 1001 unchanged, 0 refused"),
            std::string::npos)
      << restored.output;
  for (const auto& [file, bytes] : before) {
    ASSERT_EQ(dir_.Read(file), bytes) << file;
  }
}

// Straight after a save nothing differs: nothing is written, and no file's
// time changes.
TEST_F(SaveRestoreTest, RestoreRightAfterTheSaveTouchesNothing) {
  dir_.File("NAMEMEND.CFG", "New=Old\r\n");
  for (int i = 1; i <= 20; ++i) {
    dir_.File("mail/" + std::to_string(i) + ".MSG", Named("Old"));
    dir_.Touch("mail/" + std::to_string(i) + ".MSG", 1000000 + i);
  }
  ASSERT_EQ(Save().exitCode, 0);
  const ProgramResult restored = Restore();
  EXPECT_EQ(restored.exitCode, 0);
  EXPECT_NE(restored.output.find("0 restored, 20 unchanged, 0 refused"),
            std::string::npos)
      << restored.output;
  for (int i = 1; i <= 20; ++i) {
    EXPECT_EQ(ModifiedAt(dir_ / ("mail/" + std::to_string(i) + ".MSG")),
              (1000000LL + i) * 1000000000LL);
  }
}

// The save file itself is made like a new DOS file: never through a link
// and never over an existing file unless --force is given, and then only
// over a regular file.
TEST_F(SaveRestoreTest, SaveFileIsNeverWrittenThroughALinkOrOverAFile) {
  dir_.File("NAMEMEND.CFG", "New=Old\r\n");
  dir_.File("mail/1.MSG", Named("Old"));
  dir_.File("victim", "keep me");
  dir_.Link("names.txt", dir_ / "victim");
  for (const bool force : {false, true}) {
    const ProgramResult saved = force ? Save({"--force"}) : Save();
    EXPECT_EQ(saved.exitCode, 2) << force;
    EXPECT_NE(saved.errors, "") << force;
    EXPECT_EQ(dir_.Read("victim"), "keep me") << force;
  }
  fs::remove(dir_ / "names.txt");
  dir_.File("names.txt", "an older save");
  EXPECT_EQ(Save().exitCode, 2);
  EXPECT_EQ(dir_.Read("names.txt"), "an older save");
  EXPECT_EQ(Save({"--force"}).exitCode, 0);
  EXPECT_TRUE(dir_.Read("names.txt").starts_with("namemend-check names 3\n"));
}

// A message file that is a link is never read for the save: the bytes of
// what it leads to (which the run never writes) stay out of the save file.
TEST_F(SaveRestoreTest, SaveNeverReadsThroughALink) {
  dir_.File("NAMEMEND.CFG", "New=Old\r\n");
  dir_.File("mail/1.MSG", Named("Old"));
  dir_.File("secret", Named("SECRETSECRET"), 0600);
  dir_.Link("mail/2.MSG", dir_ / "secret");
  ASSERT_EQ(Save().exitCode, 0);
  const std::string saved = dir_.Read("names.txt");
  EXPECT_EQ(saved.find("5345435245545345435245"), std::string::npos) << saved;
  EXPECT_EQ(saved.find(" 2.MSG\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find(" 1.MSG\n"), std::string::npos) << saved;
}

// What the area looks like at the restore, after a save and a run: each
// case changes 1.MSG (and what lies around it) and says what the restore
// must answer for it, and the bytes every file must hold afterwards.
struct ChangedAreaCase {
  const char* name;
  std::function<void(const ScratchDirectory&)> change;
  std::vector<std::string> options;
  const char* answer;  // in the restore's line for 1.MSG
  int status;
  std::map<std::string, std::string> bytes;  // what files hold afterwards
};

class ChangedAreaTest : public SaveRestoreTest,
                        public ::testing::WithParamInterface<ChangedAreaCase> {
};

const std::string kSaved = Named("Old");
const std::string kRun = Named("New");
const std::string kOther = Named("Someone else");

TEST_P(ChangedAreaTest, RestoreWritesOnlyTheSavedFileInTheSavedArea) {
  const ChangedAreaCase& c = GetParam();
  dir_.File("NAMEMEND.CFG", "New=Old\r\n");
  dir_.File("area/mail/1.MSG", kSaved);
  dir_.File("area/mail/2.MSG", kSaved);
  dir_.File("elsewhere/mail/1.MSG", kRun);
  dir_.File("elsewhere/target", kRun);
  dir_.Link("mail", "area/mail");  // the area, as the save names it
  ASSERT_EQ(Save().exitCode, 0);
  ASSERT_NE(RunProgram(dir_.root(), {"mail"}).output.find(" 2 messages"),
            std::string::npos);
  c.change(dir_);
  const ProgramResult restored = Restore(c.options);
  EXPECT_EQ(restored.exitCode, c.status) << restored.output << restored.errors;
  EXPECT_NE(restored.output.find(c.answer), std::string::npos)
      << restored.output;
  for (const auto& [file, bytes] : c.bytes) {
    EXPECT_EQ(dir_.Read(file), bytes) << file;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ChangedAreaTest,
    ::testing::Values(
        ChangedAreaCase{"NothingElseChanged",
                        [](const ScratchDirectory&) {},
                        {},
                        "restored 1.MSG",
                        0,
                        {{"area/mail/1.MSG", kSaved}}},
        ChangedAreaCase{
            "ChangedBySomeoneElse",
            [](const ScratchDirectory& dir) {
              dir.File("area/mail/1.MSG", kOther);
            },
            {},
            "refused 1.MSG: changed by someone else",
            1,
            {{"area/mail/1.MSG", kOther}, {"area/mail/2.MSG", kSaved}}},
        ChangedAreaCase{"ChangedBySomeoneElseAndForced",
                        [](const ScratchDirectory& dir) {
                          dir.File("area/mail/1.MSG", kOther);
                        },
                        {"--force"},
                        "restored 1.MSG",
                        0,
                        {{"area/mail/1.MSG", kSaved}}},
        ChangedAreaCase{"SizeChanged",
                        [](const ScratchDirectory& dir) {
                          dir.File("area/mail/1.MSG", kRun + "more");
                        },
                        {"--force"},
                        "refused 1.MSG: its size changed",
                        1,
                        {{"area/mail/1.MSG", kRun + "more"}}},
        ChangedAreaCase{"Gone",
                        [](const ScratchDirectory& dir) {
                          fs::remove(dir / "area/mail/1.MSG");
                        },
                        {},
                        "refused 1.MSG: not found in the area",
                        1,
                        {{"area/mail/2.MSG", kSaved}}},
        ChangedAreaCase{"AnotherFileUnderItsName",
                        [](const ScratchDirectory& dir) {
                          fs::remove(dir / "area/mail/1.MSG");
                          dir.File("area/mail/1.MSG", kRun);
                        },
                        {"--force"},
                        "refused 1.MSG: not the file that was saved",
                        1,
                        {{"area/mail/1.MSG", kRun}}},
        ChangedAreaCase{"LinkInTheLastComponent",
                        [](const ScratchDirectory& dir) {
                          fs::remove(dir / "area/mail/1.MSG");
                          dir.Link("area/mail/1.MSG", dir / "elsewhere/target");
                        },
                        {"--force"},
                        "refused 1.MSG: cannot be opened",
                        1,
                        {{"elsewhere/target", kRun}}},
        ChangedAreaCase{
            "AreaSwappedForALinkToAnotherDirectory",
            [](const ScratchDirectory& dir) {
              fs::remove(dir / "mail");
              dir.Link("mail", "elsewhere/mail");
            },
            {"--force"},
            "refused 1.MSG: not the file that was saved",
            1,
            {{"elsewhere/mail/1.MSG", kRun}, {"area/mail/1.MSG", kRun}}},
        ChangedAreaCase{
            "DirectoryComponentSwapped",
            [](const ScratchDirectory& dir) {
              fs::rename(dir / "area", dir / "area.old");
              fs::create_directory_symlink(dir / "elsewhere", dir / "area");
            },
            {"--force"},
            "refused 1.MSG: not the file that was saved",
            1,
            {{"elsewhere/mail/1.MSG", kRun}, {"area.old/mail/1.MSG", kRun}}},
        ChangedAreaCase{"ReadOnlyNow",
                        [](const ScratchDirectory& dir) {
                          fs::permissions(dir / "area/mail/1.MSG",
                                          fs::perms::owner_read);
                        },
                        {"--force"},
                        "refused 1.MSG: cannot be opened",
                        1,
                        {{"area/mail/1.MSG", kRun}}},
        ChangedAreaCase{
            "FifoInItsPlace",
            [](const ScratchDirectory& dir) {
              fs::remove(dir / "area/mail/1.MSG");
              ASSERT_EQ(mkfifo((dir / "area/mail/1.MSG").c_str(), 0666), 0);
            },
            {"--force"},
            "refused 1.MSG: not found in the area",
            1,
            {{"area/mail/2.MSG", kSaved}}}),
    [](const ::testing::TestParamInfo<ChangedAreaCase>& info) {
      return std::string(info.param.name);
    });

TEST_F(SaveRestoreTest, RestoreLeavesAFieldAnotherProgramHoldsALockOn) {
  dir_.File("NAMEMEND.CFG", "New=Old\r\n");
  dir_.File("mail/1.MSG", kSaved);
  ASSERT_EQ(Save().exitCode, 0);
  RunProgram(dir_.root(), {"mail"});
  LockHolder holder(dir_ / "mail/1.MSG");
  ASSERT_TRUE(holder.held());
  const ProgramResult restored = Restore();
  EXPECT_EQ(restored.exitCode, 1);
  EXPECT_NE(restored.output.find("refused 1.MSG: another program holds a lock"),
            std::string::npos)
      << restored.output;
  EXPECT_EQ(dir_.Read("mail/1.MSG"), kRun);
}

// While saves and restores run again and again, another process swaps
// message files for a device node (a FIFO without the right to make one)
// and back: the node is never opened, nothing blocks, and every message
// file is whole, with the saved or the run's field.
TEST_F(SaveRestoreTest, SpecialFilesSwappedInAreNeverOpenedOrWaitedOn) {
  constexpr int kFiles = 30;
  dir_.File("NAMEMEND.CFG", "New=Old\r\n");
  for (int i = 1; i <= kFiles; ++i) {
    dir_.File("mail/" + std::to_string(i) + ".MSG", kSaved);
  }
  ASSERT_EQ(Save().exitCode, 0);
  RunProgram(dir_.root(), {"mail"});
  const std::string node = MakeSpecial(dir_, "node");
  OpenWatch watch(node);
  ASSERT_TRUE(watch.ready());

  std::atomic<bool> stop{false};
  std::atomic<long> swaps{0};
  std::thread swapper([&] {
    for (int round = 0; !stop.load(); ++round) {
      for (int i = 1; i <= kFiles && !stop.load(); ++i) {
        const std::string name = dir_ / ("mail/" + std::to_string(i) + ".MSG");
        const std::string spare = dir_ / ("mail/" + std::to_string(i) + ".a.b");
        if (round % 2 == 0) {
          if (link(node.c_str(), spare.c_str()) != 0) continue;
        } else {
          const int fd =
              open(spare.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
          if (fd < 0) continue;
          const bool whole = write(fd, kRun.data(), kRun.size()) ==
                             static_cast<ssize_t>(kRun.size());
          close(fd);
          if (!whole) continue;
        }
        if (rename(spare.c_str(), name.c_str()) == 0) ++swaps;
      }
    }
  });
  // At least 40 of each, and more until enough swaps have happened.
  const int rounds = RepeatUntilEnough(
      40, [&] { return swaps.load() > 100; },
      [&](int i) {
        const ProgramResult saved = RunCheck(
            dir_.root(), {"--force", "--save-names", "again.txt", "mail"});
        // An area changed under the save may make it fail whole (2): it
        // ends, and it never leaves a file out with a success.
        EXPECT_GE(saved.exitCode, 0) << "save " << i << " did not end";
        EXPECT_NE(saved.exitCode, 1) << saved.output << saved.errors;
        const ProgramResult restored = Restore({"--force"});
        EXPECT_GE(restored.exitCode, 0) << "restore " << i << " did not end";
        return saved.exitCode >= 0 && saved.exitCode != 1 &&
               restored.exitCode >= 0;
      });
  stop = true;
  swapper.join();
  std::cout << swaps.load() << " swaps during " << rounds
            << " saves and restores\n";
  EXPECT_GE(rounds, 40) << "the saves and restores took too long";
  EXPECT_GT(swaps.load(), 100) << "the area hardly changed";
  EXPECT_FALSE(watch.WasOpened()) << "the node was opened";
  for (int i = 1; i <= kFiles; ++i) {
    const std::string name = "mail/" + std::to_string(i) + ".MSG";
    if (!fs::is_regular_file(fs::symlink_status(dir_ / name))) continue;
    const std::string bytes = dir_.Read(name);
    EXPECT_TRUE(bytes == kSaved || bytes == kRun) << name;
  }
}

}  // namespace
}  // namespace namemend::testing
