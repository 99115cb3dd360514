#pragma once

#include <boost/json/object.hpp>
#include <memory>

#include "apiclient/api.h"

namespace velorin::apiclient::v5 {

// The base of the v5 records that keep a link to their request layer. `data` is the raw JSON
// object of the record, kept whole inside the parsed answer it came from, which the record
// keeps alive (answers are immutable and may be shared with the response cache).
class Model {
 public:
  Model(std::shared_ptr<API> api, Cache::Value answer, const boost::json::object& data)
      : _api(std::move(api)), _answer(std::move(answer)), data(data) {}
  Model(const Model&) = delete;
  Model& operator=(const Model&) = delete;

  std::shared_ptr<API> _api;  // may be null

 private:
  Cache::Value _answer;

 public:
  const boost::json::object& data;
};

}  // namespace velorin::apiclient::v5
