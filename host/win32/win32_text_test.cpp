/*
 * Checks the conversions in both directions, on text that converts and on text that must be
 * refused. The strict ones get an output string holding a marker, so a refusal that touched it
 * would show.
 */
#include "host/win32/win32_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace namemend {
namespace {

TEST(WideFromUtf8Test, ConvertsValidUtf8AndRefusesEveryBrokenForm) {
  using namespace std::string_view_literals;
  // The views keep their length, so the "sv" literal carries its inner NUL into the conversion.
  const struct {
    std::string_view utf8;
    bool valid;
    std::wstring_view wide;
  } cases[] = {
      {"", true, L""},
      {"1.MSG", true, L"1.MSG"},
      {"J\xC3\xB6rg", true, L"J\u00F6rg"},
      {"\xE6\x97\xA5\xE6\x9C\xAC", true, L"\u65E5\u672C"},
      {"\xF0\x9F\x98\x80", true, L"\U0001F600"},  // a surrogate pair
      {"a\0b"sv, true, L"a\0b"sv},
      {"\xF6", false, L""},  // a Latin-1 byte alone
      {"J\xF6rg", false, L""},
      {"\xC3", false, L""},              // cut short
      {"\xC0\xAF", false, L""},          // overlong "/"
      {"\xE0\x80\xAF", false, L""},      // overlong "/" in three bytes
      {"\xED\xA0\x80", false, L""},      // a surrogate written out
      {"\xF4\x90\x80\x80", false, L""},  // past U+10FFFF
      {"\x80", false, L""},              // a continuation byte alone
      {"\xFF", false, L""},
  };
  for (const auto& c : cases) {
    std::wstring out = L"unchanged";
    EXPECT_EQ(WideFromUtf8(c.utf8, out), c.valid)
        << "\"" << std::string(c.utf8) << "\"";
    EXPECT_EQ(out, c.valid ? std::wstring(c.wide) : L"unchanged")
        << "\"" << std::string(c.utf8) << "\"";
  }
}

TEST(Utf8FromWideTest, RefusesLoneSurrogatesUnlessAskedToReplaceThem) {
  std::string out = "unchanged";
  EXPECT_TRUE(Utf8FromWide(L"J\u00F6rg \U0001F600", out));
  EXPECT_EQ(out, "J\xC3\xB6rg \xF0\x9F\x98\x80");

  const std::wstring lone = {L'a', wchar_t(0xD800), L'b'};
  out = "unchanged";
  EXPECT_FALSE(Utf8FromWide(lone, out));
  EXPECT_EQ(out, "unchanged");
  // U+FFFD is EF BF BD in UTF-8. The literal is split because a "b" right after \xBD would be read
  // as another hex digit.
  EXPECT_EQ(Utf8FromWideReplacing(lone),
            "a\xEF\xBF\xBD"
            "b");
}

}  // namespace
}  // namespace namemend
