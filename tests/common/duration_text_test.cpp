/*
 * Checks the conversion of texts such as "3h2m1s" to seconds, here 10800 + 120 + 1 = 10921. Parts
 * may be left out, and malformed or overflowing ones throw std::invalid_argument.
 */
#include "common/duration_text.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace velorin::common {
namespace {

TEST(ParseDurationText, AddsTheHourMinuteAndSecondParts) {
  const struct {
    const char* text;
    std::int64_t seconds;
  } cases[] = {{"3h2m1s", 10921}, {"45m10s", 2710}, {"30s", 30}, {"1h0m30s", 3630},
               {"2h", 7200},      {"5m", 300},      {"", 0},     {"100h0m0s", 360000},
               {"3h2s", 10802},   {"2m1s", 121}};
  for (const auto& c : cases)
    EXPECT_EQ(parseDurationText(c.text), c.seconds) << c.text;
}

TEST(ParseDurationText, RefusesPartsThatAreNotNumbers) {
  for (const char* text : {"xh", "1hx30s", "ah2m1s", "1h-2m0s", "1.5s"}) {
    EXPECT_THROW(parseDurationText(text), std::invalid_argument) << text;
  }
}

TEST(ParseDurationText, RefusesLengthsThatOverflow) {
  // The first number fits 64 bits, but times 3600 it does not. The third is the largest
  // std::int64_t itself and is refused too.
  for (const char* text : {"9999999999999999h", "99999999999999999m", "9223372036854775807s",
                           "99999999999999999999s"}) {
    EXPECT_THROW(parseDurationText(text), std::invalid_argument) << text;
  }
}

}  // namespace
}  // namespace velorin::common
