/*
 * Converts between a count since 1970 and UTC text with integer arithmetic alone. Both directions
 * work in 400-year eras of 146097 days whose years start on 1 March, so the leap day falls at a
 * year's end. utcText splits off the day count and undoes the steps of daysFromCivil; epochSeconds
 * reads the fields of the text and calls daysFromCivil.
 */
#include "sandbox/world_time.h"

#include <fmt/format.h>

namespace velorin::sandbox {
namespace {

// Days since 1970-01-01 of a civil date, and back.
std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day) {
  year -= month <= 2;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto yearOfEra = static_cast<unsigned>(year - era * 400);
  // For 4 May, (153 * 2 + 2) / 5 gives the 61 days of March and April, and day - 1 makes it 64.
  const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

}  // namespace

std::string utcText(std::int64_t epochMilliseconds, bool withMilliseconds) {
  const std::int64_t seconds = epochMilliseconds / 1000;
  std::int64_t days = seconds / 86400;
  const std::int64_t daySeconds = seconds % 86400;
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
  const unsigned yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const unsigned mp = (5 * dayOfYear + 2) / 153;
  const unsigned day = dayOfYear - (153 * mp + 2) / 5 + 1;
  const unsigned month = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2);
  std::string text = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", year, month, day,
                                 daySeconds / 3600, daySeconds % 3600 / 60, daySeconds % 60);
  if (withMilliseconds) text += fmt::format(".{:03}", epochMilliseconds % 1000);
  return text + 'Z';
}

std::int64_t epochSeconds(const std::string& text) {
  const auto number = [&](std::size_t at, std::size_t length) {
    // The digits are taken from fixed positions, and std::stoll throws where no number stands.
    return std::stoll(text.substr(at, length));
  };
  return daysFromCivil(number(0, 4), static_cast<unsigned>(number(5, 2)),
                       static_cast<unsigned>(number(8, 2))) *
             86400 +
         number(11, 2) * 3600 + number(14, 2) * 60 + number(17, 2);
}

}  // namespace velorin::sandbox
