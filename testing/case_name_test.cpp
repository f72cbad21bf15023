/*
 * Compares CaseName with exact names for single texts and word lists, and checks the length limit
 * and the characters a name may hold.
 */
#include "testing/case_name.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace namemend {
namespace {

TEST(CaseName, SpellsEveryByteAsLettersDigitsAndUnderscores) {
  struct Case {
    std::string bytes;
    std::size_t index;
    const char* name;
  };
  // Runs are folded before the cut: 700 x, "=" and 600 y shrink to 20 characters, so that name
  // keeps its whole spelling.
  const std::vector<Case> cases = {
      {"A=B\r\n   ", 11, "AEqBCrLf_Times3_11"},
      {"plain", 0, "plain_0"},
      {"", 4, "Empty_4"},
      {"\xC3\xA9", 1, "0xC30xA9_1"},
      {std::string("A\0=B", 4), 7, "ANulEqB_7"},
      {"xx", 2, "xx_2"},
      {std::string(700, 'x') + "=" + std::string(600, 'y'), 10,
       "xTimes700EqyTimes600_10"},
      {"$HOME", 5, "DollarHOME_5"},
      {"\x7F\x80\xFF", 3, "0x7F0x800xFF_3"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CaseName(c.bytes, c.index), c.name) << c.name;
  }
}

TEST(CaseName, LongSpellingIsCutBeforeTheIndex) {
  std::string text;
  // 80 characters without a run, so the spelling equals the text and is cut to its first 48.
  for (int i = 0; i < 40; ++i) text += "ab";
  const std::string name = CaseName(text, 12);
  EXPECT_EQ(name, text.substr(0, kCaseNameSpelling) + "_12");
  // Every byte there is gives a name a test may have.
  std::string every;
  for (int i = 0; i < 256; ++i) every += static_cast<char>(i);
  for (const char c : CaseName(every, 0)) {
    // isalnum is undefined for negative values, hence the cast.
    EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '_') << c;
  }
}

TEST(CaseName, WordsAreJoinedByUnderscores) {
  // Two dashes are too short a run for "Times", so the word is spelled out twice.
  EXPECT_EQ(CaseName(std::vector<std::string>{"--config"}, 2),
            "DashDashconfig_2");
  EXPECT_EQ(CaseName(std::vector<std::string>{"-j", "mail"}, 1),
            "Dashj_mail_1");
  EXPECT_EQ(CaseName(std::vector<std::string>{}, 0), "Empty_0");
}

}  // namespace
}  // namespace namemend
