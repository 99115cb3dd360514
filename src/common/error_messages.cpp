/*
 * Wraps an exception's what() text in a one-element JSON array; the text form serializes that
 * array, escaping quotes.
 */
#include "common/error_messages.h"

#include <boost/json/serialize.hpp>

namespace velorin::common {

boost::json::array errorMessageList(const std::exception& error) {
  return boost::json::array{boost::json::string(error.what())};
}

std::string errorMessageText(const std::exception& error) {
  return boost::json::serialize(errorMessageList(error));
}

}  // namespace velorin::common
