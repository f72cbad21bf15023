#include "host/win32/win32_console_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace namemend {
namespace {

// The wide text of the writes, one Take each, and then the Rest.
std::wstring Shown(const std::vector<std::string>& writes) {
  ConsoleText text;
  std::wstring shown;
  for (const std::string& bytes : writes) shown += text.Convert(bytes);
  return shown + text.Finish();
}

TEST(ConsoleTextTest, CharactersShowAsThemselvesWhereverTheWritesSplitThem) {
  const struct {
    const char* what;
    std::vector<std::string> writes;
    std::wstring shown;
  } cases[] = {
      {"ASCII, controls kept", {"Scanning \a\r\n"}, L"Scanning \a\r\n"},
      {"whole", {"M\xC3\xA4IL\\"}, L"M\u00E4IL\\"},
      {"two bytes split", {"M\xC3", "\xA4IL"}, L"M\u00E4IL"},
      {"three bytes, one a write", {"\xE6", "\x97", "\xA5"}, L"\u65E5"},
      {"four bytes, a surrogate pair",
       {"\xF0\x9F", "\x98\x80."},
       L"\U0001F600."},
      {"empty writes between", {"\xC3", "", "\xA9"}, L"\u00E9"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Shown(c.writes), c.shown) << c.what;
  }
}

TEST(ConsoleTextTest, UnfinishedCharacterIsHeldUntilItsLastByte) {
  ConsoleText text;
  EXPECT_EQ(text.Convert("ab\xE2\x82"), L"ab");
  EXPECT_EQ(text.Convert("\xAC!"), L"\u20AC!");
  EXPECT_EQ(text.Finish(), L"");
}

TEST(ConsoleTextTest, StrayBytesShowAsReplacementsAndLoseNoNeighbour) {
  // A lead byte never finished, at the end or before another character;
  // a lone continuation byte.
  EXPECT_EQ(Shown({"x\xC3"}), L"x\uFFFD");
  EXPECT_EQ(Shown({"\xE2\x82", "y"}), L"\uFFFDy");
  EXPECT_EQ(Shown({"a\x80z"}), L"a\uFFFDz");
}

}  // namespace
}  // namespace namemend
