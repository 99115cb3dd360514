#pragma once

#include <boost/json/object.hpp>
#include <memory>

#include "apiclient/api.h"

namespace velorin::apiclient::v5 {

// The base of the v5 records that keep a link to their request layer: the raw JSON object
// of the record, kept whole beside the typed fields of the derived record.
class Model {
 public:
  Model(std::shared_ptr<API> api, boost::json::object data)
      : _api(std::move(api)), data(std::move(data)) {}

  std::shared_ptr<API> _api;  // may be null
  boost::json::object data;
};

}  // namespace velorin::apiclient::v5
