#include "apiclient/helix/models/model.h"

#include <boost/json/serialize.hpp>

namespace velorin::apiclient::helix {

// The copy goes into the default memory resource, so that a record does not keep the whole
// page it came from alive.
Model::Model(std::shared_ptr<API> api, const boost::json::object& data_)
    : _api(std::move(api)), data(data_, boost::json::storage_ptr()) {}

boost::json::value Model::field(std::string_view key) const {
  const auto* value = data.if_contains(key);
  return value ? *value : boost::json::value();
}

std::string displayText(const boost::json::value& value) {
  if (value.is_string()) return std::string(value.get_string());
  if (value.is_null()) return {};
  return boost::json::serialize(value);
}

QueryValue queryValue(const boost::json::value& value) {
  if (value.is_string()) return std::string(value.get_string());
  if (value.is_int64()) return value.get_int64();
  if (value.is_uint64() && value.get_uint64() <= static_cast<std::uint64_t>(INT64_MAX))
    return static_cast<std::int64_t>(value.get_uint64());
  return nullptr;
}

}  // namespace velorin::apiclient::helix
