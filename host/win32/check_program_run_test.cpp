// namemend-check.exe on Windows, beside namemend.exe, on real directories:
// what it predicts is the run's transcript, and a save, a run and a restore
// give every message file back byte for byte, as on POSIX.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "doslayer/dos_names.h"
#include "host/win32/long_path_files.h"
#include "host/win32/win32_program_runner.h"
#include "testing/name_field.h"
#include "testing/scratch_directory.h"

namespace namemend {
namespace {

std::string Named(const std::string& name) { return NameField(name) + "body"; }

// The JSON string value of key, as written (the keys read here hold no
// escapes but for the transcript's, which are undone).
std::string JsonValue(const std::string& json, const std::string& key) {
  const std::size_t at = json.find("\"" + key + "\":\"");
  if (at == std::string::npos) return "";
  std::string value;
  for (std::size_t i = at + key.size() + 4; i < json.size(); ++i) {
    if (json[i] == '"') break;
    if (json[i] != '\\') {
      value.push_back(json[i]);
      continue;
    }
    const char c = json[++i];
    if (c == 'r') {
      value.push_back('\r');
    } else if (c == 'n') {
      value.push_back('\n');
    } else if (c == 'u') {
      value.push_back(
          static_cast<char>(std::stoi(json.substr(i + 1, 4), nullptr, 16)));
      i += 4;
    } else {
      value.push_back(c);
    }
  }
  return value;
}

std::string Upper(std::string text) {
  for (char& c : text) c = AsciiUpper(c);
  return text;
}

class CheckProgramRunTest : public ::testing::Test {
 protected:
  ProgramRun Check(const std::vector<std::string>& arguments) {
    return RunWindowsProgram(NAMEMEND_CHECK_BINARY, dir_.root(), arguments);
  }
  ProgramRun Namemend(const std::vector<std::string>& arguments) {
    return RunWindowsProgram(NAMEMEND_BINARY, dir_.root(), arguments);
  }
  // An area of 30 messages, two in three of them named by the map.
  std::map<std::string, std::string> MakeArea() {
    dir_.File("NAMEMEND.CFG", "New Name=Old\r\nOther=Two\r\n");
    std::map<std::string, std::string> files;
    for (int i = 1; i <= 30; ++i) {
      const std::string file = "msgs/" + std::to_string(i) + ".MSG";
      dir_.File(file, Named(i % 3 == 0 ? "Old" : i % 3 == 1 ? "Two" : "Keep"));
      files[file] = dir_.Read(file);
    }
    return files;
  }
  ScratchDirectory dir_;
};

TEST_F(CheckProgramRunTest, PredictionIsTheRunsTranscriptAndChangesNothing) {
  const std::map<std::string, std::string> before = MakeArea();
  const ProgramRun check = Check({"--json", "msgs"});
  EXPECT_EQ(check.exitCode, 0) << check.output << check.errors;
  for (const auto& [file, bytes] : before) {
    EXPECT_EQ(dir_.Read(file), bytes) << file;
  }
  const ProgramRun run = Namemend({"msgs"});
  EXPECT_EQ(JsonValue(check.output, "transcript"), run.output);
  EXPECT_NE(run.output.find(" 20 messages adjusted"), std::string::npos);
}

TEST_F(CheckProgramRunTest, SaveRunRestoreGivesEveryFileBackByteForByte) {
  const std::map<std::string, std::string> before = MakeArea();
  const ProgramRun saved = Check({"--save-names", "names.txt", "msgs"});
  ASSERT_EQ(saved.exitCode, 0) << saved.output << saved.errors;
  // Straight after the save, a restore has nothing to do.
  const ProgramRun idle = Check({"--restore-names", "names.txt"});
  EXPECT_EQ(idle.exitCode, 0) << idle.output << idle.errors;
  EXPECT_NE(idle.output.find("0 restored, 30 unchanged, 0 refused"),
            std::string::npos)
      << idle.output;

  EXPECT_NE(Namemend({"msgs"}).output.find(" 20 messages adjusted"),
            std::string::npos);
  // A field changed by someone else since the save is left as it is.
  dir_.File("msgs/1.MSG", Named("Someone"));
  const ProgramRun restored = Check({"--restore-names", dir_ / "names.txt"});
  EXPECT_EQ(restored.exitCode, 1) << restored.output << restored.errors;
  EXPECT_NE(restored.output.find("19 restored, 10 unchanged, 1 refused"),
            std::string::npos)
      << restored.output;
  for (const auto& [file, bytes] : before) {
    if (file != "msgs/1.MSG") {
      EXPECT_EQ(dir_.Read(file), bytes) << file;
    }
  }
  EXPECT_EQ(dir_.Read("msgs/1.MSG"), Named("Someone"));
}

TEST_F(CheckProgramRunTest,
       AnAreaPastThePathLimitOfOldIsCheckedSavedAndRestored) {
  dir_.File("NAMEMEND.CFG", "New Name=Old\r\n");
  // A relative area whose full name has 268 characters: the full names of
  // its messages, and the one the save keeps, are past 260.
  std::string area = "deep";
  while ((dir_ / area).size() + 11 < 268) area += "\\abcdefghij";
  area += "\\" + std::string(268 - (dir_ / area).size() - 1, 'z');
  ASSERT_EQ((dir_ / area).size(), 268U);
  const LongTreeRemoval removal(dir_ / "deep");
  MakeLongDirectories(dir_ / area);
  const std::vector<std::string> names = {"1.MSG", "12.MSG", "12345.MSG"};
  for (const std::string& name : names) {
    WriteLongFile(dir_ / (area + "\\" + name), Named("Old"));
  }
  const ProgramRun check = Check({area});
  EXPECT_EQ(check.exitCode, 0) << check.output << check.errors;
  EXPECT_NE(check.output.find("(3 message files)"), std::string::npos)
      << check.output;
  // Each message by its full name (in the letter case on disk, where the
  // system tells it).
  for (const std::string& name : names) {
    EXPECT_NE(Upper(check.output)
                  .find(Upper(dir_.root() + "\\" + area + "\\" + name)),
              std::string::npos)
        << name << "\n"
        << check.output;
  }
  EXPECT_NE(check.output.find("3 messages adjusted"), std::string::npos);

  const ProgramRun saved = Check({"--save-names", "names.txt", area});
  ASSERT_EQ(saved.exitCode, 0) << saved.output << saved.errors;
  EXPECT_NE(Namemend({area}).output.find(" 3 messages adjusted"),
            std::string::npos);
  for (const std::string& name : names) {
    EXPECT_EQ(ReadLongFile(dir_ / (area + "\\" + name)), Named("New Name"));
  }
  const ProgramRun restored = Check({"--restore-names", "names.txt"});
  EXPECT_EQ(restored.exitCode, 0) << restored.output << restored.errors;
  EXPECT_NE(restored.output.find("3 restored, 0 unchanged, 0 refused"),
            std::string::npos)
      << restored.output;
  for (const std::string& name : names) {
    EXPECT_EQ(ReadLongFile(dir_ / (area + "\\" + name)), Named("Old"));
  }
}

TEST_F(CheckProgramRunTest, ThePathsShownAreThoseOfTheTwinThatWasOpened) {
  dir_.File("NAMEMEND.CFG", "New Name=Old\r\n");
  const LongTreeRemoval removal(dir_ / "msgs ");
  MakeLongDirectories(dir_ / "msgs ");
  MakeLongDirectories(dir_ / "msgs");
  WriteLongFile(dir_ / "msgs /1.MSG", Named("Old"));
  WriteLongFile(dir_ / "msgs/2.MSG", Named("Old"));
  // The area as the run reads it, from a tail that keeps the blank.
  const std::string shown = dir_.root() + "\\MSGS \\1.MSG";
  const ProgramRun text = Check({"msgs "});
  EXPECT_EQ(text.exitCode, 0) << text.output << text.errors;
  EXPECT_NE(text.output.find("  " + shown + "  "), std::string::npos)
      << text.output;
  EXPECT_EQ(text.output.find("2.MSG"), std::string::npos) << text.output;
  const ProgramRun json = Check({"--json", "msgs "});
  EXPECT_EQ(JsonValue(json.output, "path"), dir_.root() + "\\MSGS \\")
      << json.output;
  const ProgramRun saved = Check({"--save-names", "names.txt", "msgs "});
  EXPECT_EQ(saved.exitCode, 0) << saved.output << saved.errors;
  EXPECT_NE(saved.output.find(" in " + dir_.root() + "\\MSGS \\ to "),
            std::string::npos)
      << saved.output;
  EXPECT_NE(Namemend({"msgs "}).output.find(" 1 messages adjusted"),
            std::string::npos);
  EXPECT_EQ(ReadLongFile(dir_ / "msgs/2.MSG"), Named("Old"));
  const ProgramRun restored = Check({"--restore-names", "names.txt"});
  EXPECT_NE(restored.output.find("1 restored, 0 unchanged, 0 refused"),
            std::string::npos)
      << restored.output;
  EXPECT_EQ(ReadLongFile(dir_ / "msgs /1.MSG"), Named("Old"));
}

}  // namespace
}  // namespace namemend
