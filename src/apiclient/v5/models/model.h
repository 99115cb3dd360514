#pragma once

#include <boost/json/object.hpp>
#include <memory>
#include <string_view>

#include "apiclient/api.h"

namespace velorin::apiclient::v5 {

namespace detail {
class RecordReader;
}

// The base of the v5 records that keep a link to their request layer. The record's raw JSON
// object is kept as its text inside the page that holds the record; `data` builds the object
// from it when someone asks for it.
class Model {
 public:
  Model(const std::shared_ptr<API>& api, std::string_view json) : _api(api), _json(json) {}
  Model(const Model&) = delete;
  Model(Model&&) noexcept = default;
  Model& operator=(const Model&) = delete;

  // The raw JSON object of the record, as a copy of its own.
  boost::json::object data() const;
  // The record's JSON text, inside its page.
  std::string_view json() const { return _json; }

  const std::shared_ptr<API>& _api;  // may be null; held by the page

 private:
  friend class detail::RecordReader;

  std::string_view _json;
};

}  // namespace velorin::apiclient::v5
