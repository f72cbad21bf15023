// The whole program fed hostile input from outside: command tails far
// longer than any path, control bytes and bytes 128 to 255 in the tail, a
// NAMEMEND.CFG of 50 MB in several shapes, one that is no regular file or
// one whose map needs more memory than the program may have, and a message
// area of 32,767 short files. Each gets a defined outcome:
// exit code 0, nothing on standard error, the transcript the rules give,
// and no message byte changed but those of a rewritten name field.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "testing/name_field.h"
#include "testing/scratch_directory.h"
#include "tests/program_test_support.h"

namespace namemend::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kNameField = 36;
constexpr std::size_t kFiftyMegabytes = 50u << 20;

const std::string kTrouble = "\a\r\nTrouble with NAMEMEND.CFG\r\n";
const std::string kNoFiles =
    "\r\n\a" + std::string(13, ' ') + "** No Files **\r\n\r\n";

std::string Tally(int count) {
  return "\r\n " + std::to_string(count) + " messages adjusted\r\n";
}

// The header of a scan directory of more than 80 characters at width 80:
// "Scanning " alone, the directory on a line of its own, " ..." alone.
std::string LongHeader(const std::string& directory) {
  return "\r\nScanning \r\n" + directory + "\r\n ...\r\n\r\n";
}

std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

class HostileInput : public ::testing::Test {
 protected:
  ProgramResult RunIn(const std::vector<std::string>& arguments,
                      int timeoutSeconds = 60) {
    ProgramResult result = RunProgram(dir_.root(), arguments, timeoutSeconds);
    EXPECT_EQ(result.exitCode, 0) << "did not end normally";
    EXPECT_EQ(result.errors, "");
    return result;
  }
  ScratchDirectory dir_;
};

TEST_F(HostileInput, CommandTailOf100000BytesIsShownWholeAndFindsNothing) {
  dir_.File("NAMEMEND.CFG", "X=ABC\r\n");
  dir_.File("msgs/1.MSG", NameField("ABC"));
  const std::string word(100000, 'm');
  const ProgramResult one = RunIn({word});
  EXPECT_EQ(one.output, LongHeader(Upper(word) + "\\") + kNoFiles + Tally(0));

  // The same length made of 50,000 arguments, joined by single blanks.
  const std::vector<std::string> words(50000, "m");
  std::string joined;
  for (std::size_t i = 0; i < words.size(); ++i) joined += i ? " M" : "M";
  const ProgramResult many = RunIn(words);
  EXPECT_EQ(many.output, LongHeader(joined + "\\") + kNoFiles + Tally(0));
  EXPECT_EQ(dir_.Read("msgs/1.MSG"), NameField("ABC"));
}

// Every byte but NUL, "/" (which separate host names) and CR (which ends
// the tail): control bytes, DEL and bytes 128 to 255. No lower-case
// letters, so the capitalised tail spells the directory exactly.
std::string HostileDirectoryName(unsigned char from, unsigned char to) {
  std::string name;
  for (unsigned c = from; c <= to; ++c) {
    if (c == 0 || c == '/' || c == '\r' || (c >= 'a' && c <= 'z')) continue;
    name.push_back(static_cast<char>(c));
  }
  return name;
}

TEST_F(HostileInput, ControlAndHighBytesInTheTailReachTheDirectoryUnchanged) {
  dir_.File("NAMEMEND.CFG", "New Name=ABC\r\n");
  const std::string body = "body \x01\xff\r\n";
  struct {
    std::string directory;
    bool oneLineHeader;  // at most 67 characters with its backslash
  } const cases[] = {
      {"\x01\x1b[2J\x7f\x80\xff", true},          // an escape sequence
      {HostileDirectoryName(1, 0x1f), true},      // every control byte
      {HostileDirectoryName(0x7f, 0xff), false},  // DEL and 128 to 255
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.directory.size());
    dir_.File(c.directory + "/1.MSG", NameField("ABC") + body);
    dir_.File(c.directory + "/\x80\xe9.MSG",
              NameField("ABC") + body);  // no number
    const ProgramResult result = RunIn({c.directory});
    const std::string scanDirectory = c.directory + "\\";
    const std::string header =
        c.oneLineHeader ? "\r\nScanning " + scanDirectory + " ...\r\n\r\n"
                        : LongHeader(scanDirectory);
    EXPECT_EQ(result.output, header + "\r\n" + Tally(1));
    EXPECT_EQ(dir_.Read(c.directory + "/1.MSG"), NameField("New Name") + body);
    EXPECT_EQ(dir_.Read(c.directory + "/\x80\xe9.MSG"),
              NameField("ABC") + body);
  }
}

TEST_F(HostileInput, CarriageReturnInTheTailEndsTheDirectory) {
  dir_.File("NAMEMEND.CFG", "New Name=ABC\r\n");
  dir_.File("msgs/1.MSG", NameField("ABC"));
  const ProgramResult result = RunIn({"msgs\r\\elsewhere", "more"});
  EXPECT_EQ(result.output, "\r\nScanning MSGS\\ ...\r\n\r\n\r\n" + Tally(1));
  EXPECT_EQ(dir_.Read("msgs/1.MSG"), NameField("New Name"));
}

