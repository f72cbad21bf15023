// The whole program on Windows: namemend.exe run on real directories, its
// transcript (standard output to a file: stream mode, CR LF and BEL bytes)
// and the message files' bytes afterwards checked byte for byte. The same
// runs give the same bytes on POSIX (tests/transcript_test.cpp).
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "doslayer/dos_names.h"
#include "host/win32/long_path_files.h"
#include "host/win32/win32_api.h"
#include "host/win32/win32_program_runner.h"
#include "host/win32/win32_text.h"
#include "testing/name_field.h"
#include "testing/scratch_directory.h"

namespace namemend {
namespace {

// The bytes of a message file: the name field, then the body. The same helper builds the input and
// the expected result, so a comparison also shows that the body was left alone.
std::string Named(const std::string& name, const std::string& body = "") {
  return NameField(name) + body;
}

// Starts with its own CR LF, which is why some expected outputs below have one more in front of
// it.
const std::string kTallyZero = "\r\n 0 messages adjusted\r\n";
const std::string kTrouble = "\a\r\nTrouble with NAMEMEND.CFG\r\n";
const std::string kNoFiles = "\r\n\a             ** No Files **\r\n\r\n";

std::string Header(const std::string& directory) {
  return "\r\nScanning " + directory + " ...\r\n\r\n";
}

// Runs the program with the test's own scratch directory as its working directory, so "msgs" and
// NAMEMEND.CFG are found there. Each test gets a new fixture and with it a new directory.
class ProgramRunTest : public ::testing::Test {
 protected:
  ProgramRun Run(const std::vector<std::string>& arguments) {
    ProgramRun run = RunWindowsProgram(NAMEMEND_BINARY, dir_.root(), arguments);
    // The exit code is 0 and standard error empty even for the trouble and rejected outcomes;
    // those show in the output alone.
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.errors, "");
    return run;
  }
  ScratchDirectory dir_;
};

// A configuration line gives the new name before '=' and the name to look for after it; quotes may
// enclose the whole line, as with "Smith, John=JS". Two of the three messages match, hence the
// tally of 2, and the third keeps its bytes.
TEST_F(ProgramRunTest, OutcomeATallyOfTheRewrittenMessages) {
  dir_.File("NAMEMEND.CFG", "Joe Bloggs=JBLOGGS\r\n\"Smith, John=JS\"\r\n");
  dir_.File("msgs/1.MSG", Named("JBLOGGS", "Hello there\r\n"));
  dir_.File("msgs/2.MSG", Named("Someone", "Hi\r\n"));
  dir_.File("msgs/3.MSG", Named("JS", "Body\r\n"));
  EXPECT_EQ(Run({"msgs"}).output,
            Header("MSGS\\") + "\r\n\r\n 2 messages adjusted\r\n");
  EXPECT_EQ(dir_.Read("msgs/1.MSG"), Named("Joe Bloggs", "Hello there\r\n"));
  EXPECT_EQ(dir_.Read("msgs/2.MSG"), Named("Someone", "Hi\r\n"));
  EXPECT_EQ(dir_.Read("msgs/3.MSG"), Named("Smith, John", "Body\r\n"));
}

// A directory holding only a file of another kind and a directory that does not exist give the
// same output, apart from the name in the header.
TEST_F(ProgramRunTest, OutcomeBNoFilesForAnEmptyOrMissingDirectory) {
  dir_.File("NAMEMEND.CFG", "A=B\r\n");
  dir_.File("msgs/NOTES.TXT", "not a message");
  EXPECT_EQ(Run({"msgs"}).output, Header("MSGS\\") + kNoFiles + kTallyZero);
  EXPECT_EQ(Run({"nowhere"}).output,
            Header("NOWHERE\\") + kNoFiles + kTallyZero);
}

// The first line alone would match 1.MSG, but the bad second line rejects the whole configuration.
// No header appears, since the scan is never announced, and the tally still does.
TEST_F(ProgramRunTest, OutcomeCRejectedConfigurationTouchesNothing) {
  dir_.File("NAMEMEND.CFG", "X=JBLOGGS\r\nno equals sign here\r\n");
  dir_.File("msgs/1.MSG", Named("JBLOGGS"));
  EXPECT_EQ(Run({"msgs"}).output,
            "\r\n\aError in config file - aborting.\r\n" + kTallyZero);
  EXPECT_EQ(dir_.Read("msgs/1.MSG"), Named("JBLOGGS"));
}

// Without the configuration file the output is the same with and without an argument.
TEST_F(ProgramRunTest, OutcomeDTroubleWithoutNamemendCfg) {
  dir_.File("msgs/1.MSG", Named("JBLOGGS"));
  EXPECT_EQ(Run({"msgs"}).output, kTrouble);
  EXPECT_EQ(Run({}).output, kTrouble);
  EXPECT_EQ(dir_.Read("msgs/1.MSG"), Named("JBLOGGS"));
  // With the file there, a tail naming no directory is trouble too.
  dir_.File("NAMEMEND.CFG", "X=JBLOGGS\r\n");
  // The CR LF in front tells this case from the one with no configuration file.
  EXPECT_EQ(Run({}).output, "\r\n" + kTrouble);
  EXPECT_EQ(Run({" "}).output, "\r\n" + kTrouble);
}

// The two arguments are joined by a blank into one directory name, "j\xC3\xB6rg \xE6\x97\xA5". The
// header raises only ASCII letters: j, r and g become capitals while the bytes of the other
// characters stay.
TEST_F(ProgramRunTest, ArgumentsArriveInUtf8WhateverTheCodePage) {
  dir_.File("NAMEMEND.CFG", "X=JBLOGGS\r\n");
  dir_.File("j\xC3\xB6rg \xE6\x97\xA5/1.MSG", Named("JBLOGGS"));
  EXPECT_EQ(Run({"j\xC3\xB6rg", "\xE6\x97\xA5"}).output,
            Header("J\xC3\xB6RG \xE6\x97\xA5\\") +
                "\r\n\r\n 1 messages adjusted\r\n");
  EXPECT_EQ(dir_.Read("j\xC3\xB6rg \xE6\x97\xA5/1.MSG"), Named("X"));
}

TEST_F(ProgramRunTest, MessageHeldWithoutSharingIsSkippedAndTheRunGoesOn) {
  dir_.File("NAMEMEND.CFG", "X=JBLOGGS\r\n");
  dir_.File("msgs/1.MSG", Named("JBLOGGS"));
  dir_.File("msgs/2.MSG", Named("JBLOGGS"));
  dir_.File("msgs/3.MSG", Named("JBLOGGS"));
  std::wstring held;
  ASSERT_TRUE(WideFromUtf8(dir_ / "msgs/2.MSG", held));
  // A share mode of 0 makes every other attempt to open the file for reading or writing fail with
  // a sharing violation while this handle is open.
  HANDLE other = CreateFileW(held.c_str(), GENERIC_READ, 0, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  const ProgramRun run = Run({"msgs"});
  // Has to be closed before the checks, or reading 2.MSG back would meet the same violation.
  CloseHandle(other);
  EXPECT_EQ(run.output, Header("MSGS\\") + "\r\n\r\n 2 messages adjusted\r\n");
  EXPECT_EQ(dir_.Read("msgs/1.MSG"), Named("X"));
  EXPECT_EQ(dir_.Read("msgs/2.MSG"), Named("JBLOGGS"));
  EXPECT_EQ(dir_.Read("msgs/3.MSG"), Named("X"));
}

// The output has neither the "No Files" text nor a complaint: the message counts as found, but is
// not rewritten, and the tally stays at 0.
TEST_F(ProgramRunTest, ReadOnlyMessageIsSkippedByItsAttribute) {
  dir_.File("NAMEMEND.CFG", "X=JBLOGGS\r\n");
  dir_.File("msgs/1.MSG", Named("JBLOGGS"), 0444);
  EXPECT_EQ(Run({"msgs"}).output, Header("MSGS\\") + "\r\n" + kTallyZero);
  EXPECT_EQ(dir_.Read("msgs/1.MSG"), Named("JBLOGGS"));
}

TEST_F(ProgramRunTest, HiddenAndSystemMessagesAreNotInTheScan) {
  dir_.File("NAMEMEND.CFG", "X=JBLOGGS\r\n");
  dir_.File("msgs/1.MSG", Named("JBLOGGS"));
  dir_.File("msgs/2.MSG", Named("JBLOGGS"));
  dir_.File("msgs/3.MSG", Named("JBLOGGS"));
  // The attributes are set only once the files have been written, and the plain 1.MSG shows that
  // the scan itself still works.
  for (const auto& [name, attribute] :
       {std::pair{"msgs/2.MSG", FILE_ATTRIBUTE_HIDDEN},
        std::pair{"msgs/3.MSG", FILE_ATTRIBUTE_SYSTEM}}) {
    std::wstring wide;
    ASSERT_TRUE(WideFromUtf8(dir_ / name, wide));
    ASSERT_TRUE(SetFileAttributesW(wide.c_str(), attribute));
  }
  EXPECT_EQ(Run({"msgs"}).output,
            Header("MSGS\\") + "\r\n\r\n 1 messages adjusted\r\n");
  EXPECT_EQ(dir_.Read("msgs/1.MSG"), Named("X"));
  EXPECT_EQ(dir_.Read("msgs/2.MSG"), Named("JBLOGGS"));
  EXPECT_EQ(dir_.Read("msgs/3.MSG"), Named("JBLOGGS"));
}

// Names of devices, alone, with a component below or with an extension, must be treated as areas
// without files. Opening a device for real could wait for input, hence the limit on the time.
TEST_F(ProgramRunTest, DeviceNamesAsTheAreaNeverBlockTheRun) {
  dir_.File("NAMEMEND.CFG", "X=JBLOGGS\r\n");
  for (const char* device : {"con", "NUL", "COM1", "aux\\x", "LPT1.MSG"}) {
    const auto start = std::chrono::steady_clock::now();
    const ProgramRun run = Run({device});
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              std::chrono::seconds(20))
        << device;
    // The 11 characters are CR, LF and "Scanning " with its blank. How the device's name is shown
    // after them is left open.
    EXPECT_EQ(run.output.substr(0, 11), "\r\nScanning ") << device;
    EXPECT_NE(run.output.find(kNoFiles + kTallyZero), std::string::npos)
        << device << ": " << run.output;
  }
}

// A relative name of components below the scratch directory whose full
// name (root, separator, name) has exactly length characters.
std::string DeepName(const std::string& root, std::size_t length) {
  // The root must be short enough for "\deep" and a last component to fit into length, as the
  // subtraction below is unsigned.
  std::string deep = "deep";
  while (root.size() + 1 + deep.size() + 11 < length) deep += "\\abcdefghij";
  // Fills up to the exact length with at most 10 letters. With a root of 40 characters and a
  // length of 253, the loop adds 18 components, deep reaches 202, and 253 - 40 - 2 - 202 gives 9
  // letters: 40 + 1 + 202 + 1 + 9 is 253.
  deep += "\\" + std::string(length - root.size() - 2 - deep.size(), 'z');
  return deep;
}

// Raises ASCII letters only, as the program's header does.
std::string Upper(std::string text) {
  for (char& c : text) c = AsciiUpper(c);
  return text;
}

TEST_F(ProgramRunTest, EveryMessagePastThePathLimitOfOldIsRewritten) {
  dir_.File("NAMEMEND.CFG", "X=JBLOGGS\r\n");
  // The area's full name has 253 and 290 characters: its messages' full
  // names reach past 259 (the old limit) from 1.MSG or 12.MSG on.
  const LongTreeRemoval removal(dir_ / "deep");
  for (const std::size_t length : {253U, 290U}) {
    const std::string area = DeepName(dir_.root(), length);
    ASSERT_EQ((dir_ / area).size(), length);
    MakeLongDirectories(dir_ / area);
    // Names growing by one character step over the limit: below the area of 253, 1.MSG gives 253 +
    // 1 + 5 = 259 and 12.MSG gives 260. Below the area of 290 all five lie past it.
    const std::vector<std::string> names = {"1.MSG", "12.MSG", "123.MSG",
                                            "1234.MSG", "12345.MSG"};
    for (const std::string& name : names) {
      WriteLongFile(dir_ / (area + "\\" + name), Named("JBLOGGS", "body"));
    }
    // The area is passed as a relative name, so the program itself has to join it to its working
    // directory and reach the long result.
    const std::string output = Run({area}).output;
    EXPECT_NE(output.find(Upper(area) + "\\"), std::string::npos) << output;
    EXPECT_TRUE(output.ends_with("\r\n\r\n 5 messages adjusted\r\n")) << output;
    for (const std::string& name : names) {
      EXPECT_EQ(ReadLongFile(dir_ / (area + "\\" + name)), Named("X", "body"))
          << length << " " << name;
    }
  }
}

// Ordinary Windows calls drop a blank at the end of a name and would take both folders for "msgs".
// Only the long form keeps them apart, so the files are made and read through it.
TEST_F(ProgramRunTest, TwinFoldersThatDifferByATrailingBlankAreTwo) {
  dir_.File("NAMEMEND.CFG", "X=JBLOGGS\r\n");
  const LongTreeRemoval removal(dir_ / "msgs ");
  MakeLongDirectories(dir_ / "msgs ");
  MakeLongDirectories(dir_ / "msgs");
  WriteLongFile(dir_ / "msgs /1.MSG", Named("JBLOGGS"));
  WriteLongFile(dir_ / "msgs/1.MSG", Named("JBLOGGS"));
  // The separator at the end must not be doubled in the header, and only the folder without the
  // blank may change.
  const ProgramRun r = Run({"msgs\\"});
  EXPECT_EQ(r.output, Header("MSGS\\") + "\r\n\r\n 1 messages adjusted\r\n");
  EXPECT_EQ(ReadLongFile(dir_ / "msgs /1.MSG"), Named("JBLOGGS"));
  EXPECT_EQ(ReadLongFile(dir_ / "msgs/1.MSG"), Named("X"));
}

}  // namespace
}  // namespace namemend
