/*
 * Checks that saved name records survive a trip through their text form, that malformed text is
 * refused, and that records are taken correctly from files on disk. The parser tests work on
 * strings alone, while the last test makes small files in a ScratchDirectory and reads them back
 * through SaveNames.
 */
#include "check/name_backup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/scratch_directory.h"

namespace namemend {
namespace {

TEST(SavedNames, FormatReadsBackWithPlainAndHexPaths) {
  // The records cover the awkward values: zero bytes in a field (the length 5 keeps them from
  // ending the string), a time before 1970, an empty field, a path that is not UTF-8, and a plain
  // path that itself starts with "hex:".
  const std::vector<SavedName> names = {
      {"/area/1.MSG", 40, 1700000000123456789, std::string("Joe\0\0", 5)},
      {"/area/with blank/2.MSG", 3, -5, "abc"},
      {"/area/\xFF\x01.MSG", 0, 0, ""},
      {"hex:/odd", 1, 2, "x"},
  };
  const std::string text = FormatSavedNames(names);
  EXPECT_NE(text.find(" /area/with blank/2.MSG\n"), std::string::npos);
  // The raw byte 0xFF must not reach the text, so that path has to come out as hex.
  EXPECT_EQ(text.find('\xFF'), std::string::npos);
  std::vector<SavedName> back;
  std::string error;
  ASSERT_TRUE(ParseSavedNames(text, back, error)) << error;
  ASSERT_EQ(back.size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(back[i].path, names[i].path);
    EXPECT_EQ(back[i].size, names[i].size);
    EXPECT_EQ(back[i].mtime, names[i].mtime);
    EXPECT_EQ(back[i].field, names[i].field);
  }
}

class BadNamesFileTest : public ::testing::TestWithParam<std::string> {};

TEST_P(BadNamesFileTest, IsRefusedNamingTheLine) {
  std::vector<SavedName> names;
  std::string error;
  EXPECT_FALSE(ParseSavedNames(GetParam(), names, error));
  EXPECT_NE(error, "");
}

// In order: no header, a wrong header, a field that is not hex, a missing path, a size that is not
// a number, and 74 hex digits, which spell 37 bytes, one more than a field holds.
INSTANTIATE_TEST_SUITE_P(
    Texts, BadNamesFileTest,
    ::testing::Values(std::string(""), std::string("other file\n"),
                      std::string("namemend-check names 1\n12 3 zz /a\n"),
                      std::string("namemend-check names 1\n12 3 00\n"),
                      std::string("namemend-check names 1\nx 3 00 /a\n"),
                      std::string("namemend-check names 1\n1 3 " +
                                  std::string(74, '0') + " /a\n")));

TEST(SaveNames, KeepsTheFirst36BytesSizeAndTime) {
  ScratchDirectory dir;
  dir.File("1.MSG", std::string(36, 'n') + "body");
  dir.File("2.MSG", "sh");
  dir.Touch("1.MSG", 1000000);
  std::vector<SavedName> names;
  std::string error;
  ASSERT_TRUE(SaveNames({dir / "1.MSG", dir / "2.MSG"}, names, error));
  ASSERT_EQ(names.size(), 2U);
  EXPECT_EQ(names[0].field, std::string(36, 'n'));
  EXPECT_EQ(names[0].size, 40U);
  // Touch is given seconds and the record holds nanoseconds, hence the factor of 1000000000.
  EXPECT_EQ(names[0].mtime, 1000000LL * 1000000000LL);
  EXPECT_EQ(names[1].field, "sh");
  EXPECT_FALSE(SaveNames({dir / "none.MSG"}, names, error));
}

}  // namespace
}  // namespace namemend
