/*
 * Checks the parser and the last-component search with two tables of names, and prints the input
 * of a row that fails.
 */
#include "doslayer/dos_path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace namemend {
namespace {

using Components = std::vector<std::string>;

// The "c:\x" row holds the drive to the letter as written, and "A:B:C" shows that a second colon
// stays in its component.
TEST(ParseDosPathTest, ReadsDrivesRootsUncAndComponents) {
  const struct {
    const char* name;
    char drive;
    bool unc;
    bool rooted;
    Components components;
  } cases[] = {
      {"", 0, false, false, {}},
      {"MSGS", 0, false, false, {"MSGS"}},
      {"msgs/\\1.msg", 0, false, false, {"msgs", "1.msg"}},
      {"\\MAIL\\", 0, false, true, {"MAIL"}},
      {"C:", 'C', false, false, {}},
      {"c:\\x", 'c', false, true, {"x"}},
      {"D:rel", 'D', false, false, {"rel"}},
      {"\\\\server\\share\\a", 0, true, true, {"server", "share", "a"}},
      {"//server/share", 0, true, true, {"server", "share"}},
      {"C:\\\\x", 'C', false, true, {"x"}},  // a drive is no UNC start
      {"..\\.\\x", 0, false, false, {"..", ".", "x"}},
      {"1:x", 0, false, false, {"1:x"}},  // not a drive letter
      {"A:B:C", 'A', false, false, {"B:C"}},
  };
  for (const auto& c : cases) {
    const DosPath path = ParseDosPath(c.name);
    EXPECT_EQ(path.drive, c.drive) << c.name;
    EXPECT_EQ(path.unc, c.unc) << c.name;
    EXPECT_EQ(path.rooted, c.rooted) << c.name;
    // The views are copied into strings so that both sides have the same vector type.
    EXPECT_EQ(Components(path.components.begin(), path.components.end()),
              c.components)
        << c.name;
  }
}

// In "MSGS\*.MSG" the backslash is at 4, so the start is 5. A name that ends in a separator gives
// its own length, as "c:\" gives 3, and its last component is empty.
TEST(LastComponentStartTest, FollowsTheLastSeparatorOrTheDrive) {
  const struct {
    const char* name;
    std::size_t start;
  } cases[] = {
      {"MSGS\\*.MSG", 5}, {"a/b\\c", 4}, {"C:*.MSG", 2}, {"*.MSG", 0},
      {"MSGS\\", 5},      {"", 0},       {"1:x", 0},     {"c:\\", 3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LastComponentStart(c.name), c.start) << c.name;
  }
}

}  // namespace
}  // namespace namemend
