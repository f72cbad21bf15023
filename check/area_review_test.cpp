/*
 * Builds small message areas as real files in a scratch directory and checks what ReviewArea says
 * of them on the host's own system. Each test lays out its files first, then makes the review
 * through the fixture's Review, which turns short words into a command tail under the scratch
 * root. The results are compared as lists in order, so the order of message files and warnings is
 * tested along with their content. Tests that need links, letter case told apart or a directory
 * closed to its user skip themselves where the host does not offer that.
 */
#include "check/area_review.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "host/system_host.h"
#include "testing/scratch_directory.h"

namespace namemend {
namespace {

// A path with "/" between its components, whichever the host writes.
std::string Slashed(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

// The review on this system's own files: host paths are compared with "/"
// between components, whichever the host writes.
class AreaReviewTest : public ::testing::Test {
 protected:
  // The review of the area that the words name, read from the scratch
  // directory (empty words: none).
  AreaReview Review(const std::string& words) {
    // Words of nothing but spaces pass unchanged, so the tail names no directory. Otherwise the
    // leading spaces are dropped and the root goes in front: " mail" becomes a space, the root,
    // "/" and "mail".
    const std::string tail =
        words.find_first_not_of(' ') == std::string::npos
            ? words
            : " " + dir_.root() + "/" +
                  words.substr(words.find_first_not_of(' '));
    return ReviewArea(*system_, tail);
  }
  std::unique_ptr<HostSystem> system_ = MakeHostSystem();
  // Keeps the order of the warnings and any duplicates, so a comparison also fails on a changed
  // order or a repeated warning.
  std::vector<std::string> Codes(const AreaReview& review) {
    std::vector<std::string> codes;
    for (const CheckWarning& warning : review.warnings) {
      codes.emplace_back(CodeWord(warning.code));
    }
    return codes;
  }
  ScratchDirectory dir_;
};

TEST_F(AreaReviewTest, MessageFilesInScanOrderAndTheFirstStoppingName) {
  dir_.File("mail/2.MSG");
  dir_.File("mail/10.MSG");
  dir_.File("mail/0.MSG");
  dir_.File("mail/README.MSG");
  dir_.File("mail/NOTES.TXT");
  dir_.File("mail/40000.MSG");
  dir_.File("mail/99999.MSG");
  dir_.File("mail/7.msg");
  const AreaReview review = Review(" mail");
  EXPECT_TRUE(review.dosDirectory.ends_with("/MAIL\\"));
  EXPECT_EQ(Slashed(review.hostDirectory), Slashed(dir_.root() + "/mail/"));
  EXPECT_TRUE(review.readable);
  // Names go by their bytes, not by number: "10" comes before "2" because '1' is below '2'. 0.MSG,
  // README.MSG and NOTES.TXT are neither handed over nor reported.
  EXPECT_EQ(review.messageFiles,
            (std::vector<std::string>{"10.MSG", "2.MSG", "7.msg"}));
  // 40000.MSG sorts after 2.MSG and before 7.msg, so two files come first. 99999.MSG sorts later
  // still and does not replace it.
  EXPECT_EQ(review.stoppingName, "40000.MSG");
  EXPECT_EQ(review.beforeStopping, 2U);
  // The scan stops at 40000.MSG: 7.msg is never handed to the rewrite.
  EXPECT_EQ(FilesHandedToRewrite(review), 2U);
  EXPECT_TRUE(review.warnings.empty());
}

TEST_F(AreaReviewTest, FilesTheScanPassesOverOrCannotSee) {
  dir_.File("mail/1.MSG");
  dir_.Directory("mail/5.MSG");
  dir_.File("mail/a long name.msg");
  dir_.File("mail/toolongname.msg");
  dir_.File("mail/.msg");  // no base name: no DOS name
  const AreaReview review = Review(" mail");
  // The warnings follow the byte order of the names: ".msg", "5.MSG", "a long name.msg",
  // "toolongname.msg".
  EXPECT_EQ(Codes(review),
            (std::vector<std::string>{"invisible-name", "not-regular",
                                      "invisible-name", "invisible-name"}));
  EXPECT_EQ(Slashed(review.warnings[0].facts.path),
            Slashed(dir_ / "mail/.msg"));
  EXPECT_EQ(Slashed(review.warnings[1].facts.path),
            Slashed(dir_ / "mail/5.MSG"));
  EXPECT_EQ(review.messageFiles, (std::vector<std::string>{"1.MSG"}));
}

TEST_F(AreaReviewTest, LinksAreToldAndPassedOverWhenTheyLeadNowhere) {
  dir_.File("mail/1.MSG");
  dir_.File("target");
  try {
    // The targets are relative to the link's own directory, so "../target" leads from mail to the
    // file beside it, while "../none" leads nowhere.
    dir_.Link("mail/2.MSG", "../target");
    dir_.Link("mail/3.MSG", "../none");
  } catch (const std::exception& refused) {
    GTEST_SKIP() << "no links on this file system: " << refused.what();
  }
  const AreaReview review = Review(" mail");
  EXPECT_EQ(Codes(review), (std::vector<std::string>{"link", "link"}));
  EXPECT_EQ(Slashed(review.warnings[0].facts.path),
            Slashed(dir_ / "mail/2.MSG"));
  EXPECT_NE(
      WarningText(review.warnings[1], Marks::Utf8).find("no regular file"),
      std::string::npos);
  EXPECT_EQ(review.messageFiles, (std::vector<std::string>{"1.MSG", "2.MSG"}));
}

TEST_F(AreaReviewTest, MissingDirectoryAndNoDirectoryStopTheRun) {
  dir_.File("file");
  for (const char* tail : {" none", " file", "", "   "}) {
    const AreaReview review = Review(tail);
    // An assertion that ends the test here, since the next check reads warnings[0].
    ASSERT_EQ(review.warnings.size(), 1U) << tail;
    EXPECT_EQ(SeverityOf(review.warnings[0]), Severity::StopsRun);
    EXPECT_FALSE(review.readable);
  }
  EXPECT_EQ(CodeWord(Review(" none").warnings[0].code), "area-missing");
  EXPECT_EQ(CodeWord(Review("").warnings[0].code), "no-directory");
}

TEST_F(AreaReviewTest, CaseTwinsOnThePathNameTheOneTaken) {
  if (!dir_.TellsLetterCaseApart()) {
    GTEST_SKIP() << "the file system ignores letter case itself";
  }
  dir_.File("Top/mail/1.MSG");
  dir_.File("top/mail/1.MSG");
  const AreaReview review = Review(" top\\mail");
  // The tail asks for "top", yet the path goes through Top: 'T' is below 't' in byte order.
  EXPECT_EQ(Slashed(review.hostDirectory), Slashed(dir_.root() + "/Top/mail/"));
  ASSERT_EQ(Codes(review), (std::vector<std::string>{"case-twins"}));
  EXPECT_EQ(Slashed(review.warnings[0].facts.path), Slashed(dir_ / "Top"));
  EXPECT_NE(
      WarningText(review.warnings[0], Marks::Utf8).find("namemend takes Top"),
      std::string::npos)
      << WarningText(review.warnings[0], Marks::Utf8);
  EXPECT_EQ(review.warnings[0].facts.names,
            (std::vector<std::string>{"Top", "top"}));

  // However the directory lists them, the twins are named in byte order.
  const std::vector<std::string> spellings = {"aREA", "Area", "arEa", "AREA",
                                              "areA", "area", "ArEa"};
  for (const std::string& spelling : spellings) {
    dir_.File(spelling + "/1.MSG");
  }
  const AreaReview many = Review(" area");
  ASSERT_EQ(Codes(many), (std::vector<std::string>{"case-twins"}));
  std::vector<std::string> sorted = spellings;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(many.warnings[0].facts.names, sorted);
}

TEST_F(AreaReviewTest, UnreadableDirectoryStopsTheRun) {
  namespace fs = std::filesystem;
  dir_.File("mail/1.MSG");
  fs::permissions(dir_ / "mail", fs::perms::none);
  // Taking the permissions away does not stop a privileged user, so a trial listing finds out
  // whether the directory is really closed.
  std::error_code error;
  fs::directory_iterator probe(dir_ / "mail", error);
  if (!error) {
    fs::permissions(dir_ / "mail", fs::perms::owner_all);
    GTEST_SKIP() << "this user reads every directory";
  }
  const AreaReview review = Review(" mail");
  // Opened again before the assertion, which leaves the test at once when it fails and would
  // otherwise leave the directory closed.
  fs::permissions(dir_ / "mail", fs::perms::owner_all);
  ASSERT_EQ(Codes(review), (std::vector<std::string>{"area-unreadable"}));
  EXPECT_EQ(SeverityOf(review.warnings[0]), Severity::StopsRun);
}

}  // namespace
}  // namespace namemend
