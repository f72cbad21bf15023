/*
 * Checks the spelling of long-form names as plain strings, with no file opened or looked up. A DOS
 * name goes through ParseDosPath and then, with a start directory given as text, to WideFilePath
 * or WideDirectoryPrefix; tables pair the input with the expected DOS error and wide name. The
 * error is compared for each row, the name where the error is 0. WideEntryPath, DirectoryItself
 * and WithoutLongStart take a wide string directly and are checked call by call.
 */
#include "host/win32/win32_path.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace namemend {
namespace {

// Names relative to this current directory.
constexpr std::wstring_view kStart = L"C:\\work";

// One row of the file and directory tables. The views point at string literals, so a row owns
// nothing; rows with an error leave wide empty because it is not compared.
struct PathCase {
  std::string_view dos;
  std::uint16_t error;
  std::wstring_view wide;  // when error is 0
};

// The quotes make an empty name or a trailing blank, as in "msgs ", visible in a failure message.
std::string Shown(std::string_view dos) {
  return "\"" + std::string(dos) + "\"";
}

// The rows cover separators, dots, roots, UNC names and refusals. In "z:/work/../a/./1.MSG" the
// ".." takes back "work" and the "." adds nothing, which leaves "a" and "1.MSG" below z:\. For
// "d:1.msg" the letter comes from the name and only "\work" from kStart.
TEST(WideFilePathTest, SpellsEveryNameInTheLongForm) {
  const PathCase cases[] = {
      {"1.MSG", 0, L"\\\\?\\C:\\work\\1.MSG"},
      {"msgs/1.MSG", 0, L"\\\\?\\C:\\work\\msgs\\1.MSG"},
      {"msgs\\\\1.MSG", 0, L"\\\\?\\C:\\work\\msgs\\1.MSG"},  // empty part
      {"msgs \\1.MSG", 0, L"\\\\?\\C:\\work\\msgs \\1.MSG"},  // kept blank
      {"msgs.\\1.MSG", 0, L"\\\\?\\C:\\work\\msgs.\\1.MSG"},  // kept dot
      {"C:\\MAIL\\1.MSG", 0, L"\\\\?\\C:\\MAIL\\1.MSG"},
      {"d:1.msg", 0, L"\\\\?\\d:\\work\\1.msg"},  // start is D's directory
      {"z:/work/../a/./1.MSG", 0, L"\\\\?\\z:\\a\\1.MSG"},
      {"..\\..\\..\\1.MSG", 0, L"\\\\?\\C:\\1.MSG"},    // no climb past root
      {"\\MAIL\\1.MSG", 0, L"\\\\?\\C:\\MAIL\\1.MSG"},  // the drive's root
      {"\\\\server\\share\\1.MSG", 0, L"\\\\?\\UNC\\server\\share\\1.MSG"},
      {"//server/share/a/../1.MSG", 0, L"\\\\?\\UNC\\server\\share\\1.MSG"},
      {"msgs\\..", 0, L"\\\\?\\C:\\work"},  // a directory, named as a file
      // A name in the long form already keeps its drive or share.
      {"\\\\?\\d:\\x\\..\\1.MSG", 0, L"\\\\?\\d:\\1.MSG"},
      {"\\\\?\\UNC\\srv\\sh\\1.MSG", 0, L"\\\\?\\UNC\\srv\\sh\\1.MSG"},
      {"\\\\?\\Volume{1}\\1.MSG", 3, L""},
      {"\\\\?\\UNC\\srv\\1.MSG", 3, L""},
      {"\\\\.\\C:\\1.MSG", 3, L""},  // the device namespace
      {"J\xC3\xB6rg\\1.MSG", 0, L"\\\\?\\C:\\work\\J\u00F6rg\\1.MSG"},
      {"", 2, L""},
      {"C:", 2, L""},
      {"C:\\", 2, L""},
      {"msgs\\J\xF6rg.MSG", 2, L""},  // the last component is no UTF-8
      {"J\xF6rg\\1.MSG", 3, L""},     // a directory component is none
      {"\\\\server\\1.MSG", 3, L""},  // no share
      {"\\\\server\\..\\1.MSG", 3, L""},
      {"NUL", 5, L""},
      {"msgs\\nul.msg", 5, L""},
      {"COM1.MSG", 5, L""},
      {"c:\\con\\1.MSG", 5, L""},
      {"LPT1\\J\xF6rg.MSG", 5, L""},  // the device is refused first
  };
  for (const PathCase& c : cases) {
    // A fresh string for each row, so that a name left by the row before cannot pass for this
    // one's.
    std::wstring out;
    EXPECT_EQ(WideFilePath(ParseDosPath(c.dos), kStart, out), c.error)
        << Shown(c.dos);
    if (c.error == 0) {
      EXPECT_EQ(out, c.wide) << Shown(c.dos);
    }
  }
}

// Varies the start instead of the name. Both spellings of a drive or share must give the same kind
// of result, and "C:work" is refused because it is itself relative to a drive's current directory.
// The last row succeeds with an empty start, since a UNC name takes nothing from it.
TEST(WideFilePathTest, TakesTheRootOfAStartInEitherForm) {
  const struct {
    std::wstring_view start;
    std::string_view dos;
    std::uint16_t error;
    std::wstring_view wide;
  } cases[] = {
      {L"\\\\?\\C:\\deep\\dir", "1.MSG", 0, L"\\\\?\\C:\\deep\\dir\\1.MSG"},
      {L"\\\\?\\UNC\\srv\\sh\\d", "..\\1.MSG", 0,
       L"\\\\?\\UNC\\srv\\sh\\1.MSG"},
      {L"\\\\srv\\sh\\d", "\\1.MSG", 0, L"\\\\?\\UNC\\srv\\sh\\1.MSG"},
      {L"C:\\", "1.MSG", 0, L"\\\\?\\C:\\1.MSG"},
      {L"", "1.MSG", 3, L""},  // the current directory could not be told
      {L"work", "1.MSG", 3, L""},
      {L"C:work", "1.MSG", 3, L""},
      {L"\\\\srv", "1.MSG", 3, L""},
      {L"", "\\\\srv\\sh\\1.MSG", 0, L"\\\\?\\UNC\\srv\\sh\\1.MSG"},
  };
  for (const auto& c : cases) {
    std::wstring out;
    EXPECT_EQ(WideFilePath(ParseDosPath(c.dos), c.start, out), c.error)
        << Shown(c.dos);
    if (c.error == 0) {
      EXPECT_EQ(out, c.wide) << Shown(c.dos);
    }
  }
}

// Pins the limit from both sides: 12 units and 32755 letters make exactly 32767, which passes, and
// one letter more makes 32768, which gives 3.
TEST(WideFilePathTest, ANamePastTheLongFormLimitIsRefused) {
  // "\\?\C:\work\" is 12 units; the name fills the rest exactly.
  const std::string fits(kLongPathLimit - 12, 'a');
  std::wstring out;
  EXPECT_EQ(WideFilePath(ParseDosPath(fits), kStart, out), 0);
  EXPECT_EQ(out.size(), kLongPathLimit);
  EXPECT_EQ(WideFilePath(ParseDosPath(fits + "a"), kStart, out), 3);
  // Here a directory component alone uses up the limit, so the short last component cannot matter:
  // 12 + 32767 + 6 units.
  const std::string deep = std::string(kLongPathLimit, 'd') + "\\1.MSG";
  EXPECT_EQ(WideFilePath(ParseDosPath(deep), kStart, out), 3);
}

// Unlike WideFilePath, an empty name or a bare "C:" is good here and means the current directory.
// The results end in a separator, so an entry name or "*" can be appended as it stands. A device's
// name is refused in a middle component too, and with an extension, as "PRN.TXT" shows.
TEST(WideDirectoryPrefixTest, EndsWhereAnEntryNameCanFollow) {
  const PathCase cases[] = {
      {"", 0, L"\\\\?\\C:\\work\\"},
      {"C:", 0, L"\\\\?\\C:\\work\\"},
      {"C:\\", 0, L"\\\\?\\C:\\"},
      {"\\", 0, L"\\\\?\\C:\\"},
      {"msgs", 0, L"\\\\?\\C:\\work\\msgs\\"},
      {"msgs/", 0, L"\\\\?\\C:\\work\\msgs\\"},
      {"msgs ", 0, L"\\\\?\\C:\\work\\msgs \\"},
      {"a:sub\\dir", 0, L"\\\\?\\a:\\work\\sub\\dir\\"},
      {"\\\\server\\share", 0, L"\\\\?\\UNC\\server\\share\\"},
      {"..", 0, L"\\\\?\\C:\\"},
      {".", 0, L"\\\\?\\C:\\work\\"},
      {"J\xF6rg", 3, L""},
      {"\\\\server", 3, L""},
      {"aux", 5, L""},
      {"mail\\PRN.TXT\\x", 5, L""},
  };
  for (const PathCase& c : cases) {
    std::wstring out;
    EXPECT_EQ(WideDirectoryPrefix(ParseDosPath(c.dos), kStart, out), c.error)
        << Shown(c.dos);
    if (c.error == 0) {
      EXPECT_EQ(out, c.wide) << Shown(c.dos);
    }
  }
}

// An entry name must stay one component below its prefix, so a separator or ".." gives 2 instead
// of leading elsewhere. The prefix is taken as given: "msgs\" is accepted without the long start.
TEST(WideEntryPathTest, RefusesDevicesBrokenNamesAndSeparators) {
  std::wstring out;
  EXPECT_EQ(WideEntryPath(L"\\\\?\\C:\\", "1.MSG", out), 0);
  EXPECT_EQ(out, L"\\\\?\\C:\\1.MSG");
  EXPECT_EQ(WideEntryPath(L"msgs\\", "Con", out), 5);
  EXPECT_EQ(WideEntryPath(L"msgs\\", "\xF6.MSG", out), 2);
  EXPECT_EQ(WideEntryPath(L"msgs\\", "a\\b", out), 2);
  EXPECT_EQ(WideEntryPath(L"msgs\\", "", out), 2);
  EXPECT_EQ(WideEntryPath(L"msgs\\", "..", out), 2);
}

// The blank in "msgs \" must outlive the removal of the separator, or another directory would be
// named. A drive's root keeps its separator because "\\?\C:" without it means the volume, not its
// root directory; a share's root can lose it.
TEST(LongFormTest, TheDirectoryItselfAndTheNameAUserKnows) {
  EXPECT_EQ(DirectoryItself(L"\\\\?\\C:\\work\\msgs \\"),
            L"\\\\?\\C:\\work\\msgs ");
  EXPECT_EQ(DirectoryItself(L"\\\\?\\C:\\"), L"\\\\?\\C:\\");
  EXPECT_EQ(DirectoryItself(L"\\\\?\\UNC\\srv\\sh\\"), L"\\\\?\\UNC\\srv\\sh");
  EXPECT_EQ(WithoutLongStart(L"\\\\?\\C:\\work\\msgs \\"),
            L"C:\\work\\msgs \\");
  EXPECT_EQ(WithoutLongStart(L"\\\\?\\UNC\\srv\\sh\\d"), L"\\\\srv\\sh\\d");
  // A name without the long start comes back unchanged, so callers may pass either form.
  EXPECT_EQ(WithoutLongStart(L"C:\\work"), L"C:\\work");
}

}  // namespace
}  // namespace namemend
