// namemend-check run as built on real temporary directories: what it
// predicts is what namemend then does, byte for byte, and the check itself
// changes nothing; its warnings and exit status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/posix/posix_lock_holder.h"
#include "testing/name_field.h"
#include "testing/scratch_directory.h"
#include "tests/program_test_support.h"

namespace namemend::testing {
namespace {

namespace fs = std::filesystem;

// The validator's verdict on a JSON document: 0 valid, 1 not (the reason
// in errors), 77 when python3-jsonschema is missing.
ProgramResult ValidateJson(const std::string& directory,
                           const std::string& json) {
  const std::string file = directory + "/.report.json";
  {
    std::ofstream out(file, std::ios::binary);
    out << json;
  }
  ProgramResult verdict = RunBinary(
      "/usr/bin/env", directory,
      {"python3", NAMEMEND_SCHEMA_VALIDATOR, NAMEMEND_CHECK_SCHEMA, file});
  fs::remove(file);
  return verdict;
}

// Runs the check; every JSON report it writes is held to the schema that
// ships with it (where python3-jsonschema is installed).
ProgramResult RunCheck(const std::string& directory,
                       const std::vector<std::string>& arguments) {
  ProgramResult result = RunBinary(NAMEMEND_CHECK_BINARY, directory, arguments);
  const bool json = std::find(arguments.begin(), arguments.end(), "--json") !=
                    arguments.end();
  if (json && result.output.starts_with("{")) {
    const ProgramResult verdict = ValidateJson(directory, result.output);
    EXPECT_TRUE(verdict.exitCode == 0 || verdict.exitCode == 77)
        << verdict.errors << result.output;
  }
  return result;
}

// Every entry under a root: a file's bytes and modification time, a link's
// target, a directory's mode.
struct Entry {
  std::string bytes;
  std::int64_t mtime = 0;
  // Equality takes in the time as well as the bytes, so a file rewritten with the bytes it already
  // had still counts as changed.
  bool operator==(const Entry&) const = default;
};
using Snapshot = std::map<std::string, Entry>;

Snapshot SnapshotOf(const std::string& root) {
  Snapshot snapshot;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    Entry entry;
    struct stat st {};
    lstat(item.path().c_str(), &st);
    entry.mtime = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 +
                  st.st_mtim.tv_nsec;
    if (S_ISLNK(st.st_mode)) {
      entry.bytes = "link:" + fs::read_symlink(item.path()).string();
    } else if (S_ISREG(st.st_mode)) {
      std::ifstream in(item.path(), std::ios::binary);
      entry.bytes.assign(std::istreambuf_iterator<char>(in),
                         std::istreambuf_iterator<char>());
    } else {
      entry.bytes = "mode:" + std::to_string(st.st_mode);
    }
    snapshot[item.path().string()] = entry;
  }
  return snapshot;
}

// The JSON string that starts at text[at] (its opening quote), unescaped.
std::string JsonString(const std::string& text, std::size_t at) {
  std::string value;
  // Starts after the opening quote and ends at the first bare quote; an escaped one is consumed
  // inside the loop together with its backslash.
  for (std::size_t i = at + 1; i < text.size() && text[i] != '"'; ++i) {
    if (text[i] != '\\') {
      value.push_back(text[i]);
      continue;
    }
    const char c = text[++i];
    if (c == 'n')
      value.push_back('\n');
    else if (c == 'r')
      value.push_back('\r');
    else if (c == 't')
      value.push_back('\t');
    else if (c == 'u') {
      value.push_back(
          static_cast<char>(std::stoi(text.substr(i + 1, 4), nullptr, 16)));
      i += 4;
    } else {
      // A quote, a backslash or a slash stands for itself after the backslash.
      value.push_back(c);
    }
  }
  return value;
}

// The value of key (a string) at or after from; empty when there is none.
std::string Field(const std::string& json, const std::string& key,
                  std::size_t from = 0, std::size_t* found = nullptr) {
  // The pattern includes the value's opening quote, so a key whose value is a number or null is
  // passed over.
  const std::size_t at = json.find("\"" + key + "\":\"", from);
  // An empty string value gives the same answer as no key at all, and without a match found keeps
  // its old value. Callers therefore test the returned string first.
  if (at == std::string::npos) return "";
  if (found != nullptr) *found = at;
  // Two quotes, the colon and the key lie before the value's opening quote: for code that is 4 + 3
  // = 7 characters.
  return JsonString(json, at + key.size() + 3);
}

std::string Tally(const std::string& json) {
  // The pattern is 8 characters long, and the value runs from there to the next comma. It stays
  // text, so that null can be compared as well as 4.
  const std::size_t at = json.find("\"tally\":");
  const std::size_t end = json.find(',', at);
  return json.substr(at + 8, end - at - 8);
}

std::string FromHex(const std::string& hex) {
  std::string bytes;
  // Two digits make a byte, so 4A53 gives JS; a single digit left at the end is ignored.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(
        static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

// The predicted name field of each changed file (the last write wins), by
// its path with links resolved.
std::map<std::string, std::string> PredictedFields(const std::string& json) {
  std::map<std::string, std::string> fields;
  const std::size_t start = json.find("\"changes\":[");
  const std::size_t end = json.find("\"warnings\":[");
  std::size_t at = start;
  while (true) {
    std::size_t pathAt = 0;
    const std::string path = Field(json, "path", at, &pathAt);
    if (path.empty() || pathAt > end) break;
    std::size_t afterAt = 0;
    const std::string after = Field(json, "after", pathAt, &afterAt);
    fields[fs::weakly_canonical(path).string()] = FromHex(after);
    at = afterAt + 1;
  }
  return fields;
}

std::vector<std::string> WarningCodes(const std::string& json) {
  std::vector<std::string> codes;
  // Starting at the warnings keeps a code key earlier in the JSON out of the list. Order and
  // repeats are kept.
  std::size_t at = json.find("\"warnings\":[");
  while (true) {
    std::size_t found = 0;
    const std::string code = Field(json, "code", at, &found);
    if (code.empty()) break;
    codes.push_back(code);
    at = found + 1;
  }
  return codes;
}

bool Has(const std::vector<std::string>& codes, const std::string& code) {
  for (const std::string& c : codes) {
    if (c == code) return true;
  }
  return false;
}

std::string Named(const std::string& name, const std::string& body = "body") {
  // JS becomes 2 letters, 34 zero bytes and the body: 40 bytes with the default body.
  return NameField(name) + body;
}

struct AreaCase {
  AreaCase(const char* caseName,
           std::function<void(const ScratchDirectory&)> makeArea,
           std::vector<std::string> words, const char* runOutcome,
           const char* runTally, bool lock = false, std::string config = "")
      : name(caseName),
        make(std::move(makeArea)),
        arguments(std::move(words)),
        outcome(runOutcome),
        tally(runTally),
        lockOne(lock),
        configElsewhere(std::move(config)) {}
  const char* name;
  std::function<void(const ScratchDirectory&)> make;
  std::vector<std::string> arguments;
  const char* outcome;
  const char* tally;  // as the JSON gives it; nullptr: not pinned here
  bool lockOne = false;
  // When not empty: the map is read from other/my.cfg through --config,
  // and put in NAMEMEND.CFG for the run.
  std::string configElsewhere;
};

// The text to write stands left of the equals sign, the name to look for on the right: a field
// holding JBLOGGS becomes Joe Bloggs. A stands on two lines, so one file can match twice.
const std::string kMap =
    "Joe Bloggs=JBLOGGS\r\n\"Smith, John=JS\"\r\nB=A\r\nC=A\r\n";

void Sample(const ScratchDirectory& dir) {
  dir.File("NAMEMEND.CFG", kMap);
  dir.File("mail/1.MSG", Named("JBLOGGS"));
  dir.File("mail/2.MSG", Named("Nobody"));
  dir.File("mail/3.MSG", Named("JS"));
  // With kMap this file counts twice, for B=A and for C=A. Together with one each for 1.MSG and
  // 3.MSG that makes the tally of 4 in the plain cases.
  dir.File("mail/4.MSG", Named("A"));
  // This file and the next two hold JBLOGGS but do not count: with Y=JBLOGGS as the whole map the
  // sample's tally is 1, from 1.MSG.
  dir.File("mail/012.MSG", Named("  JBLOGGS  "));
  dir.File("mail/0.MSG", Named("JBLOGGS"));
  dir.File("mail/README.MSG", Named("JBLOGGS"));
  // Two bytes, far short of the 36-byte field. It is not counted either: X=JS with Y=A gives 2,
  // from 3.MSG and 4.MSG.
  dir.File("mail/short.msg", "JS");
}

class PredictionMatchesRunTest : public ::testing::TestWithParam<AreaCase> {};

TEST_P(PredictionMatchesRunTest, CheckChangesNothingAndNamemendDoesWhatItSaid) {
  const AreaCase& c = GetParam();
  ScratchDirectory dir;
  c.make(dir);
  std::vector<std::string> checkArguments{"--json"};
  if (!c.configElsewhere.empty()) {
    dir.File("other/my.cfg", c.configElsewhere);
    checkArguments.insert(checkArguments.end(), {"--config", "other/my.cfg"});
  }
  Snapshot before = SnapshotOf(dir.root());

  checkArguments.insert(checkArguments.end(), c.arguments.begin(),
                        c.arguments.end());
  std::optional<LockHolder> holder;
  if (c.lockOne) holder.emplace(dir / "mail/1.MSG");
  if (c.lockOne) {
    ASSERT_TRUE(holder->held());
  }
  const ProgramResult check = RunCheck(dir.root(), checkArguments);
  ASSERT_GE(check.exitCode, 0) << check.errors;
  ASSERT_LE(check.exitCode, 2);
  EXPECT_EQ(check.errors, "");
  EXPECT_EQ(SnapshotOf(dir.root()), before) << "the check changed the disk";
  if (!c.configElsewhere.empty()) {
    dir.File("NAMEMEND.CFG", c.configElsewhere);
    before = SnapshotOf(dir.root());
  }

  const ProgramResult run = RunProgram(dir.root(), c.arguments);
  holder.reset();
  const Snapshot after = SnapshotOf(dir.root());

  EXPECT_EQ(Field(check.output, "outcome"), c.outcome);
  if (c.tally != nullptr) {
    EXPECT_EQ(Tally(check.output), c.tally);
  }
  EXPECT_EQ(Field(check.output, "transcript"), run.output);

  const std::map<std::string, std::string> predicted =
      PredictedFields(check.output);
  std::set<std::string> changed;
  for (const auto& [path, entry] : after) {
    const auto old = before.find(path);
    ASSERT_NE(old, before.end()) << path << " was made";
    if (old->second != entry)
      changed.insert(fs::weakly_canonical(path).string());
  }
  std::set<std::string> predictedPaths;
  for (const auto& [path, field] : predicted) {
    predictedPaths.insert(path);
    const auto now = after.find(path);
    ASSERT_NE(now, after.end()) << path;
    std::string expected = before.at(path).bytes;
    if (expected.size() < field.size()) expected.resize(field.size(), '\0');
    expected.replace(0, field.size(), field);
    EXPECT_EQ(now->second.bytes, expected) << path;
  }
  EXPECT_EQ(changed, predictedPaths);
  // A host whose run locks the name field leaves the locked file alone,
  // and the check says why.
  if (c.lockOne && !predictedPaths.contains(dir / "mail/1.MSG")) {
    EXPECT_TRUE(Has(WarningCodes(check.output), "locked")) << check.output;
  }
  // Nothing but another program's lock is a lock the run meets.
  if (!c.lockOne) {
    EXPECT_FALSE(Has(WarningCodes(check.output), "locked")) << check.output;
  }
}

// mail/1000.MSG onwards, count names of one file that holds JB; a map
// whose every write makes the next entry match, so that the file's bytes
// tell the order its names were taken in.
void OneFileUnderNames(const ScratchDirectory& dir, int count) {
  dir.File("NAMEMEND.CFG", "Joe=JB\r\nBob=Joe\r\nJB=Bob\r\n");
  dir.File("mail/1000.MSG", Named("JB"));
  for (int i = 1; i < count; ++i) {
    fs::create_hard_link(dir / "mail/1000.MSG",
                         dir / ("mail/" + std::to_string(1000 + i) + ".MSG"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Areas, PredictionMatchesRunTest,
    ::testing::Values(
        AreaCase("TallyWithMatches", Sample, {"mail"}, "adjusted", "4"),
        AreaCase("LowerCaseArgumentAndTrailingSlash", Sample, {"mail/"},
                 "adjusted", "4"),
        AreaCase(
            "NoMessageFiles",
            [](const ScratchDirectory& dir) {
              dir.File("NAMEMEND.CFG", kMap);
              dir.File("mail/NOTES.TXT", Named("JS"));
            },
            {"mail"}, "no-files", "0"),
        AreaCase(
            "MissingDirectory",
            [](const ScratchDirectory& dir) { dir.File("NAMEMEND.CFG", kMap); },
            {"nowhere"}, "no-files", "0"),
        AreaCase(
            "RejectedMap",
            [](const ScratchDirectory& dir) {
              Sample(dir);
              dir.File("NAMEMEND.CFG", "A=JS\r\n\r\nB=C\r\n");
            },
            {"mail"}, "config-rejected", "0"),
        AreaCase(
            "MissingMap",
            [](const ScratchDirectory& dir) {
              dir.File("mail/1.MSG", Named("JS"));
            },
            {"mail"}, "trouble", "null"),
        AreaCase(
            "BlanksAfterTheLastLineEnd",
            [](const ScratchDirectory& dir) {
              Sample(dir);
              dir.File("NAMEMEND.CFG", "X=JS\r\n  ");
            },
            {"mail"}, "trouble", "null"),
        AreaCase("NoDirectoryGiven", Sample, {}, "trouble", "null"),
        AreaCase(
            "StoppingBaseNameAfterSomeFiles",
            [](const ScratchDirectory& dir) {
              Sample(dir);
              dir.File("mail/40000.MSG", Named("JS"));
              dir.File("mail/5.MSG", Named("JS"));
            },
            {"mail"}, "trouble", "null"),
        AreaCase(
            "LinksAndReadOnlyFiles",
            [](const ScratchDirectory& dir) {
              Sample(dir);
              dir.File("elsewhere/target", Named("JS", "far"));
              dir.Link("mail/7.MSG", "../elsewhere/target");
              dir.Link("mail/8.MSG", "../elsewhere/none");
              dir.File("mail/9.MSG", Named("JS"), 0444);
            },
            {"mail"}, "adjusted", nullptr),
        AreaCase("LockedFile", Sample, {"mail"}, "adjusted", nullptr, true),
        AreaCase(
            "OneFileUnderManyNames",
            [](const ScratchDirectory& dir) { OneFileUnderNames(dir, 300); },
            {"mail"}, "adjusted", "300"),
        AreaCase(
            "LinkedNamesAmongOthers",
            [](const ScratchDirectory& dir) {
              OneFileUnderNames(dir, 2);
              for (int i = 1; i <= 400; ++i) {
                dir.File("mail/" + std::to_string(i) + ".MSG", Named("Joe"));
              }
              dir.File("mail/5.MSG", Named("Bob"));
              for (const char* name : {"31.MSG", "320.MSG", "99.MSG"}) {
                fs::remove(dir / (std::string("mail/") + name));
                fs::create_hard_link(dir / "mail/5.MSG",
                                     dir / (std::string("mail/") + name));
              }
            },
            {"mail"}, "adjusted", "402"),
        AreaCase(
            "CaseTwinsOnThePath",
            [](const ScratchDirectory& dir) {
              dir.File("NAMEMEND.CFG", kMap);
              dir.File("Mail/1.MSG", Named("JS"));
              dir.File("mail/1.MSG", Named("JBLOGGS"));
            },
            {"MAIL"}, "adjusted", "1"),
        AreaCase(
            "ByteOrderMark",
            [](const ScratchDirectory& dir) {
              Sample(dir);
              dir.File("NAMEMEND.CFG", "\xEF\xBB\xBFX=JS\r\nY=A\r\n");
            },
            {"mail"}, "adjusted", "2"),
        AreaCase(
            "ConfigGivenElsewhere",
            [](const ScratchDirectory& dir) {
              Sample(dir);
              dir.File("NAMEMEND.CFG", "X=JS\r\n");
            },
            {"mail"}, "adjusted", "1", false, "Y=JBLOGGS\r\n")),
    [](const ::testing::TestParamInfo<AreaCase>& info) {
      return std::string(info.param.name);
    });

// Each area warning from a small fixture beside a clean map.
struct AreaWarningCase {
  const char* name;
  std::function<void(const ScratchDirectory&)> make;
  const char* code;
  int status;
};

// The base that CleanAreaGivesNoWarningAndStatusZero shows to be free of warnings, so a warning in
// a fixture built on it comes from what the fixture adds.
void CleanArea(const ScratchDirectory& dir) {
  dir.File("NAMEMEND.CFG", "Joe Bloggs=JBLOGGS\r\n");
  dir.File("mail/1.MSG", Named("JBLOGGS"));
}

class AreaWarningTest : public ::testing::TestWithParam<AreaWarningCase> {};

TEST_P(AreaWarningTest, FixtureGivesItsWarningAndStatus) {
  ScratchDirectory dir;
  GetParam().make(dir);
  const ProgramResult check = RunCheck(dir.root(), {"--json", "mail"});
  EXPECT_TRUE(Has(WarningCodes(check.output), GetParam().code)) << check.output;
  EXPECT_EQ(check.exitCode, GetParam().status);
  const ProgramResult text = RunCheck(dir.root(), {"mail"});
  EXPECT_NE(text.output.find("[" + std::string(GetParam().code) + "]"),
            std::string::npos)
      << text.output;
}

INSTANTIATE_TEST_SUITE_P(
    Areas, AreaWarningTest,
    ::testing::Values(
        AreaWarningCase{"ReadOnly",
                        [](const ScratchDirectory& dir) {
                          CleanArea(dir);
                          dir.File("mail/2.MSG", Named("X"), 0444);
                        },
                        "read-only", 1},
        AreaWarningCase{"Link",
                        [](const ScratchDirectory& dir) {
                          CleanArea(dir);
                          dir.File("t", Named("X"));
                          dir.Link("mail/2.MSG", "../t");
                        },
                        "link", 1},
        AreaWarningCase{"NotRegular",
                        [](const ScratchDirectory& dir) {
                          CleanArea(dir);
                          mkfifo((dir / "mail/2.MSG").c_str(), 0644);
                        },
                        "not-regular", 1},
        AreaWarningCase{"InvisibleName",
                        [](const ScratchDirectory& dir) {
                          CleanArea(dir);
                          dir.File("mail/long name.msg", Named("JBLOGGS"));
                        },
                        "invisible-name", 1},
        AreaWarningCase{"StoppingName",
                        [](const ScratchDirectory& dir) {
                          CleanArea(dir);
                          dir.File("mail/40000.MSG", Named("JBLOGGS"));
                        },
                        "stopping-name", 2},
        AreaWarningCase{"CaseTwins",
                        [](const ScratchDirectory& dir) {
                          CleanArea(dir);
                          dir.File("MAIL/1.MSG", Named("JBLOGGS"));
                        },
                        "case-twins", 1},
        AreaWarningCase{"MissingDirectory",
                        [](const ScratchDirectory& dir) {
                          dir.File("NAMEMEND.CFG", "Joe Bloggs=JBLOGGS\r\n");
                        },
                        "area-missing", 2},
        AreaWarningCase{"NoFiles",
                        [](const ScratchDirectory& dir) {
                          dir.File("NAMEMEND.CFG", "Joe Bloggs=JBLOGGS\r\n");
                          dir.Directory("mail");
                        },
                        "no-files", 1},
        // Blank-filled, as the area's own names are: a NUL-filled one is
        // what a run leaves, and a map applied already is not reversed.
        AreaWarningCase{"ReversedMap",
                        [](const ScratchDirectory& dir) {
                          dir.File("NAMEMEND.CFG", "JBLOGGS=Joe Bloggs\r\n");
                          dir.File("mail/1.MSG",
                                   NameField("JBLOGGS", ' ') + "body");
                        },
                        "reversed-map", 1},
        AreaWarningCase{"MapWarningWithItsLine",
                        [](const ScratchDirectory& dir) {
                          CleanArea(dir);
                          dir.File("NAMEMEND.CFG", "A=B\nC=D\r\n");
                        },
                        "lf-merge", 1}),
    [](const ::testing::TestParamInfo<AreaWarningCase>& info) {
      return std::string(info.param.name);
    });

TEST(CheckProgram, CleanAreaGivesNoWarningAndStatusZero) {
  ScratchDirectory dir;
  CleanArea(dir);
  const ProgramResult check = RunCheck(dir.root(), {"--json", "mail"});
  EXPECT_EQ(check.exitCode, 0) << check.output;
  EXPECT_TRUE(WarningCodes(check.output).empty()) << check.output;
  EXPECT_NE(check.output.find("\"line\":1,\"replacement\":\"Joe Bloggs\","
                              "\"match\":\"JBLOGGS\""),
            std::string::npos)
      << check.output;
}

// A check right after a run that did its work: nothing is left to change,
// no entry is called wrong (each is told applied already or reversed, with
// its line), and the status is 0.
TEST(CheckProgram, CheckRightAfterARunSaysNothingIsLeftToChange) {
  ScratchDirectory dir;
  dir.File("NAMEMEND.CFG", "Joe Bloggs=JBLOGGS\r\nJohn Smith=JS\r\n");
  dir.File("mail/1.MSG", Named("JBLOGGS"));
  dir.File("mail/2.MSG", Named("JS"));
  dir.File("mail/3.MSG", Named("Somebody"));
  const ProgramResult before = RunCheck(dir.root(), {"--json", "mail"});
  EXPECT_EQ(before.exitCode, 0) << before.output;
  EXPECT_TRUE(WarningCodes(before.output).empty()) << before.output;
  const ProgramResult run = RunProgram(dir.root(), {"mail"});
  ASSERT_NE(run.output.find(" 2 messages adjusted"), std::string::npos);

  const ProgramResult after = RunCheck(dir.root(), {"--json", "mail"});
  EXPECT_EQ(after.exitCode, 0) << after.output;
  EXPECT_EQ(
      WarningCodes(after.output),
      (std::vector<std::string>{"applied-or-reversed", "applied-or-reversed",
                                "nothing-to-change"}))
      << after.output;
  EXPECT_NE(after.output.find("\"changes\":[]"), std::string::npos);
}

// The sample area with its map reversed: message editors write names with
// NULs, as namemend does, so the area cannot tell a reversed entry from one
// applied already; each such entry is named, with its line, and never
// called wrong.
TEST(CheckProgram, SampleAreaWithItsMapReversedNamesTheReversedEntries) {
  ScratchDirectory dir;
  fs::copy(fs::path(NAMEMEND_EXAMPLES) / "area", dir / "area");
  dir.File("NAMEMEND.CFG",
           "JBLOGGS=Joe Bloggs\r\n\"JSMITH=Smith, John\"\r\n"
           "MJONES=Mary Jones,mary jones=Mary Jones\r\nSYSOP=Sysop\r\n"
           "A. N. Other=Anne Other\r\n");
  const ProgramResult check = RunCheck(dir.root(), {"--json", "area"});
  std::vector<int> lines;
  const std::string code = "\"code\":\"applied-or-reversed\"";
  for (std::size_t at = check.output.find(code); at != std::string::npos;
       at = check.output.find(code, at + 1)) {
    const std::size_t line = check.output.find("\"line\":", at);
    lines.push_back(std::atoi(check.output.c_str() + line + 7));
    const std::string note = "\"severity\":\"note\"";
    EXPECT_EQ(check.output.compare(check.output.find("\"severity\":", at),
                                   note.size(), note),
              0);
  }
  EXPECT_EQ(lines, (std::vector<int>{2, 3, 3, 4, 5})) << check.output;
}

// Sets LC_ALL for the programs a test starts, and puts it back after.
class ScopedLocale {
 public:
  explicit ScopedLocale(const char* locale) {
    const char* was = std::getenv("LC_ALL");
    if (was != nullptr) saved_ = was;
    setenv("LC_ALL", locale, 1);
  }
  ~ScopedLocale() {
    if (saved_) {
      setenv("LC_ALL", saved_->c_str(), 1);
    } else {
      unsetenv("LC_ALL");
    }
  }
  ScopedLocale(const ScopedLocale&) = delete;
  ScopedLocale& operator=(const ScopedLocale&) = delete;

 private:
  std::optional<std::string> saved_;
};

TEST(CheckProgram, TextReportListsTheChangesAndTheEnding) {
  ScratchDirectory dir;
  CleanArea(dir);
  const ScopedLocale utf8("C.UTF-8");
  const ProgramResult check = RunCheck(dir.root(), {"mail"});
  EXPECT_EQ(check.exitCode, 0);
  EXPECT_NE(check.output.find("line 1: \"Joe\xC2\xB7"
                              "Bloggs\" = \"JBLOGGS\""),
            std::string::npos)
      << check.output;
  EXPECT_NE(
      check.output.find(dir.root() + "/mail/1.MSG  \"JBLOGGS\" -> \"Joe\xC2\xB7"
                                     "Bloggs\""),
      std::string::npos)
      << check.output;
  EXPECT_NE(check.output.find("Ending:\n  1 messages adjusted\n"),
            std::string::npos)
      << check.output;
}

TEST(CheckProgram, MarksForBlanksAndNulsAreAsciiUnlessTheLocaleIsUtf8) {
  ScratchDirectory dir;
  CleanArea(dir);
  {
    const ScopedLocale cLocale("C");
    const ProgramResult check = RunCheck(dir.root(), {"mail"});
    EXPECT_NE(check.output.find("(blanks shown as _, NULs as \\0)"),
              std::string::npos)
        << check.output;
    EXPECT_NE(check.output.find("line 1: \"Joe_Bloggs\" = \"JBLOGGS\""),
              std::string::npos)
        << check.output;
    EXPECT_EQ(check.output.find('\xC2'), std::string::npos) << check.output;
  }
  const ScopedLocale utf8("en_US.UTF-8");
  const ProgramResult check = RunCheck(dir.root(), {"mail"});
  EXPECT_NE(check.output.find("line 1: \"Joe\xC2\xB7"
                              "Bloggs\" = \"JBLOGGS\""),
            std::string::npos)
      << check.output;
}

// The offset of the first byte of text that could steer a terminal: a
// control but the line end, DEL, a C1 control in either form, or a byte
// of no well-formed UTF-8 (overlong forms aside, which nothing here
// makes); npos when there is none.
std::size_t FirstSteeringByte(const std::string& text) {
  for (std::size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte == '\n' || (byte >= 0x20 && byte < 0x7F)) {
      ++at;
      continue;
    }
    const std::size_t length = byte >= 0xF0   ? 4
                               : byte >= 0xE0 ? 3
                               : byte >= 0xC2 ? 2
                                              : 0;
    if (length == 0 || at + length > text.size()) return at;
    for (std::size_t i = 1; i < length; ++i) {
      if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return at;
    }
    if (byte == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0) {
      return at;
    }
    at += length;
  }
  return std::string::npos;
}

// A name that sets a terminal's title, one that clears its screen by the
// UTF-8 form of CSI, and a stray byte.
const std::string kHostile =
    "m\x1B]0;owned\x07\xC2\x9B"
    "2J\xFF";

TEST(CheckProgram, HostileDirectoryNameIsShownEscapedInTheReportAndTheSave) {
  ScratchDirectory dir;
  dir.File("NAMEMEND.CFG", "Joe Bloggs=JBLOGGS\r\n");
  dir.File(kHostile + "/1.MSG", Named("JBLOGGS"));
  const ScopedLocale utf8("C.UTF-8");
  const ProgramResult check = RunCheck(dir.root(), {kHostile});
  EXPECT_EQ(check.exitCode, 0) << check.output << check.errors;
  EXPECT_EQ(FirstSteeringByte(check.output), std::string::npos) << check.output;
  EXPECT_NE(check.output.find("m\\x1b]0;owned\\x07\\xc2\\x9b2J\\xff/1.MSG"),
            std::string::npos)
      << check.output;

  const ProgramResult saved =
      RunCheck(dir.root(), {"--save-names", "names.txt", kHostile});
  EXPECT_EQ(saved.exitCode, 0) << saved.errors;
  EXPECT_NE(saved.output.find("saved the name fields of 1 message files"),
            std::string::npos)
      << saved.output;
  EXPECT_EQ(FirstSteeringByte(saved.output), std::string::npos) << saved.output;
}

TEST(CheckProgram, HostileSaveFileAndArgumentsAreShownEscaped) {
  ScratchDirectory dir;
  dir.File("NAMEMEND.CFG", "Joe Bloggs=JBLOGGS\r\n");
  dir.File("mail/1.MSG", Named("JBLOGGS"));
  const std::string csiName =
      "\xC2\x9B"
      "2J.MSG";
  const std::string head =
      "namemend-check names 2\narea " + dir.root() + "/mail\n";
  const std::string line = "0 0 1:1:1 - - " + csiName + "\n";
  // Named twice: refused as a whole, the name in the reason.
  dir.File("twice.txt", head + line + line);
  // Named once, and not in the area: refused, the name in the line.
  dir.File("missing.txt", head + line);
  for (const char* file : {"twice.txt", "missing.txt"}) {
    const ProgramResult restored =
        RunCheck(dir.root(), {"--restore-names", file});
    EXPECT_NE(restored.exitCode, 0) << file;
    EXPECT_NE((restored.output + restored.errors).find("\\xc2\\x9b2J.MSG"),
              std::string::npos)
        << file << ": " << restored.output << restored.errors;
    EXPECT_EQ(FirstSteeringByte(restored.output), std::string::npos) << file;
    EXPECT_EQ(FirstSteeringByte(restored.errors), std::string::npos) << file;
  }
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--config", kHostile, "mail"},
        std::vector<std::string>{"--" + kHostile, "mail"},
        std::vector<std::string>{"--restore-names", kHostile}}) {
    const ProgramResult failed = RunCheck(dir.root(), arguments);
    EXPECT_EQ(failed.exitCode, 2);
    EXPECT_NE(failed.errors.find("\\x1b]0;owned"), std::string::npos)
        << failed.errors;
    EXPECT_EQ(FirstSteeringByte(failed.errors), std::string::npos)
        << failed.errors;
  }
}

// The saved names are the first bytes of every message: a new file of
// them is its owner's alone, --force or not; --force over an existing
// file keeps that file's own permissions.
TEST(CheckProgram, SaveFileIsTheOwnersAloneWithAndWithoutForce) {
  ScratchDirectory dir;
  CleanArea(dir);
  const mode_t was = umask(022);
  const ProgramResult plain =
      RunCheck(dir.root(), {"--save-names", "plain.txt", "mail"});
  const ProgramResult forced =
      RunCheck(dir.root(), {"--force", "--save-names", "forced.txt", "mail"});
  dir.File("kept.txt", "old");
  chmod((dir / "kept.txt").c_str(), 0640);
  const ProgramResult over =
      RunCheck(dir.root(), {"--force", "--save-names", "kept.txt", "mail"});
  umask(was);
  ASSERT_EQ(plain.exitCode, 0) << plain.errors;
  ASSERT_EQ(forced.exitCode, 0) << forced.errors;
  ASSERT_EQ(over.exitCode, 0) << over.errors;
  for (const auto& [file, mode] :
       {std::pair<std::string, mode_t>{"plain.txt", 0600},
        {"forced.txt", 0600},
        {"kept.txt", 0640}}) {
    struct stat st {};
    ASSERT_EQ(stat((dir / file).c_str(), &st), 0) << file;
    EXPECT_EQ(st.st_mode & 0777, mode) << file;
  }
  EXPECT_TRUE(dir.Read("kept.txt").starts_with("namemend-check names 3\n"));
}

// A map with bare LF line ends gets a command that mends it: run as it is
// given, on the very file, it leaves a map the check finds nothing wrong
// with.
struct LineEndCase {
  const char* name;
  std::string map;
  std::string file;  // the map's file; NAMEMEND.CFG unless --config
};

class LineEndCommandTest : public ::testing::TestWithParam<LineEndCase> {};

TEST_P(LineEndCommandTest, SuggestedCommandMendsTheFile) {
  const LineEndCase& c = GetParam();
  ScratchDirectory dir;
  CleanArea(dir);
  dir.File(c.file, c.map);
  std::vector<std::string> words{"--json", "mail"};
  if (c.file != "NAMEMEND.CFG")
    words.insert(words.begin(), "--config=" + c.file);
  const ProgramResult before = RunCheck(dir.root(), words);
  EXPECT_EQ(before.exitCode, 1) << before.output;
  constexpr std::string_view kLead = "convert the file with: ";
  std::string message;
  std::size_t at = std::string::npos;
  for (std::size_t from = 0; at == std::string::npos;) {
    std::size_t found = 0;
    message = Field(before.output, "message", from, &found);
    ASSERT_NE(message, "") << before.output;
    at = message.find(kLead);
    from = found + 1;
  }
  const std::string command = message.substr(at + kLead.size());
  const ProgramResult mended = RunForked(
      dir.root(), [&] { return std::system(command.c_str()) == 0 ? 0 : 1; });
  ASSERT_EQ(mended.exitCode, 0) << command << "\n" << mended.errors;
  const ProgramResult after = RunCheck(dir.root(), words);
  EXPECT_EQ(after.exitCode, 0) << command << "\n" << after.output;
}

INSTANTIATE_TEST_SUITE_P(
    Maps, LineEndCommandTest,
    ::testing::Values(
        LineEndCase{"LfAtTheEndOnly", "Joe Bloggs=JBLOGGS\n", "NAMEMEND.CFG"},
        LineEndCase{"LfLinesMerge", "Joe Bloggs=JBLOGGS\nAnn=ANN\n",
                    "NAMEMEND.CFG"},
        LineEndCase{"EndsInBlanksWithoutALineEnd",
                    "Joe Bloggs=JBLOGGS\nAnn=ANN\n   ", "NAMEMEND.CFG"},
        LineEndCase{"LastLineWithoutALineEnd", "Joe Bloggs=JBLOGGS\nAnn=ANN",
                    "NAMEMEND.CFG"},
        LineEndCase{"LineOfBlanksBetween",
                    "Joe Bloggs=JBLOGGS\n \t \nAnn=ANN\n", "NAMEMEND.CFG"},
        LineEndCase{"OneLfAmongCrLf", "Ann=ANN\r\nJoe Bloggs=JBLOGGS\n",
                    "NAMEMEND.CFG"},
        LineEndCase{"FileNameThatNeedsQuotes",
                    "Joe Bloggs=JBLOGGS\nAnn=ANN\n  ", "my map's.cfg"}),
    [](const ::testing::TestParamInfo<LineEndCase>& info) {
      return std::string(info.param.name);
    });

// What a run of the check does when one of its standard streams takes no
// bytes: /dev/full, or a pipe with no reader while SIGPIPE is ignored.
struct BrokenStreamCase {
  const char* name;
  std::vector<std::string> arguments;
  int stream;  // the one that takes no bytes
  bool pipe;   // a pipe with no reader, else /dev/full
};

class BrokenStreamTest : public ::testing::TestWithParam<BrokenStreamCase> {};

TEST_P(BrokenStreamTest, FailedWriteIsSaidAndGivesStatusTwo) {
  const BrokenStreamCase& c = GetParam();
  ScratchDirectory dir;
  CleanArea(dir);
  const ProgramResult result = RunForked(dir.root(), [&] {
    int target = -1;
    if (c.pipe) {
      int ends[2];
      if (pipe(ends) != 0) return 126;
      close(ends[0]);
      signal(SIGPIPE, SIG_IGN);  // kept across exec
      target = ends[1];
    } else {
      target = open("/dev/full", O_WRONLY);
    }
    if (target < 0 || dup2(target, c.stream) < 0) return 126;
    std::vector<char*> argv{const_cast<char*>(NAMEMEND_CHECK_BINARY)};
    for (const std::string& word : c.arguments) {
      argv.push_back(const_cast<char*>(word.c_str()));
    }
    argv.push_back(nullptr);
    execv(NAMEMEND_CHECK_BINARY, argv.data());
    return 127;
  });
  EXPECT_EQ(result.exitCode, 2) << result.errors;
  if (c.stream == 1) {
    // In the system's own words.
    EXPECT_EQ(result.errors,
              std::string("namemend-check: standard output cannot be "
                          "written: ") +
                  (c.pipe ? "Broken pipe" : "No space left on device") + "\n");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Streams, BrokenStreamTest,
    ::testing::Values(
        BrokenStreamCase{"ReportToFullDisk", {"mail"}, 1, false},
        BrokenStreamCase{"ReportToClosedPipe", {"mail"}, 1, true},
        BrokenStreamCase{"JsonToFullDisk", {"--json", "mail"}, 1, false},
        BrokenStreamCase{"JsonToClosedPipe", {"--json", "mail"}, 1, true},
        BrokenStreamCase{"HelpToFullDisk", {"--help"}, 1, false},
        BrokenStreamCase{"VersionToClosedPipe", {"--version"}, 1, true},
        BrokenStreamCase{"SaveLineToFullDisk",
                         {"--save-names", "saved.txt", "mail"},
                         1,
                         false},
        // An error that cannot be said still ends the check with 2.
        BrokenStreamCase{"ErrorToFullDisk", {"--bogus"}, 2, false}),
    [](const ::testing::TestParamInfo<BrokenStreamCase>& info) {
      return std::string(info.param.name);
    });

// The check as a child with at most kib KiB of address space.
ProgramResult CheckWithin(const std::string& directory, rlim_t kib,
                          const std::vector<std::string>& arguments) {
  return RunForked(directory, [&] {
    const rlimit limit{kib * 1024, kib * 1024};
    if (setrlimit(RLIMIT_AS, &limit) != 0) return 125;
    std::vector<char*> argv{const_cast<char*>(NAMEMEND_CHECK_BINARY)};
    for (const std::string& word : arguments) {
      argv.push_back(const_cast<char*>(word.c_str()));
    }
    argv.push_back(nullptr);
    execv(NAMEMEND_CHECK_BINARY, argv.data());
    return 127;
  });
}

struct MemoryLimitCase {
  const char* name;
  std::vector<std::string> arguments;
};

class MemoryLimitTest : public ::testing::TestWithParam<MemoryLimitCase> {};

// However little memory the system leaves it, the check gives the report
// (or makes the save) it gives with all it wants, or says that memory ran
// out and ends with 2, leaving no file of names: never a crash, a report
// that differs, a false warning or a part of a save. The area is large
// enough for the run to share its files among workers.
TEST_P(MemoryLimitTest, SameOutcomeAsWithoutTheLimitOrMemoryIsSaidToRunOut) {
  if (UnderSanitizer()) GTEST_SKIP() << "a sanitizer reserves the memory";
  ScratchDirectory dir;
  dir.File("NAMEMEND.CFG", kMap);
  for (int i = 1; i <= 3000; ++i) {
    static const std::array<const char*, 3> kNames{"JBLOGGS", "A", "Nobody"};
    dir.File("mail/" + std::to_string(i) + ".MSG",
             Named(kNames[static_cast<std::size_t>(i) % 3]));
  }
  std::vector<std::string> arguments = GetParam().arguments;
  const bool saves = arguments.front() == "--save-names";
  const ProgramResult unlimited = RunCheck(dir.root(), arguments);
  ASSERT_NE(unlimited.exitCode, 2) << unlimited.errors;
  const std::string saved = saves ? dir.Read("n.txt") : "";
  if (saves) arguments.insert(arguments.begin(), "--force");
  int same = 0;
  int shortOfMemory = 0;
  for (const rlim_t kib : {8000, 12000, 16000, 24000, 40000, 100000, 200000,
                           300000, 400000, 500000, 600000}) {
    if (saves) fs::remove(dir / "n.txt");
    const ProgramResult limited = CheckWithin(dir.root(), kib, arguments);
    ASSERT_NE(limited.exitCode, 125) << "the limit cannot be set here";
    if (limited.exitCode == 2) {
      ++shortOfMemory;
      EXPECT_NE(limited.errors.find("ran out of memory"), std::string::npos)
          << kib << " KiB: " << limited.errors;
      if (saves) {
        EXPECT_FALSE(fs::exists(dir / "n.txt")) << kib << " KiB";
      }
    } else {
      ++same;
      EXPECT_EQ(limited.exitCode, unlimited.exitCode)
          << kib << " KiB: " << limited.errors;
      EXPECT_EQ(limited.output, unlimited.output) << kib << " KiB";
      EXPECT_EQ(limited.errors, unlimited.errors) << kib << " KiB";
      if (saves) {
        EXPECT_EQ(dir.Read("n.txt"), saved) << kib << " KiB";
      }
    }
    for (const auto& entry : fs::directory_iterator(dir.root())) {
      EXPECT_FALSE(entry.path().extension() == ".TMP")
          << kib << " KiB left " << entry.path();
    }
  }
  // The limits reach from too little for the check to all it wants.
  EXPECT_GT(shortOfMemory, 0);
  EXPECT_GT(same, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, MemoryLimitTest,
    ::testing::Values(MemoryLimitCase{"Report", {"mail"}},
                      MemoryLimitCase{"Json", {"--json", "mail"}},
                      MemoryLimitCase{"Save",
                                      {"--save-names", "n.txt", "mail"}}),
    [](const ::testing::TestParamInfo<MemoryLimitCase>& info) {
      return std::string(info.param.name);
    });

// Under a tight limit on descriptors the check predicts what it predicts
// without one: the work it does beside the run takes descriptors the run
// may need, so where the run met a want of them the run is predicted again
// alone. (Before, a search refused for want of a descriptor was predicted
// as "** No Files **".)
TEST(CheckProgram, UnderFewDescriptorsTheReportIsTheSame) {
  if (NAMEMEND_SANITIZED) {
    GTEST_SKIP() << "the sanitizers' runtime needs descriptors of its own";
  }
  ScratchDirectory dir;
  dir.File("NAMEMEND.CFG", "New=Old\r\n");
  for (int i = 1; i <= 2000; ++i) {  // enough for several workers
    dir.File("mail/" + std::to_string(i) + ".MSG", NameField("Old") + "body");
  }
  const ProgramResult unlimited = RunCheck(dir.root(), {"mail"});
  ASSERT_EQ(unlimited.exitCode, 0) << unlimited.output;
  const std::string binary = NAMEMEND_CHECK_BINARY;
  for (const rlim_t limit : {8, 10, 12}) {
    for (int round = 0; round < 4; ++round) {
      const ProgramResult limited = RunForked(dir.root(), [&] {
        // As the program starts: the standard streams and nothing else.
        for (int fd = 3; fd < 1024; ++fd) close(fd);
        const rlimit few{limit, limit};
        if (setrlimit(RLIMIT_NOFILE, &few) != 0) return 125;
        execl(binary.c_str(), binary.c_str(), "mail",
              static_cast<char*>(nullptr));
        return 127;
      });
      const std::string at =
          "limit " + std::to_string(limit) + " round " + std::to_string(round);
      EXPECT_EQ(limited.exitCode, 0) << at << ": " << limited.errors;
      // Compared whole, not shown: the report lists 2,000 changes.
      EXPECT_TRUE(limited.output == unlimited.output)
          << at << ": " << limited.output.substr(0, 600);
    }
  }
}

TEST(CheckProgram, SaveOfAMissingDirectorySaysItIsMissing) {
  ScratchDirectory dir;
  CleanArea(dir);
  const ProgramResult save =
      RunCheck(dir.root(), {"--save-names", "n.txt", "nosuch"});
  EXPECT_EQ(save.exitCode, 2);
  EXPECT_NE(save.errors.find("NOSUCH"), std::string::npos) << save.errors;
  EXPECT_NE(save.errors.find(" is missing"), std::string::npos) << save.errors;
  EXPECT_FALSE(fs::exists(dir / "n.txt"));
}

TEST(CheckProgram, QuietRestorePrintsOnlyItsCountAndRefusals) {
  ScratchDirectory dir;
  CleanArea(dir);
  dir.File("mail/2.MSG", Named("JBLOGGS"));
  dir.File("mail/3.MSG", Named("JBLOGGS"));
  ASSERT_EQ(RunCheck(dir.root(), {"mail", "--quiet", "--save-names", "n.txt"})
                .exitCode,
            0);
  ASSERT_EQ(RunProgram(dir.root(), {"mail"}).exitCode, 0);
  dir.File("mail/3.MSG", Named("Someone else"));
  const ProgramResult restore =
      RunCheck(dir.root(), {"--restore-names", "n.txt", "-q"});
  EXPECT_EQ(restore.exitCode, 1);
  ASSERT_EQ(restore.output.find("restored "), std::string::npos)
      << restore.output;
  EXPECT_TRUE(restore.output.starts_with("refused "));
  EXPECT_TRUE(
      restore.output.ends_with("\n2 restored, 0 unchanged, 1 refused\n"))
      << restore.output;
}

// The schema the JSON reports are held to refuses what it should: without
// it, every report would pass.
TEST(CheckProgram, JsonSchemaRefusesAReportThatBreaksIt) {
  ScratchDirectory dir;
  CleanArea(dir);
  const ProgramResult check = RunCheck(dir.root(), {"--json", "mail"});
  const ProgramResult valid = ValidateJson(dir.root(), check.output);
  if (valid.exitCode == 77) GTEST_SKIP() << valid.errors;
  EXPECT_EQ(valid.exitCode, 0) << valid.errors;
  for (const auto& [from, to] :
       std::vector<std::pair<std::string, std::string>>{
           {"\"format\":1", "\"format\":2"},
           {"\"severity\":", "\"level\":"},
           {"\"message_files\":1", "\"message_files\":\"1\""},
           {"\"line\":1,", "\"line\":0,"}}) {
    std::string broken = check.output;
    const std::size_t at = broken.find(from);
    if (at == std::string::npos) continue;
    broken.replace(at, from.size(), to);
    EXPECT_EQ(ValidateJson(dir.root(), broken).exitCode, 1) << to;
  }
}

TEST(CheckProgram, HelpVersionAndWrongOptions) {
  ScratchDirectory dir;
  const ProgramResult help = RunCheck(dir.root(), {"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_TRUE(help.output.starts_with("Usage: namemend-check")) << help.output;
  const ProgramResult version = RunCheck(dir.root(), {"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_TRUE(version.output.starts_with("namemend-check ")) << version.output;
  EXPECT_EQ(RunCheck(dir.root(), {"-h"}).output, help.output);
  // Options after the directory words count; "--" ends them.
  const ProgramResult late = RunCheck(dir.root(), {"mail", "--json"});
  EXPECT_EQ(late.errors, "");
  EXPECT_TRUE(late.output.starts_with("{\"format\":")) << late.output;
  dir.File("NAMEMEND.CFG", "Joe Bloggs=JBLOGGS\r\n");
  const ProgramResult dashed = RunCheck(dir.root(), {"--", "-mail"});
  EXPECT_NE(dashed.output.find("Area: -MAIL\\ is "), std::string::npos)
      << dashed.output;
  const ProgramResult wrong = RunCheck(dir.root(), {"--bogus", "mail"});
  EXPECT_EQ(wrong.exitCode, 2);
  EXPECT_EQ(wrong.output, "");
  EXPECT_NE(wrong.errors.find("Usage:"), std::string::npos);
  const ProgramResult missingConfig =
      RunCheck(dir.root(), {"--config", "none.cfg", "mail"});
  EXPECT_EQ(missingConfig.exitCode, 2);
  EXPECT_NE(missingConfig.errors, "");
}

}  // namespace
}  // namespace namemend::testing
