/*
 * Checks the landing rule in one table, with the position fixed at 10 in a file of 100 bytes. The
 * pairs -10 and -11, and -100 and -101, sit on both sides of offset 0: reaching it is allowed,
 * passing it is refused.
 */
#include "doslayer/file_position.h"

#include <gtest/gtest.h>

namespace namemend {
namespace {

TEST(MovedPositionTest, ReadsTheDistanceByMethodAndRefusesBeforeTheStart) {
  constexpr std::uint64_t kAt = 10;
  constexpr std::uint64_t kLength = 100;
  const struct {
    SeekMethod method = SeekMethod::FromStart;
    std::int32_t distance = 0;
    std::optional<std::uint64_t> target;
  } cases[] = {
      {SeekMethod::FromStart, 36, 36},
      {SeekMethod::FromStart, -1, 0xFFFFFFFFu},  // unsigned from the start
      {SeekMethod::FromCurrent, 5, 15},
      {SeekMethod::FromCurrent, -10, 0},
      {SeekMethod::FromCurrent, -11, std::nullopt},
      {SeekMethod::FromEnd, 0, 100},
      {SeekMethod::FromEnd, -100, 0},
      {SeekMethod::FromEnd, -101, std::nullopt},
      {static_cast<SeekMethod>(3), 0, std::nullopt},
  };
  // The message names method and distance, which identify the failing row.
  for (const auto& c : cases) {
    EXPECT_EQ(MovedPosition(c.method, c.distance, kAt, kLength), c.target)
        << static_cast<int>(c.method) << " " << c.distance;
  }
}

}  // namespace
}  // namespace namemend
