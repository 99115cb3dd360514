#pragma once

#include <boost/json/value.hpp>
#include <cstdint>
#include <string_view>

namespace velorin::apiclient {

// The value of a text of decimal digits (an optional leading "-"); throws
// std::invalid_argument for any other text.
std::int64_t wholeNumber(std::string_view text);

// The whole-number value of a JSON integer or of a JSON text of decimal digits (Twitch gives
// ids as texts). Throws std::invalid_argument for any other value.
std::int64_t wholeNumber(const boost::json::value& value);

}  // namespace velorin::apiclient
