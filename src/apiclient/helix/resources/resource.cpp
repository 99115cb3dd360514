/*
 * Reads the paging parts of queries and answers for Resource. A missing cursor is a normal end of
 * the listing, whereas a missing `data` array is an error.
 */
#include "apiclient/helix/resources/resource.h"

#include "common/text.h"

namespace velorin::apiclient::helix {

std::optional<std::string> paginationCursor(const boost::json::value& answer) {
  const auto* object = answer.if_object();
  const auto* pagination = object ? object->if_contains("pagination") : nullptr;
  const auto* fields = pagination ? pagination->if_object() : nullptr;
  const auto* cursor = fields ? fields->if_contains("cursor") : nullptr;
  if (cursor == nullptr || !cursor->is_string()) return std::nullopt;
  return std::string(cursor->get_string());
}

// The result caps the whole listing, not one page: 250 leads the iterator to ask for 100, 100 and
// 50. None means no cap.
std::optional<std::int64_t> firstArgument(const QueryArgs& kwargs) {
  const QueryValue* first = kwargs.find("first");
  if (first == nullptr || std::holds_alternative<std::nullptr_t>(*first)) return std::nullopt;
  if (const auto* number = std::get_if<std::int64_t>(first)) return *number;
  if (const auto* text = std::get_if<std::string>(first)) {
    if (const auto value = common::parseWholeNumber(*text)) return value;
  }
  throw std::invalid_argument("the query argument first must be a whole number");
}

// The reference points into `answer`, so the caller must keep the answer alive while using it.
const boost::json::array& pageData(const boost::json::value& answer) {
  const auto* object = answer.if_object();
  const auto* data = object ? object->if_contains("data") : nullptr;
  if (data == nullptr || !data->is_array()) {
    throw std::runtime_error("page answer without a data array");
  }
  return data->get_array();
}

}  // namespace velorin::apiclient::helix
