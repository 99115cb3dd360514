/*
 * Views a JSON field's text in place, so the view must not outlive the value; a non-string gives
 * an empty view.
 */
#include "analysis/chat_message.h"

#include <boost/json/value.hpp>

#include "apiclient/json_view.h"

namespace velorin::analysis {

std::string_view textOf(const boost::json::value& value) noexcept {
  if (const auto* text = value.if_string()) return *text;
  return {};
}

std::string_view textOf(const apiclient::JsonView& value) noexcept {
  if (const auto* text = value.if_string()) return *text;
  return {};
}

}  // namespace velorin::analysis
