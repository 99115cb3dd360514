#pragma once

#include <boost/json/array.hpp>

#include <exception>
#include <string>

namespace velorin::common {

// The error message list: the JSON array of a failure's message texts, as the pages receive
// it and as diagnostics print it.
boost::json::array errorMessageList(const std::exception& error);

// The error message list as one console text, e.g. ["No such file or directory"].
std::string errorMessageText(const std::exception& error);

}  // namespace velorin::common