TEST_F(HostileInput, ConfigurationOf50MegabytesHasADefinedOutcome) {
  const std::string message = NameField("LAST MATCH") + "body\r\n";
  // Entries of 100 bytes each; the only one that matches comes last.
  std::string entries;
  entries.reserve(kFiftyMegabytes + 100);
  for (int i = 0; entries.size() < kFiftyMegabytes; ++i) {
    std::string line = "Replacement " + std::to_string(i) + "=Match name " +
                       std::to_string(i) + " ";
    line.resize(98, 'x');
    entries += line + "\r\n";
  }
  entries += "Found At Last=LAST MATCH\r\n";

  std::string oneEntry(kFiftyMegabytes, 'y');
  oneEntry[10] = '=';

  std::string randomBytes(kFiftyMegabytes, '\0');
  std::mt19937 random(50);
  for (char& c : randomBytes) c = static_cast<char>(random() & 0xFF);

  struct {
    const char* label;
    const std::string* config;
    std::string output;     // empty: any outcome but a crash or a hang
    std::string nameAfter;  // the message's name field afterwards
  } const cases[] = {
      {"half a million entries, the match last", &entries,
       "\r\nScanning MSGS\\ ...\r\n\r\n\r\n" + Tally(1), "Found At Last"},
      {"one entry text of 50 MB", &oneEntry, kTrouble, "LAST MATCH"},
      {"random bytes", &randomBytes, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    dir_.File("NAMEMEND.CFG", *c.config);
    dir_.File("msgs/1.MSG", message);
    const ProgramResult result = RunIn({"msgs"}, 120);
    const std::string after = dir_.Read("msgs/1.MSG");
    ASSERT_EQ(after.size(), message.size());
    EXPECT_EQ(after.substr(kNameField), message.substr(kNameField));
    if (!c.output.empty()) {
      EXPECT_EQ(result.output, c.output);
      EXPECT_EQ(after, NameField(c.nameAfter) + "body\r\n");
    }
  }
}

TEST_F(HostileInput, ConfigurationThatIsNoRegularFileIsTroubleWithoutBlocking) {
  dir_.File("msgs/1.MSG", NameField("ABC"));
  struct {
    const char* label;
    void (*make)(const std::string& path);
  } const cases[] = {
      {"directory",
       [](const std::string& path) { fs::create_directory(path); }},
      {"FIFO", [](const std::string& path) { mkfifo(path.c_str(), 0644); }},
      {"link to a FIFO",
       [](const std::string& path) {
         mkfifo((path + ".fifo").c_str(), 0644);
         fs::create_symlink(path + ".fifo", path);
       }},
      {"link to /dev/zero",
       [](const std::string& path) { fs::create_symlink("/dev/zero", path); }},
      {"dangling link",
       [](const std::string& path) {
         fs::create_symlink(path + ".gone", path);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = dir_ / "NAMEMEND.CFG";
    c.make(path);
    const ProgramResult result = RunIn({"msgs"}, 20);
    EXPECT_EQ(result.output, kTrouble);
    EXPECT_EQ(dir_.Read("msgs/1.MSG"), NameField("ABC"));
    fs::remove(path);
    fs::remove(path + ".fifo");
  }
}

// Two million entries of distinct names need more than the 60,000 KiB of
// address space the run may have: the map stops loading, and the run
// takes the trouble ending with the message untouched.
TEST_F(HostileInput, MapLargerThanTheMemoryAllowedIsTrouble) {
  if (UnderSanitizer()) GTEST_SKIP() << "a sanitizer reserves the memory";
  std::string entries;
  for (int i = 0; i < 2000000; ++i) {
    entries +=
        "Replacement " + std::to_string(i) + "=M" + std::to_string(i) + "\r\n";
  }
  dir_.File("NAMEMEND.CFG", entries);
  const std::string message = NameField("M5") + "body\r\n";
  dir_.File("msgs/1.MSG", message);
  const std::string program = ProgramPath();
  const ProgramResult result = RunForked(
      dir_.root(),
      [&program] {
        constexpr rlim_t kAddressSpace = rlim_t{60000} * 1024;
        const rlimit limit{kAddressSpace, kAddressSpace};
        if (setrlimit(RLIMIT_AS, &limit) != 0) return 125;
        execl(program.c_str(), program.c_str(), "msgs",
              static_cast<char*>(nullptr));
        return 127;
      },
      120);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(result.output, kTrouble);
  EXPECT_EQ(dir_.Read("msgs/1.MSG"), message);
}

TEST_F(HostileInput, AreaOf32767ShortFilesIsRewrittenWhole) {
  constexpr int kFiles = 32767;
  dir_.File("NAMEMEND.CFG", "Joe Bloggs=JB\r\n");
  // 0 to 35 bytes each: "JB" with blanks after it (and so the compared
  // name JB), or blanks alone, or "XY" that nothing matches.
  int matching = 0;
  std::vector<std::string> contents(kFiles + 1);
  for (int i = 1; i <= kFiles; ++i) {
    const std::size_t length = static_cast<std::size_t>(i % 36);
    std::string bytes(length, ' ');
    if (i % 3 != 0 && length >= 2) {
      bytes.replace(0, 2, "JB");
      ++matching;
    } else if (length >= 2) {
      bytes.replace(0, 2, "XY");
    }
    contents[static_cast<std::size_t>(i)] = bytes;
    dir_.File("msgs/" + std::to_string(i) + ".MSG", bytes);
  }
  const ProgramResult result = RunIn({"msgs"}, 120);
  EXPECT_EQ(result.output,
            "\r\nScanning MSGS\\ ...\r\n\r\n\r\n" + Tally(matching));
  int wrong = 0;
  for (int i = 1; i <= kFiles; ++i) {
    const std::string& before = contents[static_cast<std::size_t>(i)];
    const std::string expected =
        before.rfind("JB", 0) == 0 ? NameField("Joe Bloggs") : before;
    if (dir_.Read("msgs/" + std::to_string(i) + ".MSG") != expected) ++wrong;
  }
  EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace namemend::testing
