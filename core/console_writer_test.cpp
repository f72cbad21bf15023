/*
 * Checks the console writer by printing items over a fake host and comparing the bytes that reach
 * it, the column afterwards and the calls that ring the bell. The mode is never set directly: a
 * test puts a device word and a width into the host, and ChooseMode turns them into screen or
 * stream mode before the first print. Rules common to both modes run once for each mode, and a
 * table of difficult texts is run through screen mode and again through stream mode. Tests that
 * loop over layouts build a new host and writer for each case, because output and column carry
 * over from one print to the next.
 */
#include "core/console_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "testing/fake_host.h"

namespace namemend {
namespace {

constexpr std::uint16_t kTerminal = 0x82;  // character device, console output
constexpr std::uint16_t kDiskFile = 0x00;

// Selects the device word that the fake host reports; the writer derives its own mode from that
// word.
enum class Mode { Stream, Screen };

// Gives the suffix of each parameterized test's name, so that a failure names the mode instead of
// an index.
std::string ModeName(const testing::TestParamInfo<Mode>& info) {
  return info.param == Mode::Screen ? "Screen" : "Stream";
}

// Each entry a line: joined with CR LF after every one.
std::string Lines(const std::vector<std::string>& lines) {
  // An empty entry becomes a bare CR LF. Text that is still waiting for its line end has to be
  // added after the result by the caller.
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// Compares the whole recorded call, where 7 is the code of BEL, so a direct output of another
// character would not be counted.
int BellCalls(const FakeHost& host) {
  return static_cast<int>(std::count(host.calls.begin(), host.calls.end(),
                                     "DirectConsoleOutput 7"));
}

// A writer over a fake host that records everything sent to the console.
class ConsoleWriterTest : public testing::Test {
 protected:
  // Sets the device word and the width before ChooseMode, which reads both at that moment; a later
  // change to the host would not reach the writer. The writer returned is the fixture's single
  // one, so a second call in a test would reset its column but keep the earlier output.
  ConsoleWriter& Writer(Mode mode, int width = 80) {
    host_.stdoutDeviceInfo = mode == Mode::Screen ? kTerminal : kDiskFile;
    host_.consoleWidth = width;
    writer_.ChooseMode();
    return writer_;
  }
  // Holds the written bytes and also the BEL sent through DirectConsoleOutput, in order of
  // arrival, so tests can check where the bell falls within the text.
  const std::string& output() const { return host_.output; }

  // Declared before writer_, because members are built in this order and writer_ keeps a reference
  // to the host.
  FakeHost host_;
  ConsoleWriter writer_{host_};
};

// Screen mode needs bit 7 together with bit 0 or bit 1. 0x84 has bit 7, but 0x84 & 0x03 is 0; 0x02
// has a console bit but lacks bit 7; both give stream mode.
TEST_F(ConsoleWriterTest, ModeFollowsTheDeviceInformationOfStandardOutput) {
  struct Case {
    std::uint16_t info;
    bool screen;
  };
  const Case cases[] = {
      {0x82, true},   // a terminal: console output
      {0x81, true},   // console input
      {0x83, true},   // both
      {0x80, false},  // another character device, such as NUL
      {0x84, false},  // a character device that is not the console
      {0x02, false},  // console bits without the device bit: a file
      {0x00, false},  // a disk file or a pipe
  };
  for (const Case& c : cases) {
    FakeHost host;
    host.stdoutDeviceInfo = c.info;
    ConsoleWriter writer(host);
    writer.ChooseMode();
    EXPECT_EQ(writer.screenMode(), c.screen) << "info " << c.info;
    EXPECT_EQ(writer.column(), 0);
  }
}

TEST_F(ConsoleWriterTest, FailedDeviceInformationGivesStreamMode) {
  class NoDeviceInfoHost : public FakeHost {
   public:
    DosReply GetDeviceInfo(std::uint16_t) override {
      // The value alone would mean a terminal. Pairing it with an error code shows that the writer
      // checks for failure before it believes the word.
      return DosReply{dos_error::kInvalidHandle, 0x82};
    }
  } host;
  ConsoleWriter writer(host);
  writer.ChooseMode();
  EXPECT_FALSE(writer.screenMode());
}

TEST_F(ConsoleWriterTest, LineWidthComesFromTheHostAndFallsBackTo80) {
  // A width of 1 is the smallest that is taken as given; 0 and -3 lie below it and become 80.
  const struct {
    int hostWidth;
    int width;
  } cases[] = {{80, 80}, {40, 40}, {132, 132}, {1, 1}, {0, 80}, {-3, 80}};
  for (const auto& c : cases) {
    FakeHost host;
    host.consoleWidth = c.hostWidth;
    ConsoleWriter writer(host);
    writer.ChooseMode();
    EXPECT_EQ(writer.width(), c.width) << "host width " << c.hostWidth;
  }
}

// Rules that both modes share.
class BothModesTest : public ConsoleWriterTest,
                      public testing::WithParamInterface<Mode> {};

// Runs each TEST_P of BothModesTest twice, once in stream mode and once in screen mode.
INSTANTIATE_TEST_SUITE_P(Modes, BothModesTest,
                         testing::Values(Mode::Stream, Mode::Screen), ModeName);

// After "ABCD" the column is 4, so the pad is 14 - 4 % 14 = 10 blanks. The empty item at column 0
// still writes its line end, which gives the empty second line.
TEST_P(BothModesTest, ItemEndsJoinPadToTheZoneAndEndTheLine) {
  ConsoleWriter& writer = Writer(GetParam());
  writer.PrintText("AB", ItemEnd::Join);
  EXPECT_EQ(writer.column(), 2);
  writer.PrintText("CD", ItemEnd::NextZone);
  EXPECT_EQ(writer.column(), 14);
  writer.PrintText("E", ItemEnd::EndLine);
  EXPECT_EQ(writer.column(), 0);
  writer.PrintText("", ItemEnd::EndLine);
  EXPECT_EQ(output(), Lines({"ABCD" + std::string(10, ' ') + "E", ""}));
}

TEST_P(BothModesTest, ItemThatDoesNotFitStartsANewLine) {
  struct Case {
    int width;
    int column;  // where the item starts
    int length;  // of the item
    bool newLine;
  };
  // A new line is due when the column is not 0 and the length exceeds width - column. At column 70
  // of 80, 10 > 10 is false and 11 > 10 is true; at column 1, 80 > 79 is true. At column 80 an
  // empty item gives 0 > 0, so it stays.
  const Case cases[] = {
      {80, 70, 10, false},  // fills the line exactly
      {80, 70, 11, true},   // one over
      {80, 79, 1, false},
      {80, 79, 2, true},
      {80, 0, 80, false},  // a whole line from column 0
      {80, 1, 80, true},
      {80, 80, 0, false},  // an empty item fits at the end of a full line
      {40, 30, 10, false},
      {40, 30, 11, true},
      {40, 0, 40, false},
      {40, 1, 40, true},
  };
  for (const Case& c : cases) {
    FakeHost host;
    host.stdoutDeviceInfo = GetParam() == Mode::Screen ? kTerminal : 0;
    host.consoleWidth = c.width;
    ConsoleWriter writer(host);
    writer.ChooseMode();
    const std::string before(static_cast<std::size_t>(c.column), 'a');
    const std::string item(static_cast<std::size_t>(c.length), 'b');
    if (!before.empty()) writer.PrintText(before, ItemEnd::Join);
    writer.PrintText(item, ItemEnd::Join);
    std::string expected = before;
    expected.append(c.newLine ? "\r\n" : "").append(item);
    EXPECT_EQ(host.output, expected)
        << "W " << c.width << " column " << c.column << " length " << c.length;
    // A line that is exactly filled leaves the column at the width, not at 0: 70 + 10 gives 80.
    // The line end comes only with whatever is printed next.
    EXPECT_EQ(writer.column(), c.newLine ? c.length : c.column + c.length);
  }
}

TEST_P(BothModesTest, NextZoneFromEveryColumnOfAnEightyColumnLine) {
  // NextZone pads only if a full zone of 14 still fits after the blanks. From column 55 the pad is
  // 1, and 1 + 14 <= 25 holds, so it reaches 56. From column 56 the pad is 14, and 14 + 14 <= 24
  // fails, so the line ends. Zone 70 is never reached, because 70 + 14 is beyond 80.
  const int zones[] = {14, 28, 42, 56};  // the zones NextZone can reach
  for (int column = 0; column < 80; ++column) {
    FakeHost host;
    host.stdoutDeviceInfo = GetParam() == Mode::Screen ? kTerminal : 0;
    ConsoleWriter writer(host);
    writer.ChooseMode();
    const std::string before(static_cast<std::size_t>(column), 'x');
    if (!before.empty()) writer.PrintText(before, ItemEnd::Join);
    writer.PrintText("", ItemEnd::NextZone);

    // The search is for a zone strictly beyond the column: a writer already at 14 moves on to 28,
    // since its pad is a full 14 and never 0.
    const int* next = std::find_if(std::begin(zones), std::end(zones),
                                   [&](int zone) { return zone > column; });
    if (next != std::end(zones)) {
      EXPECT_EQ(
          host.output,
          before + std::string(static_cast<std::size_t>(*next - column), ' '))
          << "column " << column;
      EXPECT_EQ(writer.column(), *next) << "column " << column;
    } else {
      // Only columns 56 to 79 get here. None of them is 0, so a line end is always written; the
      // case of column 0 without room is in NextZoneOnNarrowLines.
      EXPECT_EQ(host.output, before + "\r\n") << "column " << column;
      EXPECT_EQ(writer.column(), 0) << "column " << column;
    }
  }
}

TEST_P(BothModesTest, NextZoneOnNarrowLines) {
  struct Case {
    int width;
    int column;
    const char* added;  // what NextZone writes
  };
  // The test is pad + 14 <= width - column. At width 40, column 13 has pad 1 and 15 <= 27 holds;
  // column 14 has pad 14 and 28 <= 26 fails. At width 20, column 5 has pad 9 and 23 <= 15 fails.
  // Column 0 fails there too, but a line end would only add an empty row, so nothing is written.
  const Case cases[] = {
      {40, 0, "              "},  // 14 blanks: zone 14 leaves a full zone
      {40, 13, " "},
      {40, 14, "\r\n"},  // zone 28 would leave less than a zone
      {20, 0, ""},       // at column 0 with no room: nothing at all
      {20, 5, "\r\n"},
  };
  for (const Case& c : cases) {
    FakeHost host;
    host.stdoutDeviceInfo = GetParam() == Mode::Screen ? kTerminal : 0;
    host.consoleWidth = c.width;
    ConsoleWriter writer(host);
    writer.ChooseMode();
    const std::string before(static_cast<std::size_t>(c.column), 'x');
    if (!before.empty()) writer.PrintText(before, ItemEnd::Join);
    writer.PrintText("", ItemEnd::NextZone);
    EXPECT_EQ(host.output, before + c.added)
        << "W " << c.width << " column " << c.column;
  }
}

// The print form of these numbers brings its own leading blank, and PrintNumber adds the trailing
// one, which stays even before a line end. Seven digits are printed in full, while 10000000
// changes to the exponent form.
TEST_P(BothModesTest, NumberItemIsItsPrintFormAndOneBlank) {
  ConsoleWriter& writer = Writer(GetParam());
  writer.PrintText("", ItemEnd::EndLine);
  writer.PrintNumber(0.0f, ItemEnd::Join);
  writer.PrintText("messages adjusted", ItemEnd::EndLine);
  writer.PrintNumber(1234567.0f, ItemEnd::Join);
  writer.PrintText("messages adjusted", ItemEnd::EndLine);
  writer.PrintNumber(10000000.0f, ItemEnd::EndLine);
  EXPECT_EQ(output(), Lines({"", " 0 messages adjusted",
                             " 1234567 messages adjusted", " 1E+07 "}));
}

// The item is a blank, seven digits and a blank: 71 + 9 = 80 fits, 72 + 9 = 81 does not. If the
// trailing blank were left out of the fit, the second number would stay on the line at 72 + 8 =
// 80.
TEST_P(BothModesTest, NumberItemFitsWithItsTrailingBlank) {
  ConsoleWriter& writer = Writer(GetParam());
  writer.PrintText(std::string(71, 'a'), ItemEnd::Join);
  writer.PrintNumber(1234567.0f, ItemEnd::Join);  // 9 bytes: ends at 80
  EXPECT_EQ(writer.column(), 80);
  writer.PrintText("", ItemEnd::EndLine);
  writer.PrintText(std::string(72, 'a'), ItemEnd::Join);
  writer.PrintNumber(1234567.0f, ItemEnd::Join);  // one over
  EXPECT_EQ(writer.column(), 9);
  EXPECT_EQ(output(),
            Lines({std::string(71, 'a') + " 1234567 ", std::string(72, 'a')}) +
                " 1234567 ");
}

// The header line: "Scanning ", the directory and " ..." joined, for
// directories of every length that changes the layout on 80 columns.
struct HeaderCase {
  std::size_t length;
  std::vector<std::string> stream;  // the lines; {} for the same as stream
  std::vector<std::string> screen;
};

std::string Directory(std::size_t length) {
  std::string dir = "C:\\MAIL\\";
  while (dir.size() < length) dir += static_cast<char>('A' + dir.size() % 26);
  return dir.substr(0, length);
}

std::vector<HeaderCase> HeaderCases() {
  std::vector<HeaderCase> cases;
  // Both sides of each limit on 80 columns. "Scanning " has 9 bytes and " ..." has 4: all fit on
  // one line up to 80 - 9 - 4 = 67, the directory still fits behind "Scanning " up to 80 - 9 = 71,
  // and " ..." still fits behind a directory on its own line up to 80 - 4 = 76. Beyond that there
  // are three lines.
  for (std::size_t length : {67u, 68u, 71u, 72u, 76u, 77u, 80u, 85u}) {
    const std::string d = Directory(length);
    HeaderCase c{length, {}, {}};
    if (length <= 67) {
      c.stream = {"Scanning " + d + " ..."};
    } else if (length <= 71) {
      c.stream = {"Scanning " + d, " ..."};
    } else if (length <= 76) {
      c.stream = {"Scanning ", d + " ..."};
    } else {
      c.stream = {"Scanning ", d, " ..."};
    }
    // The modes differ only for a directory longer than the line. Of 85 bytes, screen mode puts 80
    // on one row and 5 on the next, where " ..." still fits; stream mode leaves all 85 on one line
    // and " ..." starts another.
    c.screen = c.stream;
    if (length > 80)
      c.screen = {"Scanning ", d.substr(0, 80), d.substr(80) + " ..."};
    cases.push_back(c);
  }
  return cases;
}

TEST_P(BothModesTest, HeaderLayoutFollowsTheDirectoryLength) {
  for (const HeaderCase& c : HeaderCases()) {
    FakeHost host;
    host.stdoutDeviceInfo = GetParam() == Mode::Screen ? kTerminal : 0;
    ConsoleWriter writer(host);
    writer.ChooseMode();
    writer.PrintText("Scanning ", ItemEnd::Join);
    writer.PrintText(Directory(c.length), ItemEnd::Join);
    writer.PrintText(" ...", ItemEnd::EndLine);
    writer.PrintText("", ItemEnd::EndLine);
    std::vector<std::string> lines =
        GetParam() == Mode::Screen ? c.screen : c.stream;
    // Stands for the empty item printed last, whose line end at column 0 makes an empty line.
    lines.push_back("");
    EXPECT_EQ(host.output, Lines(lines)) << "directory of " << c.length;
  }
}

// Stream mode: plain bytes.
TEST_F(ConsoleWriterTest, StreamBelIsAByteThatTakesAColumn) {
  // In stream mode BEL moves the column to 1, so NextZone adds 13 blanks and the text starts at
  // byte 14. The same calls in screen mode add 14 blanks.
  ConsoleWriter& writer = Writer(Mode::Stream);
  writer.PrintText(kBelText, ItemEnd::NextZone);
  EXPECT_EQ(writer.column(), 14);
  writer.PrintText("** No Files **", ItemEnd::EndLine);
  writer.PrintText(kBelText, ItemEnd::Join);
  writer.PrintText("Error in config file - aborting.", ItemEnd::EndLine);
  writer.PrintText(kBelText, ItemEnd::EndLine);
  // A string, not "\a", first: GCC 12 at -O3 takes "text" + a temporary
  // string for an overlapping copy (-Wrestrict).
  const std::string noFiles =
      std::string("\a") + std::string(13, ' ') + "** No Files **";
  // One BEL, 13 blanks and the 14 bytes of the text.
  EXPECT_EQ(noFiles.size(), 28u);
  EXPECT_EQ(output(),
            Lines({noFiles, "\aError in config file - aborting.", "\a"}));
  EXPECT_EQ(BellCalls(host_), 0);
}

// The item starts at column 0, so no line end comes before it, and stream mode never wraps inside
// an item. The column is then 45 of 40, no zone fits in the negative rest, and NextZone ends the
// line.
TEST_F(ConsoleWriterTest, StreamWritesAnOverlongItemOnOneLine) {
  ConsoleWriter& writer = Writer(Mode::Stream, 40);
  const std::string item(45, 'z');
  writer.PrintText(item, ItemEnd::NextZone);  // beyond W: ends the line
  EXPECT_EQ(writer.column(), 0);
  writer.PrintText(item, ItemEnd::EndLine);
  EXPECT_EQ(output(), Lines({item, item}));
}

// After 85 bytes the rest of the line is 80 - 85 = -5, so even an item of one byte is too long and
// goes to a new line.
TEST_F(ConsoleWriterTest, StreamItemBeyondTheLineEndStartsANewLine) {
  ConsoleWriter& writer = Writer(Mode::Stream);
  writer.PrintText(std::string(85, 'z'), ItemEnd::Join);
  writer.PrintText("a", ItemEnd::Join);
  writer.PrintText("b", ItemEnd::EndLine);
  EXPECT_EQ(output(), Lines({std::string(85, 'z'), "ab"}));
}

TEST_F(ConsoleWriterTest, StreamWritesControlBytesUnchanged) {
  ConsoleWriter& writer = Writer(Mode::Stream);
  // The length is given because the text contains a NUL, at which a string built from the literal
  // alone would stop. The CR and LF inside the item do not reset the column; they count as one
  // column each, like the other bytes.
  const std::string text("A\tB\x1b[2J\x7f\r\n\0Z", 12);
  writer.PrintText(text, ItemEnd::Join);
  EXPECT_EQ(output(), text);
  EXPECT_EQ(writer.column(), 12);
}

// With its line end the item is 100002 bytes, handed over as three writes of 32768 and one of
// 1698. The different last byte shows whether the tail arrived, and arrived last.
TEST_F(ConsoleWriterTest, StreamItemLongerThanOneWriteArrivesWhole) {
  ConsoleWriter& writer = Writer(Mode::Stream);
  std::string item(100000, 'q');
  item.back() = 'e';
  writer.PrintText(item, ItemEnd::EndLine);
  EXPECT_EQ(output(), item + "\r\n");
}

// Standard output that takes at most a few bytes per write, or none.
class NarrowOutputHost : public FakeHost {
 public:
  DosReply Write(std::uint16_t handle, const void* buffer,
                 std::uint16_t count) override {
    // Only standard output is narrowed. The attempt is counted before the refusal, so that a test
    // can tell refused writes from writes that were never made.
    if (handle == kStandardOutput) {
      ++writes;
      if (refuse) return DosFail(dos_error::kAccessDenied);
      count = std::min<std::uint16_t>(count, 3);
    }
    return FakeHost::Write(handle, buffer, count);
  }
  bool refuse = false;
  int writes = 0;
};

// The first item's 9 bytes need three writes of 3. The second, 10 bytes with its line end, needs
// four, the last of them for a single byte. Each write has to begin where the reply says the one
// before it stopped.
TEST_F(ConsoleWriterTest, PartlyTakenWriteIsFollowedByTheRest) {
  NarrowOutputHost host;
  ConsoleWriter writer(host);
  writer.ChooseMode();
  writer.PrintText("Scanning ", ItemEnd::Join);
  writer.PrintText("C:\\MAIL\\", ItemEnd::EndLine);
  EXPECT_EQ(host.output, Lines({"Scanning C:\\MAIL\\"}));
}

// Refused bytes are skipped, not tried again, or the flush would never end. They are not kept
// either: once output is accepted, only "e" and its line end appear. The column still counts them,
// so "bcd" finds 2 columns left after 78, starts a new line and ends at 3.
TEST_F(ConsoleWriterTest, RefusedOutputIsLostAndTheColumnStillMoves) {
  NarrowOutputHost host;
  host.refuse = true;
  ConsoleWriter writer(host);
  writer.ChooseMode();
  writer.PrintText(std::string(78, 'a'), ItemEnd::Join);
  EXPECT_EQ(writer.column(), 78);
  writer.PrintText("bcd", ItemEnd::Join);  // placed as if 78 were written
  EXPECT_EQ(writer.column(), 3);
  host.refuse = false;
  writer.PrintText("e", ItemEnd::EndLine);
  EXPECT_EQ(host.output, Lines({"e"}));
  EXPECT_GT(host.writes, 0);
}

// Screen mode: a terminal.
TEST_F(ConsoleWriterTest, ScreenBelSoundsTheBellAndMovesNothing) {
  // In screen mode BEL leaves the column at 0, so NextZone adds a full 14 blanks, and a text
  // joined to the bell starts in the first column.
  ConsoleWriter& writer = Writer(Mode::Screen);
  writer.PrintText(kBelText, ItemEnd::NextZone);
  EXPECT_EQ(BellCalls(host_), 1);
  EXPECT_EQ(writer.column(), 14);  // 14 blank cells before the text
  writer.PrintText("** No Files **", ItemEnd::EndLine);
  writer.PrintText(kBelText, ItemEnd::Join);
  EXPECT_EQ(writer.column(), 0);
  writer.PrintText("Error in config file - aborting.", ItemEnd::Join);
  EXPECT_EQ(writer.column(), 32);  // the text starts in the first column
  writer.PrintText("", ItemEnd::EndLine);
  writer.PrintText(kBelText, ItemEnd::EndLine);  // the row stays empty
  EXPECT_EQ(BellCalls(host_), 3);
  // A string first, as in StreamBelIsAByteThatTakesAColumn.
  EXPECT_EQ(output(),
            Lines({std::string("\a") + std::string(14, ' ') + "** No Files **",
                   "\aError in config file - aborting.", "\a"}));
}

// The writer holds back its bytes until a flush, while the bell goes straight to the host. It
// therefore flushes "A" before ringing; without that the output would be "\aAB".
TEST_F(ConsoleWriterTest, ScreenBelInsideATextKeepsItsPlace) {
  ConsoleWriter& writer = Writer(Mode::Screen);
  writer.PrintText("A\aB", ItemEnd::Join);
  EXPECT_EQ(output(), "A\aB");
  EXPECT_EQ(BellCalls(host_), 1);
  EXPECT_EQ(writer.column(), 2);
}

// The 81 characters start at column 0, so the fit rule adds no line end. Wrapping happens before
// the 41st and the 81st character, which leaves "c" alone at column 1 with room for "d".
TEST_F(ConsoleWriterTest, ScreenWrapsAnOverlongItemAtTheLineWidth) {
  ConsoleWriter& writer = Writer(Mode::Screen, 40);
  const std::string item = std::string(40, 'a') + std::string(40, 'b') + "c";
  writer.PrintText(item, ItemEnd::Join);
  EXPECT_EQ(writer.column(), 1);
  writer.PrintText("d", ItemEnd::EndLine);
  EXPECT_EQ(output(),
            Lines({std::string(40, 'a'), std::string(40, 'b'), "cd"}));
}

// The wrap waits until another character arrives. If the row ended as soon as column 40 was
// reached, the line end of the next item would add an empty row.
TEST_F(ConsoleWriterTest, ScreenLineOfExactlyTheWidthGivesNoEmptyRow) {
  ConsoleWriter& writer = Writer(Mode::Screen, 40);
  writer.PrintText(std::string(40, 'a'), ItemEnd::Join);
  EXPECT_EQ(writer.column(), 40);
  writer.PrintText("", ItemEnd::EndLine);
  writer.PrintText(std::string(40, 'b'), ItemEnd::EndLine);
  writer.PrintText("c", ItemEnd::EndLine);
  EXPECT_EQ(output(), Lines({std::string(40, 'a'), std::string(40, 'b'), "c"}));
}

TEST_F(ConsoleWriterTest, ScreenShowsControlBytesAsQuestionMarks) {
  ConsoleWriter& writer = Writer(Mode::Screen);
  // The length of 13 keeps the NUL and what follows it. DEL, CR, LF and NUL give the four "?" in a
  // row; CR LF is not taken as a pair and starts no new line.
  const std::string text("A\tB\x1b[2J\x7f\r\n\0Z\x1f", 13);
  writer.PrintText(text, ItemEnd::EndLine);
  EXPECT_EQ(output(), Lines({"A?B?[2J????Z?"}));
  EXPECT_EQ(BellCalls(host_), 0);
}

TEST_F(ConsoleWriterTest, ScreenControlByteTakesOneColumnWhenWrapping) {
  ConsoleWriter& writer = Writer(Mode::Screen, 40);
  // The "b" is a separate literal because it is a hex digit and would otherwise become part of the
  // \x1b escape. The tab's "?" fills column 40, so the "?" for ESC wraps to the next row and "b"
  // follows it.
  writer.PrintText(std::string(39, 'a') + "\t\x1b" + "b", ItemEnd::Join);
  EXPECT_EQ(writer.column(), 2);
  EXPECT_EQ(output(), Lines({std::string(39, 'a') + "?"}) + "?b");
}

// Texts that must not reach a terminal as they are, and ones that must: what
// screen mode shows for each, and the column after it.
struct ScreenTextCase {
  // Also used as the test's name suffix, so it has to be unique and made of letters and digits.
  const char* name;
  std::string text;
  std::string shown;
  int column;
};

// Lets GoogleTest describe a failing case by its name, which also keeps the raw control bytes out
// of the test log.
std::ostream& operator<<(std::ostream& out, const ScreenTextCase& c) {
  return out << c.name;
}

std::vector<ScreenTextCase> ScreenTextCases() {
  // When no well-formed sequence starts at a byte, the writer drops that one byte, shows "?" and
  // looks again at the next. E0 80 AF therefore gives three "?", and C3 C3 A9 gives one "?"
  // followed by the intact character C3 A9. In new entries, do not put a digit or a letter from a
  // to f right after a hex escape, which would take it in; the texts here go on with z, J or L.
  return {
      // Controls: one "?" each; a C1 control in either form.
      {"Escape", "A\x1b[2Jz", "A?[2Jz", 6},
      {"Delete", "A\x7fz", "A?z", 3},
      {"C1EraseDisplay", "A\x9bJz", "A?Jz", 4},
      {"C1EraseDisplayAsUtf8GivesOneStandIn", "A\xc2\x9bJz", "A?Jz", 4},
      {"C1NextLineAsUtf8", "A\xc2\x85z", "A?z", 3},
      {"FirstC1AsUtf8", "\xc2\x80", "?", 1},
      {"LastC1AsUtf8", "\xc2\x9f", "?", 1},
      // Bytes outside a well-formed sequence: one "?" each.
      {"LoneContinuationByte", "A\x80z", "A?z", 3},
      {"TruncatedTwoByteFormAtTheEnd", "A\xc3", "A?", 2},
      {"TruncatedThreeByteFormAtTheEnd", "A\xe2\x80", "A??", 3},
      {"TruncatedThreeByteFormBeforeAscii", "\xe2\x80z", "??z", 3},
      {"LeadByteBeforeAnotherLead", "\xc3\xc3\xa9", "?\xc3\xa9", 2},
      {"LeadByteBeforeBel", "\xc3\az", "?\az", 2},
      {"OverlongSlash", "A\xc0\xafz", "A??z", 4},
      {"OverlongC1Lead", "\xc1\xbf", "??", 2},
      {"OverlongThreeByteForm", "\xe0\x80\xaf", "???", 3},
      {"OverlongFourByteForm", "\xf0\x80\x80\xaf", "????", 4},
      {"Surrogate", "\xed\xa0\x80", "???", 3},
      {"AboveTheLastCode", "\xf4\x90\x80\x80", "????", 4},
      {"LeadF5", "\xf5\x80\x80\x80", "????", 4},
      {"ByteFF", "\xff", "?", 1},
      // Well-formed characters pass unchanged, one column each.
      {"NameWithAccent", "C:\\M\xc3\xa9L", "C:\\M\xc3\xa9L", 6},
      {"NoBreakSpaceAfterTheC1Range", "\xc2\xa0", "\xc2\xa0", 1},
      {"EuroSign", "\xe2\x82\xac", "\xe2\x82\xac", 1},
      {"FirstThreeByteCode", "\xe0\xa0\x80", "\xe0\xa0\x80", 1},
      {"LastCodeBeforeSurrogates", "\xed\x9f\xbf", "\xed\x9f\xbf", 1},
      {"FourByteCode", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80", 1},
      {"LastCode", "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf", 1},
  };
}

// Runs every entry of the table in both modes, using the fixture's host and writer.
class ScreenTextTest : public ConsoleWriterTest,
                       public testing::WithParamInterface<ScreenTextCase> {};

// Names each test after its entry; GoogleTest rejects a name that occurs twice.
INSTANTIATE_TEST_SUITE_P(
    Texts, ScreenTextTest, testing::ValuesIn(ScreenTextCases()),
    [](const testing::TestParamInfo<ScreenTextCase>& info) {
      return std::string(info.param.name);
    });

TEST_P(ScreenTextTest, ScreenShowsOnlyWellFormedCharactersThatAreNoControl) {
  const ScreenTextCase& c = GetParam();
  ConsoleWriter& writer = Writer(Mode::Screen);
  writer.PrintText(c.text, ItemEnd::Join);
  EXPECT_EQ(output(), c.shown);
  // Checked apart from the bytes, because the two counts differ: the euro sign is three bytes in
  // one column.
  EXPECT_EQ(writer.column(), c.column);
}

TEST_P(ScreenTextTest, StreamWritesTheBytesUnchanged) {
  const ScreenTextCase& c = GetParam();
  ConsoleWriter& writer = Writer(Mode::Stream);
  writer.PrintText(c.text, ItemEnd::Join);
  EXPECT_EQ(output(), c.text);
  // Stream mode counts bytes, so the euro sign that takes one column on the screen takes three
  // here.
  EXPECT_EQ(writer.column(), static_cast<int>(c.text.size()));
  // Matters for the entry that contains a BEL, which must go out as an ordinary byte and not
  // through the bell call.
  EXPECT_EQ(BellCalls(host_), 0);
}

TEST_F(ConsoleWriterTest, ScreenFitsAUtf8NameOnARowByItsCharacters) {
  // Ten two-byte characters fill a row of 10 columns, and the item after
  // them starts the next row.
  ConsoleWriter& writer = Writer(Mode::Screen, 10);
  std::string name;
  for (int i = 0; i < 10; ++i) name += "\xc3\xa9";
  // The name is 20 bytes on a row of 10 columns, but it starts at column 0, where the fit rule
  // does not apply. Wrapping then counts characters, so the row is full without a line end inside
  // it.
  writer.PrintText(name, ItemEnd::Join);
  EXPECT_EQ(writer.column(), 10);
  writer.PrintText("x", ItemEnd::EndLine);
  EXPECT_EQ(output(), Lines({name, "x"}));
}

TEST_F(ConsoleWriterTest, ScreenWrapsBeforeACharacterNeverInsideIt) {
  ConsoleWriter& writer = Writer(Mode::Screen, 4);
  // Four three-byte characters fill the row, and the line end comes before the two bytes of the
  // fifth. A line end between those bytes would leave two stray bytes on the terminal in place of
  // one character.
  writer.PrintText("\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xc3\xa9",
                   ItemEnd::Join);
  EXPECT_EQ(writer.column(), 1);
  writer.PrintText("", ItemEnd::EndLine);
  // The two bytes of the C1 control become one "?" in column 4, the last of the row, so "z" wraps.
  writer.PrintText("abc\xc2\x9bz", ItemEnd::EndLine);  // the "?" as well
  EXPECT_EQ(output(), Lines({"\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac",
                             "\xc3\xa9", "abc?", "z"}));
}

TEST_F(ConsoleWriterTest, ScreenFitRuleCountsBytes) {
  // At column 3 of 4, a two-byte character is moved to a new line though
  // it takes one column.
  ConsoleWriter& writer = Writer(Mode::Screen, 4);
  writer.PrintText("abc", ItemEnd::Join);
  // The item has 2 bytes and 4 - 3 = 1 column is left, so it moves to a new line, although its one
  // character would have fitted.
  writer.PrintText("\xc3\xa9", ItemEnd::Join);
  EXPECT_EQ(writer.column(), 1);
  EXPECT_EQ(output(), "abc\r\n\xc3\xa9");
}

TEST_F(ConsoleWriterTest, ScreenPrintZoneFollowsTheCharacters) {
  ConsoleWriter& writer = Writer(Mode::Screen);
  // The two characters take 2 columns but 4 bytes. The pad follows the columns, 14 - 2 = 12
  // blanks; counting bytes would give 10 and put the next item too far left.
  writer.PrintText("\xc3\xa9\xc3\xa9", ItemEnd::NextZone);
  EXPECT_EQ(writer.column(), 14);
  writer.PrintText("x", ItemEnd::Join);
  EXPECT_EQ(output(), "\xc3\xa9\xc3\xa9" + std::string(12, ' ') + "x");
}

}  // namespace
}  // namespace namemend
