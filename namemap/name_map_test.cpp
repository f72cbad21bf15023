#include "namemap/name_map.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace namemend {
namespace {

// Takes a string_view so that a name with a NUL inside reaches Matches at full length.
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
  map.Append("first", "SYSOP");
  map.Append("other", "JOE");
  map.Append("second", "SYSOP");
  map.Append("third", "SYSOP");
  ASSERT_EQ(map.entryCount(), 4U);
  EXPECT_EQ(map.entry(0).replacementName, "first");
  EXPECT_EQ(map.entry(2).replacementName, "second");
  EXPECT_EQ(map.entry(1).matchName, "JOE");
  EXPECT_EQ(MatchList(map, "SYSOP"), (Positions{0, 2, 3}));
  EXPECT_EQ(MatchList(map, "JOE"), (Positions{1}));
}

TEST(NameMapTest, ComparesBytesExactly) {
  NameMap map;
  map.Append("a", "Sysop");
  map.Append("b", "sysop");
  map.Append("c", "Sysop ");
  map.Append("d", std::string("Sys\0op", 6));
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
  map.Append("x", "");
  map.Append("y", "A");
  map.Append("z", "");
  EXPECT_EQ(MatchList(map, ""), (Positions{0, 2}));
  EXPECT_EQ(MatchList(map, "A"), (Positions{1}));
  EXPECT_TRUE(map.Matches(" ").empty());
}

