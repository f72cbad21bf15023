/*
 * Runs tables of DOS spellings through ParseDosPath and on into the wide-name functions, so the
 * parser and the spelling are tested as a pair. The error is compared for each row, the wide name
 * only where the error is 0. The entry-name function takes no parsed path and is called directly.
 */
#include "host/win32/win32_path.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace namemend {
namespace {

// A row with an error leaves wide empty as a filler; it makes no claim about what out holds after
// a failure.
struct PathCase {
  std::string_view dos;
  std::uint16_t error;
  std::wstring_view wide;  // when error is 0
};

// The quotes keep an empty name visible in a failure message.
std::string Shown(std::string_view dos) {
  return "\"" + std::string(dos) + "\"";
}

TEST(WideFilePathTest, SpellsDrivesUncNamesAndComponentsForTheWideCalls) {
  const PathCase cases[] = {
      {"1.MSG", 0, L"1.MSG"},
      {"msgs/1.MSG", 0, L"msgs\\1.MSG"},
      {"msgs\\\\1.MSG", 0, L"msgs\\1.MSG"},  // an empty component
      {"C:\\MAIL\\1.MSG", 0, L"C:\\MAIL\\1.MSG"},
      {"d:1.msg", 0, L"d:1.msg"},  // on drive D's current directory
      {"z:/work/../a/./1.MSG", 0, L"z:\\work\\..\\a\\.\\1.MSG"},
      {"\\MAIL\\1.MSG", 0, L"\\MAIL\\1.MSG"},  // the current drive's root
      {"\\\\server\\share\\1.MSG", 0, L"\\\\server\\share\\1.MSG"},
      {"//server/share/a/1.MSG", 0, L"\\\\server\\share\\a\\1.MSG"},
      {"J\xC3\xB6rg\\1.MSG", 0, L"J\u00F6rg\\1.MSG"},
      {"", 2, L""},
      {"C:", 2, L""},
      {"C:\\", 2, L""},
      {"msgs\\J\xF6rg.MSG", 2, L""},  // the last component is no UTF-8
      {"J\xF6rg\\1.MSG", 3, L""},     // a directory component is none
      {"NUL", 5, L""},
      {"msgs\\nul.msg", 5, L""},
      {"COM1.MSG", 5, L""},
      {"c:\\con\\1.MSG", 5, L""},
      {"LPT1\\J\xF6rg.MSG", 5, L""},  // the device is refused first
  };
  for (const PathCase& c : cases) {
    // A new string for each row, so a name left from the row before cannot satisfy the comparison.
    std::wstring out;
    EXPECT_EQ(WideFilePath(ParseDosPath(c.dos), out), c.error) << Shown(c.dos);
    if (c.error == 0) {
      EXPECT_EQ(out, c.wide) << Shown(c.dos);
    }
  }
}

// A separator follows each component but is not added to a bare drive: "C:" plus "1.MSG" must stay
// in the drive's current directory, and "C:\" would move it to the root.
TEST(WideDirectoryPrefixTest, EndsWhereAnEntryNameCanFollow) {
  const PathCase cases[] = {
      {"", 0, L""},
      {"C:", 0, L"C:"},
      {"C:\\", 0, L"C:\\"},
      {"\\", 0, L"\\"},
      {"msgs", 0, L"msgs\\"},
      {"msgs/", 0, L"msgs\\"},
      {"a:sub\\dir", 0, L"a:sub\\dir\\"},
      {"\\\\server\\share", 0, L"\\\\server\\share\\"},
      {"..", 0, L"..\\"},
      {"J\xF6rg", 3, L""},
      {"aux", 5, L""},
      {"mail\\PRN.TXT\\x", 5, L""},
  };
  for (const PathCase& c : cases) {
    std::wstring out;
    EXPECT_EQ(WideDirectoryPrefix(ParseDosPath(c.dos), out), c.error)
        << Shown(c.dos);
    if (c.error == 0) {
      EXPECT_EQ(out, c.wide) << Shown(c.dos);
    }
  }
}

TEST(WideEntryPathTest, RefusesDevicesBrokenNamesAndSeparators) {
  std::wstring out;
  EXPECT_EQ(WideEntryPath(L"C:", "1.MSG", out), 0);
  EXPECT_EQ(out, L"C:1.MSG");
  // The device check ignores letter case and comes before the others, hence 5 here and 2 for the
  // broken names below.
  EXPECT_EQ(WideEntryPath(L"msgs\\", "Con", out), 5);
  EXPECT_EQ(WideEntryPath(L"msgs\\", "\xF6.MSG", out), 2);
  EXPECT_EQ(WideEntryPath(L"msgs\\", "a\\b", out), 2);
  EXPECT_EQ(WideEntryPath(L"msgs\\", "", out), 2);
}

}  // namespace
}  // namespace namemend
