#include "namemap/name_map.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace namemend {
namespace {

MapEntry Entry(const std::string& replacement, const std::string& match) {
  std::string filled = replacement;
  if (filled.size() < kNameFieldSize) filled.resize(kNameFieldSize, '\0');
  return MapEntry{filled, match};
}

std::vector<std::uint32_t> MatchList(const NameMap& map,
                                     std::string_view name) {
  const auto matches = map.Matches(name);
  return {matches.begin(), matches.end()};
}

using Positions = std::vector<std::uint32_t>;

TEST(NameMapTest, EmptyMapMatchesNothing) {
  const NameMap map;
  EXPECT_EQ(map.entryCount(), 0U);
  EXPECT_TRUE(map.Matches("").empty());
  EXPECT_TRUE(map.Matches("JBLOGGS").empty());
}

TEST(NameMapTest, KeepsFileOrderAndDuplicates) {
  NameMap map;
  map.Append(Entry("first", "SYSOP"));
  map.Append(Entry("other", "JOE"));
  map.Append(Entry("second", "SYSOP"));
  map.Append(Entry("third", "SYSOP"));
  ASSERT_EQ(map.entryCount(), 4U);
  EXPECT_EQ(map.entry(0).replacementName.substr(0, 5), "first");
  EXPECT_EQ(map.entry(2).replacementName.substr(0, 6), "second");
  EXPECT_EQ(map.entry(1).matchName, "JOE");
  EXPECT_EQ(MatchList(map, "SYSOP"), (Positions{0, 2, 3}));
  EXPECT_EQ(MatchList(map, "JOE"), (Positions{1}));
}

TEST(NameMapTest, ComparesBytesExactly) {
  NameMap map;
  map.Append(Entry("a", "Sysop"));
  map.Append(Entry("b", "sysop"));
  map.Append(Entry("c", "Sysop "));
  map.Append(Entry("d", std::string("Sys\0op", 6)));
  EXPECT_EQ(MatchList(map, "Sysop"), (Positions{0}));
  EXPECT_EQ(MatchList(map, "sysop"), (Positions{1}));
  EXPECT_TRUE(map.Matches("SYSOP").empty());
  EXPECT_EQ(MatchList(map, "Sysop "), (Positions{2}));
  EXPECT_EQ(MatchList(map, std::string_view("Sys\0op", 6)), (Positions{3}));
  EXPECT_TRUE(map.Matches("Sys").empty());
  EXPECT_TRUE(map.Matches("Sysops").empty());
}

TEST(NameMapTest, EmptyMatchNameMatchesOnlyTheEmptyName) {
  NameMap map;
  map.Append(Entry("x", ""));
  map.Append(Entry("y", "A"));
  map.Append(Entry("z", ""));
  EXPECT_EQ(MatchList(map, ""), (Positions{0, 2}));
  EXPECT_EQ(MatchList(map, "A"), (Positions{1}));
  EXPECT_TRUE(map.Matches(" ").empty());
}

TEST(NameMapTest, MatchNameLongerThanTheFieldIsStoredWhole) {
  NameMap map;
  const std::string longName(300, 'L');
  map.Append(Entry(std::string(40, 'R'), longName));
  EXPECT_EQ(map.entry(0).replacementName, std::string(40, 'R'));
  EXPECT_EQ(map.entry(0).matchName, longName);
  EXPECT_EQ(MatchList(map, longName), (Positions{0}));
  EXPECT_TRUE(map.Matches(longName.substr(0, 36)).empty());
}

// The index grows many times over; every entry stays findable, duplicates
// interleaved with other names stay in entry order.
TEST(NameMapTest, LargeMapFindsEveryEntry) {
  constexpr std::uint32_t kCount = 100000;
  NameMap map;
  // The letter and then the number (appended: GCC 12 at -O3 takes
  // "N" + std::to_string(i) for an overlapping copy, -Wrestrict).
  const auto numbered = [](char letter, std::uint32_t i) {
    std::string name(1, letter);
    name += std::to_string(i);
    return name;
  };
  for (std::uint32_t i = 0; i < kCount; ++i) {
    // Every 1000th entry repeats the name "DUP"; the others are distinct.
    const std::string match = i % 1000 == 0 ? "DUP" : numbered('N', i);
    map.Append(Entry(numbered('R', i), match));
  }
  ASSERT_EQ(map.entryCount(), kCount);
  for (std::uint32_t i = 1; i < kCount; ++i) {
    if (i % 1000 == 0) continue;
    ASSERT_EQ(MatchList(map, numbered('N', i)), (Positions{i})) << i;
  }
  const Positions dups = MatchList(map, "DUP");
  ASSERT_EQ(dups.size(), kCount / 1000);
  for (std::size_t k = 0; k < dups.size(); ++k) {
    EXPECT_EQ(dups[k], k * 1000);
  }
  EXPECT_TRUE(map.Matches("N0").empty());
  EXPECT_TRUE(map.Matches("N100000").empty());
  EXPECT_TRUE(map.Matches("n1").empty());
}

}  // namespace
}  // namespace namemend
