/*
 * Checks how offsets in seconds become text and how two of them form a range line.
 */
#include "results/range_line.h"

#include <gtest/gtest.h>

namespace velorin::results {
namespace {

TEST(FormatOffset, WritesHoursMinutesSecondsWithoutLeadingZeros) {
  // Hours round down and the remainder stays positive: -5 is -1 hour plus 3595 s, which gives
  // 59m55s.
  const struct {
    std::int64_t seconds;
    const char* text;
  } cases[] = {{0, "0h0m0s"},      {5, "0h0m5s"},      {725, "0h12m5s"},
               {3725, "1h2m5s"},   {90000, "25h0m0s"}, {-5, "-1h59m55s"},
               {-10, "-1h59m50s"}, {-3600, "-1h0m0s"}, {-3601, "-2h59m59s"}};
  for (const auto& c : cases)
    EXPECT_EQ(formatOffset(c.seconds), c.text) << c.seconds;
}

TEST(FormatRangeLine, JoinsBothOffsetsWithADash) {
  EXPECT_EQ(formatRangeLine(725, 760), "0h12m5s-0h12m40s");
}

}  // namespace
}  // namespace velorin::results
