/*
 * Turns a time text into seconds since 1970 without any time zone database or locale. The text is
 * first cut to its whole seconds, then checked for its fixed layout, read digit by digit,
 * range-checked and converted through a day count.
 */
#include "common/time_text.h"

#include <cstdint>

namespace velorin::common {
namespace {

// The value of `count` decimal digits at `pos`, or -1 when one of them is not a digit.
constexpr int readDigits(std::string_view text, std::size_t pos, std::size_t count) noexcept {
  int value = 0;
  for (std::size_t i = pos; i < pos + count; ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

constexpr bool isLeapYear(int year) noexcept {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

constexpr int daysInMonth(int year, int month) noexcept {
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

// Days from 1970-01-01 to the given date of the proleptic Gregorian calendar (year >= 1).
constexpr std::int64_t daysFromCivil(int year, int month, int day) noexcept {
  // Years are counted from March, so a leap day comes last in its year and shifts no later month.
  const int y = month <= 2 ? year - 1 : year;
  const int era = y / 400;
  const int yearOfEra = y - era * 400;
  const int shiftedMonth = month > 2 ? month - 3 : month + 9;
  // The fraction gives the days before a month counted from March: 31 for April (1), 61 for May
  // (2).
  const int dayOfYear = (153 * shiftedMonth + 2) / 5 + day - 1;
  const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // 400 years have 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
  return std::int64_t{era} * 146097 + dayOfEra - 719468;
}

static_assert(daysFromCivil(1970, 1, 1) == 0);
static_assert(daysFromCivil(2000, 3, 1) == 11017);

}  // namespace

std::string_view cutTimeText(std::string_view timeText) noexcept {
  const auto dot = timeText.find('.');
  if (dot != std::string_view::npos) return timeText.substr(0, dot);
  return timeText.substr(0, timeText.empty() ? 0 : timeText.size() - 1);
}

std::optional<common::LocalTime> parseCutTimeText(std::string_view cut) noexcept {
  // YYYY-MM-DDTHH:MM:SS
  if (cut.size() != 19 || cut[4] != '-' || cut[7] != '-' || cut[10] != 'T' || cut[13] != ':' ||
      cut[16] != ':') {
    return std::nullopt;
  }
  const int year = readDigits(cut, 0, 4);
  const int month = readDigits(cut, 5, 2);
  const int day = readDigits(cut, 8, 2);
  const int hour = readDigits(cut, 11, 2);
  const int minute = readDigits(cut, 14, 2);
  const int second = readDigits(cut, 17, 2);
  // The -1 of a failed readDigits falls below each lower bound. The month must be checked before
  // daysInMonth, which uses it as an array index.
  if (year < 1 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) ||
      hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) {
    return std::nullopt;
  }
  const std::int64_t seconds =
      daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
  return common::LocalTime(std::chrono::seconds(seconds));
}

}  // namespace velorin::common
