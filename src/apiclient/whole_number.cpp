/*
 * Reads ids and counts strictly as std::int64_t, with JSON texts passed to the text overload so
 * that both follow the same digit rules.
 */
#include "apiclient/whole_number.h"

#include <fmt/format.h>

#include <stdexcept>

#include "common/text.h"

namespace velorin::apiclient {

std::int64_t wholeNumber(std::string_view text) {
  if (const auto value = common::parseWholeNumber(text)) return *value;
  throw std::invalid_argument(fmt::format("Not a whole number: \"{}\"", text));
}

std::int64_t wholeNumber(const boost::json::value& value) {
  if (value.is_int64()) return value.get_int64();
  // An unsigned value from 9223372036854775808 upward falls through to the throw instead of
  // turning negative in the cast.
  if (value.is_uint64() && value.get_uint64() <= static_cast<std::uint64_t>(INT64_MAX))
    return static_cast<std::int64_t>(value.get_uint64());
  if (value.is_string()) return wholeNumber(std::string_view(value.get_string()));
  throw std::invalid_argument("Not a whole number: a JSON value of another kind");
}

}  // namespace velorin::apiclient
