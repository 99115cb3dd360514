#pragma once

#include <boost/json/object.hpp>
#include <memory>

#include "apiclient/api.h"

namespace velorin::apiclient::tmi {

// The base of the chatter-list records: the request layer they came from (may be null)
// and their raw JSON object.
class Model {
 public:
  Model(std::shared_ptr<API> api, boost::json::object data)
      : _api(std::move(api)), data(std::move(data)) {}
  virtual ~Model() = default;

  const std::shared_ptr<API> _api;
  const boost::json::object data;
};

}  // namespace velorin::apiclient::tmi
