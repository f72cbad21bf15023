/*
 * Checks the two steps that turn a DOS name into a host path. ExactHostPath is tested as text
 * alone, through tables of names and expected spellings. ResolveIgnoringCase needs real entries,
 * so its fixture builds a small scratch tree for each test, and Resolve strips the tree's root so
 * that expectations stay relative. One test also changes the process's current directory and has
 * to put it back.
 */
#include "host/posix/posix_path_resolver.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "host/posix/posix_scratch_tree.h"

namespace namemend {
namespace {

TEST(ExactHostPathTest, ReadsSeparatorsDrivesAndEmptyComponents) {
  const struct {
    const char* dos;
    const char* host;
  } cases[] = {
      {"MSGS", "MSGS"},
      {"MSGS\\1.MSG", "MSGS/1.MSG"},
      {"msgs/1.msg", "msgs/1.msg"},
      {"MSGS/\\*.MSG", "MSGS/*.MSG"},  // a directory typed with a slash
      {"a//b\\\\c", "a/b/c"},
      {"MSGS\\", "MSGS"},
      {"\\", "/"},
      {"/home/sysop", "/home/sysop"},
      {"\\HOME\\SYSOP", "/HOME/SYSOP"},
      {"C:", "/"},
      {"c:", "/"},
      {"C:\\", "/"},
      {"C:/home", "/home"},
      {"C:home", "/home"},  // the rest is read from the root
      {"", "."},
      {".", "."},
      {"..\\x", "../x"},
      {"./x/../y", "./x/../y"},
      {"1:x", "1:x"},  // not a drive letter: an ordinary name
      {"A:B:C", nullptr},
  };
  for (const auto& c : cases) {
    // Starts non-empty so that a result appended to the old text, instead of replacing it, fails
    // the comparison.
    std::string host = "left over";
    const std::uint16_t error = ExactHostPath(c.dos, host);
    // A null host marks a name that must be refused with 3; what the string then holds is not
    // checked.
    if (c.host == nullptr) {
      EXPECT_EQ(error, 3) << c.dos;
      continue;
    }
    EXPECT_EQ(error, 0) << c.dos;
    EXPECT_EQ(host, c.host) << c.dos;
  }
}

TEST(ExactHostPathTest, RefusesEveryDriveButC) {
  for (const char* name : {"D:", "d:\\x", "A:/", "z:file", "B:\\MSGS\\"}) {
    std::string host;
    EXPECT_EQ(ExactHostPath(name, host), 3) << name;
  }
}

class ResolveIgnoringCaseTest : public ::testing::Test {
 protected:
  // root/mail/inbox/1.msg, root/notes (a file), three twins of NOTE.TXT.
  void SetUp() override {
    tree_.Directory("mail");
    tree_.Directory("mail/inbox");
    tree_.File("mail/inbox/1.msg");
    tree_.File("notes");
    // These three names differ only in case, so they are separate entries only on a file system
    // that tells case apart.
    tree_.File("note.txt");
    tree_.File("nOTE.txt");
    tree_.File("Note.txt");
  }

  // The resolved form of the path inside the tree, or "error N".
  std::string Resolve(const std::string& relative) {
    std::string path = tree_.Path(relative);
    const std::uint16_t error = ResolveIgnoringCase(path);
    if (error != 0) return "error " + std::to_string(error);
    // Cutting at the root's length works because resolving never changes the path's length; the 1
    // skips the slash after the root.
    return path.substr(tree_.root().size() + 1);
  }

  PosixScratchTree tree_;
};

TEST_F(ResolveIgnoringCaseTest, FindsLowerCaseEntriesFromCapitals) {
  EXPECT_EQ(Resolve("MAIL/INBOX/1.MSG"), "mail/inbox/1.msg");
  EXPECT_EQ(Resolve("Mail/inBox"), "mail/inbox");
  EXPECT_EQ(Resolve("mail/inbox/1.msg"), "mail/inbox/1.msg");
}

TEST_F(ResolveIgnoringCaseTest, PrefersTheExactSpellingThenTheLowestTwin) {
  EXPECT_EQ(Resolve("note.txt"), "note.txt");
  EXPECT_EQ(Resolve("nOTE.txt"), "nOTE.txt");
  EXPECT_EQ(Resolve("NOTE.TXT"), "Note.txt");  // "N" 4Eh before "n" 6Eh
}

TEST_F(ResolveIgnoringCaseTest, KeepsDotAndDotDot) {
  EXPECT_EQ(Resolve("MAIL/../MAIL/./INBOX/1.MSG"),
            "mail/../mail/./inbox/1.msg");
}

TEST_F(ResolveIgnoringCaseTest, TellsAMissingFileFromAMissingDirectory) {
  // Calls ResolveIgnoringCase directly, because Resolve gives only the error number and drops the
  // rewritten path.
  std::string path = tree_.Path("MAIL/INBOX/NEW.MSG");
  EXPECT_EQ(ResolveIgnoringCase(path), 2);
  // The directories are resolved; the missing name keeps its spelling.
  EXPECT_EQ(path, tree_.Path("mail/inbox/NEW.MSG"));

  // OUTBOX is missing too, but a component follows it, so the answer is 3 and not 2.
  EXPECT_EQ(Resolve("MAIL/OUTBOX/1.MSG"), "error 3");
  EXPECT_EQ(Resolve("NOTES/1.MSG"), "error 3");  // a file is no directory
  EXPECT_EQ(Resolve("notes/1.msg"), "error 3");
}

TEST_F(ResolveIgnoringCaseTest, ResolvesFromTheCurrentDirectory) {
  char saved[PATH_MAX];
  ASSERT_NE(getcwd(saved, sizeof(saved)), nullptr);
  ASSERT_EQ(chdir(tree_.root().c_str()), 0);
  std::string path = "MAIL/INBOX/1.MSG";
  // The result is kept and checked only after the old directory is restored, since chdir affects
  // the whole process.
  const std::uint16_t error = ResolveIgnoringCase(path);
  ASSERT_EQ(chdir(saved), 0);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(path, "mail/inbox/1.msg");
}

}  // namespace
}  // namespace namemend
