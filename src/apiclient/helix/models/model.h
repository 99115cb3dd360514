#pragma once

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <memory>
#include <string>
#include <string_view>

#include "apiclient/api.h"
#include "apiclient/query.h"

namespace velorin::apiclient::helix {

// The base of every Helix record: the request layer it came from (may be null) and its raw
// JSON object, kept whole beside the typed fields. Records never change after construction
// and are shared as std::shared_ptr<const T>.
class Model {
 public:
  Model(std::shared_ptr<API> api, const boost::json::object& data);
  virtual ~Model() = default;

  const std::shared_ptr<API> _api;
  const boost::json::object data;

 protected:
  // The value under `key`, or null when the key is absent.
  boost::json::value field(std::string_view key) const;
};

// The text of a JSON text value, the empty text for null, the JSON form of anything else.
std::string displayText(const boost::json::value& value);

// A JSON text or whole number as a query value in the same form; null for anything else.
QueryValue queryValue(const boost::json::value& value);

}  // namespace velorin::apiclient::helix
