#include "doslayer/dos_names.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace namemend {
namespace {

struct NameCase {
  std::string_view name;
  bool valid;
};

TEST(IsValidDosNameTest, AcceptsEightPlusThreeAndRefusesEverythingElse) {
  using namespace std::string_view_literals;
  const NameCase cases[] = {
      {"1.MSG", true},
      {"A", true},
      {"ABCDEFGH", true},
      {"ABCDEFGH.ABC", true},
      {"readme.txt", true},
      {"A.B", true},
      {"#$%&'().!@{", true},    // punctuation DOS allows
      {"\x80\xFF.\xE9", true},  // bytes 128-255 are characters
      {"", false},
      {"ABCDEFGHI", false},  // base of nine
      {"ABCDEFGHI.TXT", false},
      {"A.ABCD", false},  // extension of four
      {"A.", false},      // a dot with nothing after it
      {".MSG", false},    // nothing before the dot
      {".", false},
      {"..", false},
      {"A.B.C", false},  // two dots
      {"A..B", false},
      {"MY FILE", false},  // blank
      {"A\tB", false},
      {"A\x01", false},
      {"A\0B"sv, false},
      {"A\"B", false},
      {"A*", false},
      {"A+B", false},
      {"A,B", false},
      {"A/B", false},
      {"A:B", false},
      {"A;B", false},
      {"A<B", false},
      {"A=B", false},
      {"A>B", false},
      {"A?", false},
      {"A[B", false},
      {"A\\B", false},
      {"A]B", false},
      {"A|B", false},
      {"A.M|G", false},  // forbidden in the extension too
  };
  for (const NameCase& c : cases) {
    EXPECT_EQ(IsValidDosName(c.name), c.valid)
        << "name \"" << std::string(c.name) << "\"";
  }
}

struct MatchCase {
  std::string_view name;
  std::string_view pattern;
  bool matches;
};

TEST(MatchesDosPatternTest, ComparesNameAndExtensionFieldByField) {
  const MatchCase cases[] = {
      {"1.MSG", "*.MSG", true},
      {"12345678.MSG", "*.MSG", true},
      {"1.msg", "*.MSG", true},  // letter case ignored both ways
      {"NOTE.MSG", "note.msg", true},
      {"1.MSX", "*.MSG", false},
      {"1.MS", "*.MSG", false},
      {"1.TXT", "*.MSG", false},
      {"1", "*.MSG", false},
      {"README", "*", true},  // "*" alone: no extension only
      {"README.TXT", "*", false},
      {"README.TXT", "*.*", true},
      {"README", "*.*", true},
      {"A", "?", true},
      {"AB", "?", false},
      {"A", "??", true},  // "?" matches the end of a field
      {"AB", "A?", true},
      {"A", "A?", true},
      {"ABC", "A?", false},
      {"A.B", "A.?", true},
      {"A", "A.?", true},
      {"A.BC", "A.?", false},
      {"ABCD.MSG", "AB*.MSG", true},
      {"ABCD.MSG", "AB*X.MSG", true},  // what follows "*" is ignored
      {"XBCD.MSG", "AB*.MSG", false},
      {"ABCDEFGH.MSG", "ABCDEFGHIJ.MSG", true},  // past the width ignored
      {"1.MSG", "1.MSG", true},
      {"1.MSG", "2.MSG", false},
      {"\xE9.MSG", "\xC9.MSG", false},  // only ASCII letters fold
      {"\xE9.MSG", "?.MSG", true},
      {"NOTE.MSG", "", false},
  };
  for (const MatchCase& c : cases) {
    EXPECT_EQ(MatchesDosPattern(c.name, c.pattern), c.matches)
        << "name \"" << std::string(c.name) << "\" pattern \""
        << std::string(c.pattern) << "\"";
    EXPECT_EQ(DosPattern(c.pattern).Matches(c.name), c.matches);
  }
}

TEST(IsDosDeviceNameTest, RefusesEveryDeviceSpellingAndNoFileName) {
  const NameCase cases[] = {
      // "valid" here: the name is a device's.
      {"CON", true},
      {"con", true},
      {"Prn", true},
      {"AUX", true},
      {"NUL", true},
      {"NUL.MSG", true},
      {"nul.tar.gz", true},  // the base decides, whatever follows
      {"COM1", true},
      {"com9.msg", true},
      {"LPT1", true},
      {"Lpt9.TXT", true},
      {"NUL ", true},  // blanks before the extension are dropped
      {"CON  .MSG", true},
      {"AUX:", true},
      {"COM1:x", true},
      {"COM\xC2\xB9", true},  // COM with a superscript 1
      {"lpt\xC2\xB3.msg", true},
      {"COM0", false},
      {"LPT10", false},
      {"COM", false},
      {"COMA", false},
      {"CONX", false},
      {"NULL", false},
      {"XNUL", false},
      {" NUL", false},  // only blanks after the name are dropped
      {"CON_", false},
      {"COM\xC2\xB4", false},  // an acute accent is no digit
      {"COM\xC2", false},
      {"1.MSG", false},
      {"", false},
      {".", false},
      {"..", false},
      {"NOTES.CON", false},  // a device's name as the extension is a file
  };
  for (const NameCase& c : cases) {
    EXPECT_EQ(IsDosDeviceName(c.name), c.valid)
        << "\"" << std::string(c.name) << "\"";
  }
}

TEST(EqualsIgnoringAsciiCaseTest, FoldsOnlyAsciiLetters) {
  EXPECT_TRUE(EqualsIgnoringAsciiCase("mail", "MAIL"));
  EXPECT_TRUE(EqualsIgnoringAsciiCase("Msgs-1", "mSGS-1"));
  EXPECT_FALSE(EqualsIgnoringAsciiCase("mail", "mails"));
  EXPECT_FALSE(EqualsIgnoringAsciiCase("[", "{"));  // 5Bh and 7Bh differ
  EXPECT_FALSE(EqualsIgnoringAsciiCase("\xE9", "\xC9"));
  EXPECT_TRUE(EqualsIgnoringAsciiCase("", ""));
}

}  // namespace
}  // namespace namemend
