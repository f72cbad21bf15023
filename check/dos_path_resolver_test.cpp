/*
 * Puts files in a scratch directory and checks the host path or DOS error that DosPathResolver
 * gives for names in another letter case, with either separator, with a drive, or with a part
 * missing. The files are made before the first Resolve, since the resolver keeps what it learns of
 * a directory.
 */
#include "check/dos_path_resolver.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/scratch_directory.h"

namespace namemend {
namespace {

class DosPathResolverTest : public ::testing::Test {
 protected:
  // These pin the host paths of a host with one tree whose file system
  // tells letter case apart (names found again without regard to case,
  // "/" between components, links): the POSIX host.
  void SetUp() override {
    if (!dir_.TellsLetterCaseApart()) {
      GTEST_SKIP() << "the file system ignores letter case itself";
    }
  }
  ScratchDirectory dir_;
};

TEST_F(DosPathResolverTest, CapitalsFindTheLowerCaseTreeBothSeparators) {
  dir_.File("mail/sub/1.msg", "x");
  DosPathResolver resolver(dir_.root());
  const ResolvedPath resolved = resolver.Resolve("MAIL\\SUB/1.MSG");
  EXPECT_EQ(resolved.error, 0);
  EXPECT_EQ(resolved.host_path, dir_.root() + "/mail/sub/1.msg");
}

// No entry is spelled msg, so the three compete: M sorts below m and S below s, which makes MSG
// the lowest.
TEST_F(DosPathResolverTest, ExactSpellingFirstElseLowestInByteOrder) {
  dir_.File("a/Msg", "x");
  dir_.File("a/mSG", "x");
  dir_.File("a/MSG", "x");
  DosPathResolver resolver(dir_.root());
  EXPECT_EQ(resolver.Resolve("A\\MSG").host_path, dir_.root() + "/a/MSG");
  EXPECT_EQ(resolver.Resolve("A\\msg").host_path, dir_.root() + "/a/MSG");
}

TEST_F(DosPathResolverTest, DriveAndRootNames) {
  dir_.File("x.msg", "x");
  // This current directory shows that names with a root do not depend on it.
  DosPathResolver resolver("/nowhere");
  EXPECT_EQ(resolver.Resolve("C:" + dir_.root() + "\\X.MSG").host_path,
            dir_.root() + "/x.msg");
  EXPECT_EQ(resolver.Resolve(dir_.root() + "/X.MSG").host_path,
            dir_.root() + "/x.msg");
  EXPECT_EQ(resolver.Resolve("D:\\X.MSG").error, 3);
}

// Only the part that was found takes the host's spelling: mail in lower case, NEW.MSG as asked.
TEST_F(DosPathResolverTest, MissingLastComponentKeepsItsSpelling) {
  dir_.Directory("mail");
  DosPathResolver resolver(dir_.root());
  const ResolvedPath last = resolver.Resolve("MAIL\\NEW.MSG");
  EXPECT_EQ(last.error, 2);
  EXPECT_EQ(last.host_path, dir_.root() + "/mail/NEW.MSG");
  EXPECT_EQ(resolver.Resolve("NONE\\1.MSG").error, 3);
}

}  // namespace
}  // namespace namemend
