#include "messages/message_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/run_failure.h"
#include "testing/fake_host.h"
#include "testing/name_field.h"

namespace namemend {
namespace {

using std::string_literals::operator""s;

// Only blanks are skipped in front, so a tab stays part of the name, and trailing blanks stay too.
// "/" is not taken for a closing backslash, and only a to z are changed, so the \xe9 bytes pass
// through.
TEST(ScanDirectoryOf, TakesTheTailAsDosWould) {
  struct {
    std::string tail;
    std::string directory;
  } const cases[] = {
      {" c:\\msgs", "C:\\MSGS\\"},
      {" C:\\MSGS\\", "C:\\MSGS\\"},
      {" C:", "C:\\"},
      {" \\", "\\"},
      {"   msgs  ", "MSGS  \\"},
      {" two words", "TWO WORDS\\"},
      {" \tdir", "\tDIR\\"},
      {" abc\rdef", "ABC\\"},
      {" abc\0def"s, "ABC\\"},
      {" mail.old", "MAIL.OLD\\"},
      {" msgs/", "MSGS/\\"},
      {" \xe9t\xe9", "\xe9T\xe9\\"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ScanDirectoryOf(c.tail), c.directory) << c.tail;
  }
}

// The s suffix keeps the NUL in "\0x", which the cut then reduces to nothing.
TEST(ScanDirectoryOf, EmptyOrBlankTailIsAFailure) {
  for (const std::string& tail : {""s, " "s, "    "s, " \r"s, "\0x"s}) {
    EXPECT_THROW(ScanDirectoryOf(tail), RunFailure) << tail;
  }
}

// Only a base name that reads as a number above 0 is handed on; one whose
// number cannot be read (too large for it) stops the scan.
TEST(ScanHandsToRewrite, HandsOnNumbersAboveZeroAndStopsAtAnUnreadableOne) {
  EXPECT_TRUE(ScanHandsToRewrite("1.MSG"));
  EXPECT_TRUE(ScanHandsToRewrite("012.MSG"));
  EXPECT_FALSE(ScanHandsToRewrite("0.MSG"));
  EXPECT_FALSE(ScanHandsToRewrite("-1.MSG"));
  EXPECT_FALSE(ScanHandsToRewrite("README.MSG"));
  EXPECT_THROW(ScanHandsToRewrite("40000.MSG"), RunFailure);
}

class ScanTest : public ::testing::Test {
 protected:
  ScanTest() : context_(host_) {}

  void AddEntry(const std::string& replacement, const std::string& match) {
    nameMap_.Append(replacement, match);
  }
  // True iff the scan opened the file of that DOS name.
  bool WasOpened(const std::string& name) const {
    return std::any_of(host_.calls.begin(), host_.calls.end(),
                       [&](const std::string& call) {
                         return call.rfind("Open " + name + " ", 0) == 0;
                       });
  }

