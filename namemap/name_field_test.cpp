#include "namemap/name_field.h"

#include <gtest/gtest.h>

#include <string>

namespace namemend {
namespace {

using std::string_literals::operator""s;

TEST(ComparedName, TrimsBlanksOnlyThenCutsAtTheFirstNul) {
  struct {
    std::string field;
    std::string name;
  } const cases[] = {
      {"  ABC  ", "ABC"},
      {"ABC  \0\0"s, "ABC  "},
      {"\tABC\t", "\tABC\t"},
      {"A\0B  "s, "A"},
      {"      ", ""},
      {"", ""},
      {" \0 X "s, ""},
      // A field read short: the same name as with its blanks after it.
      {"ABC", "ABC"},
      {"ABC\0"s, "ABC"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ComparedName(c.field), c.name) << c.field;
    std::string padded = c.field;
    if (padded.size() < 36) padded.resize(36, ' ');
    EXPECT_EQ(ComparedName(padded), c.name) << c.field;
  }
}

// What a replacement is written as, and which fields hold it so written.
TEST(FillNameField, GivesTheFirst36BytesFilledWithNul) {
  const std::string r36(36, 'S');
  struct {
    const char* label;
    std::string replacement;
    std::string field;  // the 36 bytes written
  } const cases[] = {
      {"Empty", "", std::string(36, '\0')},
      {"Short", "Joe Bloggs", "Joe Bloggs" + std::string(26, '\0')},
      {"Exactly36", r36, r36},
      {"Longer", r36 + "TAIL", r36},
      {"InnerBlanksAndTabs", "a \tb", "a \tb" + std::string(32, '\0')},
      {"TrailingBlankKept", "Joe ", "Joe " + std::string(32, '\0')},
  };
  std::string field = "left over from before";
  for (const auto& c : cases) {
    FillNameField(c.replacement, field);
    EXPECT_EQ(field, c.field) << c.label;
    EXPECT_TRUE(IsFilledNameField(c.field, c.replacement)) << c.label;
  }
}

TEST(IsFilledNameField, OnlyTheFilledBytesAreThem) {
  const std::string joe = "Joe" + std::string(33, '\0');
  EXPECT_TRUE(IsFilledNameField(joe, "Joe"));
  EXPECT_FALSE(IsFilledNameField("Joe" + std::string(33, ' '), "Joe"));
  EXPECT_FALSE(IsFilledNameField(joe.substr(0, 35), "Joe"));
  EXPECT_FALSE(IsFilledNameField("Joe\0X"s + std::string(31, '\0'), "Joe"));
  EXPECT_FALSE(IsFilledNameField(joe, "Jo"));
  EXPECT_FALSE(IsFilledNameField(joe, "Joey"));
}

}  // namespace
}  // namespace namemend
