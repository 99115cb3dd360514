/*
 * Checks the two steps of reading a UTC time text: cutTimeText removes the fraction or the last
 * character, and parseTimeText turns the text into a time or nothing. The results are compared as
 * seconds since 1970, with an empty optional for a rejected text.
 */
#include "common/time_text.h"

#include <gtest/gtest.h>

namespace velorin::common {
namespace {

// Default construction leaves it empty. A number could not mark a rejected text, since -1 is the
// valid result for 1969-12-31T23:59:59Z.
constexpr std::optional<long long> kNone;

// Seconds since 1970-01-01T00:00:00 of a parsed time.
std::optional<long long> secondsOf(std::optional<common::LocalTime> time) {
  if (!time) return std::nullopt;
  return time->time_since_epoch().count();
}

// The last character goes whatever it is, so "Z" becomes "", and an empty text stays empty.
TEST(TimeText, CutsAtTheFirstDotElseDropsTheLastCharacter) {
  const struct {
    std::string_view text;
    std::string_view cut;
  } cases[] = {{"2020-05-04T12:00:00.5Z", "2020-05-04T12:00:00"},
               {"2020-05-04T12:00:00Z", "2020-05-04T12:00:00"},
               {"2020-05-04T12:00:00.123.4Z", "2020-05-04T12:00:00"},
               {".5Z", ""},
               {"Z", ""},
               {"", ""}};
  for (const auto& c : cases)
    EXPECT_EQ(cutTimeText(c.text), c.cut) << c.text;
}

TEST(TimeText, ReadsValidTimesAndRejectsEverythingElse) {
  // Fractions are dropped, not rounded: .5 and .999999 both give 1588593600. An offset is refused
  // because only its last character is cut, which leaves "+00:0" behind the seconds.
  const struct {
    std::string_view text;
    std::optional<long long> seconds;  // since the epoch
  } cases[] = {
      {"1970-01-01T00:00:00Z", 0},
      {"2020-05-04T12:00:00Z", 1588593600},
      {"2020-05-04T12:00:00.5Z", 1588593600},
      {"2020-05-04T12:00:00.999999Z", 1588593600},
      {"2020-02-29T23:59:59Z", 1583020799},
      {"1969-12-31T23:59:59Z", -1},
      {"2000-03-01T00:00:00Z", 951868800},
      {"9999-12-31T23:59:59Z", 253402300799},
      {"0001-01-01T00:00:00Z", -62135596800},
      // Bad digits and separators.
      {"2020-05-04T12:00:0xZ", kNone},
      {"2020-05-04 12:00:00Z", kNone},
      {"2020/05/04T12:00:00Z", kNone},
      {"+020-05-04T12:00:00Z", kNone},
      {"2020-05-04T12:00:00", kNone},  // no "Z": its last "0" is dropped
      {"2020-05-04T12:00:00+00:00", kNone},
      // Fields out of range.
      {"2019-02-29T00:00:00Z", kNone},
      {"2020-13-01T00:00:00Z", kNone},
      {"2020-00-01T00:00:00Z", kNone},
      {"2020-04-31T00:00:00Z", kNone},
      {"2020-05-00T00:00:00Z", kNone},
      {"2020-05-04T24:00:00Z", kNone},
      {"2020-05-04T12:60:00Z", kNone},
      {"2020-05-04T12:00:60Z", kNone},
      {"0000-01-01T00:00:00Z", kNone},
      // Short texts.
      {"", kNone},
      {"Z", kNone},
      {"2020-05-04Z", kNone},
      {".", kNone},
  };
  for (const auto& c : cases)
    EXPECT_EQ(secondsOf(parseTimeText(c.text)), c.seconds) << c.text;
}

}  // namespace
}  // namespace velorin::common