  FakeHost host_;
  RunContext context_;
  NameMap nameMap_;
};

// The empty line, the header line and the empty line after it; a completed scan adds its closing
// lines behind this.
const std::string kHeaderA = "\r\nScanning MSGS\\ ...\r\n\r\n";

TEST_F(ScanTest, RewritesMessageFilesAndClosesWithAnEmptyLine) {
  host_.commandTail = " msgs";
  host_.AddFile("MSGS\\1.MSG", NameField("Joe"));
  host_.AddFile("MSGS\\2.MSG", NameField("Ann"));
  AddEntry("Joseph", "Joe");
  ScanMessages(context_, nameMap_);
  EXPECT_EQ(host_.output, kHeaderA + "\r\n");
  EXPECT_EQ(*host_.FileBytes("MSGS\\1.MSG"), NameField("Joseph"));
  EXPECT_EQ(*host_.FileBytes("MSGS\\2.MSG"), NameField("Ann"));
  EXPECT_EQ(context_.adjustedCount, 1);
  EXPECT_EQ(context_.foundCount, 2);
  EXPECT_EQ(context_.scanDirectory, "MSGS\\");
}

TEST_F(ScanTest, SearchesForMsgFilesWithMaskZero) {
  host_.commandTail = " msgs";
  host_.AddDirectory("MSGS");
  ScanMessages(context_, nameMap_);
  EXPECT_NE(std::find(host_.calls.begin(), host_.calls.end(),
                      "FindFirst MSGS\\*.MSG 0"),
            host_.calls.end());
}

TEST_F(ScanTest, NamesThatAreNoMessageNumberAreCountedButNeverOpened) {
  host_.commandTail = " msgs";
  host_.AddFile("MSGS\\README.MSG", NameField("Joe"));
  host_.AddFile("MSGS\\0.MSG", NameField("Joe"));
  host_.AddFile("MSGS\\-5.MSG", NameField("Joe"));
  AddEntry("Joseph", "Joe");
  ScanMessages(context_, nameMap_);
  EXPECT_EQ(host_.output, kHeaderA + "\r\n");  // no No Files notice
  EXPECT_EQ(context_.foundCount, 3);
  EXPECT_FALSE(WasOpened("MSGS\\README.MSG"));
  EXPECT_FALSE(WasOpened("MSGS\\0.MSG"));
  EXPECT_FALSE(WasOpened("MSGS\\-5.MSG"));
  EXPECT_EQ(context_.adjustedCount, 0);
}

TEST_F(ScanTest, LeadingZerosStillMakeAMessageFile) {
  host_.commandTail = " msgs";
  host_.AddFile("MSGS\\007.MSG", NameField("Joe"));
  AddEntry("Joseph", "Joe");
  ScanMessages(context_, nameMap_);
  EXPECT_EQ(*host_.FileBytes("MSGS\\007.MSG"), NameField("Joseph"));
}

TEST_F(ScanTest, NoMatchingFileGivesTheNoFilesNotice) {
  host_.commandTail = " msgs";
  host_.AddFile("MSGS\\NOTES.TXT", "x");
  ScanMessages(context_, nameMap_);
  EXPECT_EQ(host_.output,
            kHeaderA + "\r\n\a             ** No Files **\r\n\r\n");
  EXPECT_EQ(context_.foundCount, 0);
}

TEST_F(ScanTest, MissingDirectoryGivesTheNoFilesNotice) {
  host_.commandTail = " nowhere";
  ScanMessages(context_, nameMap_);
  EXPECT_EQ(host_.output,
            "\r\nScanning NOWHERE\\ ...\r\n\r\n"
            "\r\n\a             ** No Files **\r\n\r\n");
}

TEST_F(ScanTest, DirectoryWithADotWorksLikeAnyOther) {
  host_.commandTail = " c:\\mail.old";
  host_.AddFile("MAIL.OLD\\12.MSG", NameField("Joe"));
  AddEntry("Joseph", "Joe");
  ScanMessages(context_, nameMap_);
  EXPECT_EQ(*host_.FileBytes("MAIL.OLD\\12.MSG"), NameField("Joseph"));
  EXPECT_TRUE(WasOpened("C:\\MAIL.OLD\\12.MSG"));
}

TEST_F(ScanTest, UnreadableNumberEndsTheScanAndKeepsEarlierRewrites) {
  host_.commandTail = " msgs";
  host_.AddFile("MSGS\\1.MSG", NameField("Joe"));
  host_.AddFile("MSGS\\40000.MSG", NameField("Joe"));
  host_.AddFile("MSGS\\5.MSG", NameField("Joe"));
  AddEntry("Joseph", "Joe");
  EXPECT_THROW(ScanMessages(context_, nameMap_), RunFailure);
  EXPECT_EQ(host_.output, kHeaderA);
  EXPECT_EQ(*host_.FileBytes("MSGS\\1.MSG"), NameField("Joseph"));
  EXPECT_EQ(*host_.FileBytes("MSGS\\5.MSG"),
            NameField("Joe"));  // never reached
  EXPECT_EQ(host_.OpenHandles(), 0);
}

TEST_F(ScanTest, EmptyTailFailsAfterTheFirstEmptyLine) {
  host_.commandTail = "   ";
  EXPECT_THROW(ScanMessages(context_, nameMap_), RunFailure);
  EXPECT_EQ(host_.output, "\r\n");
}

}  // namespace
}  // namespace namemend