TEST(NameMapTest, MatchNameLongerThanTheFieldIsStoredWhole) {
  NameMap map;
  const std::string longName(300, 'L');
  map.Append(std::string(40, 'R'), longName);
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
    map.Append(numbered('R', i), match);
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

// Prefixes of one text, and texts that differ only in a byte past the
// first eight or in a trailing NUL: each finds itself alone.
TEST(NameMapTest, NamesThatShareBytesStayApart) {
  const std::string text = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  NameMap map;
  for (std::size_t n = 0; n <= text.size(); ++n) {
    map.Append("R", text.substr(0, n));
  }
  map.Append("R", std::string("ABCDEFGHIJKLMNOPQRSTUVWXYz"));
  map.Append("R", std::string("A\0", 2));
  map.Append("R", std::string("\0", 1));
  for (std::size_t n = 0; n <= text.size(); ++n) {
    EXPECT_EQ(MatchList(map, text.substr(0, n)), (Positions{std::uint32_t(n)}))
        << n;
  }
  EXPECT_EQ(MatchList(map, "ABCDEFGHIJKLMNOPQRSTUVWXYz"), (Positions{27}));
  EXPECT_EQ(MatchList(map, std::string_view("A\0", 2)), (Positions{28}));
  EXPECT_EQ(MatchList(map, std::string_view("\0", 1)), (Positions{29}));
  EXPECT_TRUE(map.Matches(std::string_view("A\0\0", 3)).empty());
}

// Many names that several entries share, appended in turn while the index
// grows: each gives its own positions, in entry order.
TEST(NameMapTest, EveryNameOfSeveralEntriesKeepsItsPositions) {
  constexpr std::uint32_t kNames = 30000;
  NameMap map;
  for (std::uint32_t round = 0; round < 3; ++round) {
    for (std::uint32_t k = 0; k < kNames; ++k) {
      map.Append("R", "NAME " + std::to_string(k));
    }
  }
  for (std::uint32_t k = 0; k < kNames; ++k) {
    ASSERT_EQ(MatchList(map, "NAME " + std::to_string(k)),
              (Positions{k, k + kNames, k + 2 * kNames}))
        << k;
  }
}

// prefix, then i (appended: GCC 12 at -O3 warns of an overlapping copy in
// "M" + a temporary string).
std::string Numbered(std::string prefix, int i) {
  prefix += std::to_string(i);
  return prefix;
}

// The names an entry gives are the map's own bytes: they keep their place
// and their value while many more entries, some longer than the map's
// blocks, are appended.
TEST(NameMapTest, NamesStayInPlaceWhileTheMapGrows) {
  NameMap map;
  map.Append("First Replacement", "FIRST MATCH");
  const MapEntry first = map.entry(0);
  const std::string hugeReplacement(100000, 'R');
  const std::string hugeMatch(70000, 'M');
  for (int i = 1; i < 50000; ++i) {
    if (i % 10000 == 0) {
      map.Append(hugeReplacement, hugeMatch + std::to_string(i));
    } else {
      map.Append(Numbered("Replacement ", i), Numbered("M", i));
    }
  }
  EXPECT_EQ(map.entry(0).replacementName.data(), first.replacementName.data());
  EXPECT_EQ(map.entry(0).matchName.data(), first.matchName.data());
  EXPECT_EQ(first.replacementName, "First Replacement");
  EXPECT_EQ(first.matchName, "FIRST MATCH");
  for (int i = 1; i < 50000; ++i) {
    const MapEntry entry = map.entry(static_cast<std::size_t>(i));
    ASSERT_EQ(entry.replacementName.data() + entry.replacementName.size(),
              entry.matchName.data())
        << i;  // the names of an entry stand one after the other
    if (i % 10000 == 0) {
      ASSERT_EQ(entry.replacementName, hugeReplacement) << i;
      ASSERT_EQ(entry.matchName, hugeMatch + std::to_string(i)) << i;
    } else {
      ASSERT_EQ(entry.replacementName, Numbered("Replacement ", i));
      ASSERT_EQ(entry.matchName, Numbered("M", i));
    }
  }
  EXPECT_EQ(MatchList(map, hugeMatch + "20000"), (Positions{20000}));
}

// Runs lookups on another thread and gives its result; a lookup that has
// not ended within a minute fails the whole test program at once, so that
// a lookup that never ends shows as a failure, never as a hang.
bool EndsWithinAMinute(const std::function<bool()>& lookups) {
  std::packaged_task<bool()> task(lookups);
  std::future<bool> result = task.get_future();
  std::thread thread(std::move(task));
  if (result.wait_for(std::chrono::minutes(1)) != std::future_status::ready) {
    std::fputs("a lookup in the name map did not end\n", stderr);
    std::_Exit(EXIT_FAILURE);
  }
  thread.join();
  return result.get();
}

// Maps whose count of distinct match names is at or about a size the
// index takes (duplicates add no name): every name is found, and a name
// that is in none of them is found in none, in bounded time.
TEST(NameMapTest, NameInNoneOfTheEntriesEndsAtEverySizeOfTheIndex) {
  struct Size {
    int distinct;
    int entries;  // the names in turn, from the first again
  } const sizes[] = {{1, 1},   {7, 7},   {8, 8},     {15, 15},    {16, 16},
                     {16, 40}, {17, 17}, {31, 31},   {32, 32},    {33, 33},
                     {64, 64}, {64, 70}, {128, 128}, {1024, 1024}};
  for (const Size& size : sizes) {
    NameMap map;
    for (int i = 0; i < size.entries; ++i) {
      map.Append("R", Numbered("M", i % size.distinct));
    }
    const bool found = EndsWithinAMinute([&] {
      for (int i = 0; i < size.distinct; ++i) {
        if (map.Matches(Numbered("M", i)).empty()) return false;
      }
      for (int i = size.distinct; i < size.distinct + 100; ++i) {
        if (!map.Matches(Numbered("M", i)).empty()) return false;
      }
      return map.Matches("").empty() && map.Matches("NOT IN THE MAP").empty();
    });
    EXPECT_TRUE(found) << size.distinct << " names in " << size.entries;
  }
}

// The map that takes another's entries keeps them where they are; the one
// they were taken from is empty and takes new entries of its own.
// Each Append gives what Matches gives for its match name right after it.
TEST(NameMapTest, AppendGivesThePositionsOfItsMatchName) {
  NameMap map;
  const auto positions = [](std::span<const std::uint32_t> span) {
    return std::vector<std::uint32_t>(span.begin(), span.end());
  };
  EXPECT_EQ(positions(map.Append("A", "X")), (std::vector<std::uint32_t>{0}));
  EXPECT_EQ(positions(map.Append("B", "Y")), (std::vector<std::uint32_t>{1}));
  EXPECT_EQ(positions(map.Append("C", "X")),
            (std::vector<std::uint32_t>{0, 2}));
  EXPECT_EQ(positions(map.Append("D", "X")),
            (std::vector<std::uint32_t>{0, 2, 3}));
  EXPECT_EQ(positions(map.Matches("X")), (std::vector<std::uint32_t>{0, 2, 3}));
}

// Room made before or between Appends changes nothing that the map finds.
TEST(NameMapTest, ReserveKeepsWhatTheMapFinds) {
  NameMap map;
  map.Append("R0", "M0");
  map.Reserve(1000);
  for (int i = 1; i < 1000; ++i) {
    const std::string n = std::to_string(i % 500);
    map.Append("R" + n, "M" + n);
  }
  map.Reserve(10);  // less than it holds: nothing changes
  ASSERT_EQ(map.entryCount(), 1000U);
  EXPECT_EQ(map.entry(0).matchName, "M0");
  EXPECT_EQ(std::vector<std::uint32_t>(map.Matches("M0").begin(),
                                       map.Matches("M0").end()),
            (std::vector<std::uint32_t>{0, 500}));
  EXPECT_EQ(map.Matches("M499").size(), 2U);
  EXPECT_TRUE(map.Matches("M500").empty());
  EXPECT_THROW(map.Reserve(NameMap::kMaxEntries + 1), std::bad_alloc);
  EXPECT_EQ(map.entryCount(), 1000U);
}

// A map filled a few entries behind what it is told to expect, with names
// it never gets among them and the index growing meanwhile, is the map
// filled without.
TEST(NameMapTest, ExpectChangesNothingTheMapFinds) {
  // Names made by appending (see LargeMapFindsEveryEntry on -Wrestrict).
  const auto named = [](const char* head, int i) {
    std::string name(head);
    name += std::to_string(i);
    return name;
  };
  NameMap told;
  NameMap plain;
  told.Expect("M0");  // before there is any index
  for (int i = 0; i < 3000; ++i) {
    told.Expect(named("M", (i + 8) % 1700));
    told.Expect(named("never", i));
    const std::string match = named("M", i % 1700);
    const std::string replacement = named("R", i % 1700);
    EXPECT_EQ(MatchList(told, match).size(), MatchList(plain, match).size());
    told.Append(replacement, match);
    plain.Append(replacement, match);
  }
  for (int i = 0; i < 1800; ++i) {
    const std::string name = named("M", i);
    EXPECT_EQ(MatchList(told, name), MatchList(plain, name)) << name;
  }
}

TEST(NameMapTest, MoveHandsOverEntriesAndIndex) {
  NameMap map;
  map.Append("x", "SYSOP");
  map.Append("y", "SYSOP");
  const std::string_view name = map.entry(1).replacementName;
  NameMap moved = std::move(map);
  ASSERT_EQ(moved.entryCount(), 2U);
  EXPECT_EQ(moved.entry(1).replacementName.data(), name.data());
  EXPECT_EQ(MatchList(moved, "SYSOP"), (Positions{0, 1}));

  EXPECT_EQ(map.entryCount(), 0U);  // NOLINT(bugprone-use-after-move)
  EXPECT_TRUE(map.Matches("SYSOP").empty());
  map.Append("z", "SYSOP");
  EXPECT_EQ(MatchList(map, "SYSOP"), (Positions{0}));
  EXPECT_EQ(map.entry(0).replacementName, "z");
  EXPECT_EQ(moved.entry(1).replacementName, "y");

  moved = std::move(map);
  EXPECT_EQ(moved.entryCount(), 1U);
  EXPECT_EQ(moved.entry(0).replacementName, "z");
}

}  // namespace
}  // namespace namemend
