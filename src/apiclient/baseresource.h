#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "apiclient/api.h"
#include "apiclient/query.h"

namespace velorin::apiclient {

// The common base of every collection of the API client: the service path, the request
// layer to ask, the records already held and the query arguments of its request. Records are
// immutable and handed out shared (`Element`), so they may cross to other threads.
template <typename Record>
class BaseResource {
 public:
  using Element = std::shared_ptr<const Record>;

  // The largest page size asked for.
  static constexpr std::int64_t FIRST_API_LIMIT = 100;

  BaseResource(std::string path, std::shared_ptr<API> api, std::vector<Element> data = {},
               QueryArgs kwargs = {})
      : _path(std::move(path)),
        _api(std::move(api)),
        _data(std::move(data)),
        _kwargs(std::move(kwargs)) {}
  virtual ~BaseResource() = default;
  BaseResource(const BaseResource&) = default;
  BaseResource& operator=(const BaseResource&) = default;
  BaseResource(BaseResource&&) noexcept = default;
  BaseResource& operator=(BaseResource&&) noexcept = default;

  // Iteration yields the held records in order and sends nothing.
  auto begin() const { return _data.begin(); }
  auto end() const { return _data.end(); }

  // The i-th held record; std::out_of_range past the held list.
  const Element& operator[](std::size_t i) const { return _data.at(i); }

  const std::string& path() const { return _path; }
  const std::shared_ptr<API>& api() const { return _api; }
  const std::vector<Element>& data() const { return _data; }
  const QueryArgs& kwargs() const { return _kwargs; }

 protected:
  std::string _path;
  std::shared_ptr<API> _api;
  std::vector<Element> _data;
  QueryArgs _kwargs;
};

}  // namespace velorin::apiclient
