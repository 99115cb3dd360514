#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "apiclient/http/url.h"

namespace velorin::apiclient {

// One element of a query list: a text, a whole number or null. Texts and numbers stay
// distinct, so a text of digits is never taken for a number.
using QueryScalar = std::variant<std::nullptr_t, std::string, std::int64_t>;
using QueryList = std::vector<QueryScalar>;
using QueryValue = std::variant<std::nullptr_t, std::string, std::int64_t, QueryList>;

// The query arguments of a request: keys in the order in which they were first put in.
// Setting a key that is present replaces its value in place.
class QueryArgs {
 public:
  using Item = std::pair<std::string, QueryValue>;

  QueryArgs() = default;
  QueryArgs(std::initializer_list<Item> items);

  void set(std::string key, QueryValue value);
  const QueryValue* find(std::string_view key) const;
  bool contains(std::string_view key) const { return find(key) != nullptr; }
  void erase(std::string_view key);

  bool empty() const { return _items.empty(); }
  std::size_t size() const { return _items.size(); }
  auto begin() const { return _items.begin(); }
  auto end() const { return _items.end(); }

  // The pairs that go out: a null produces nothing, a list one pair per non-null element in
  // list order, a number its decimal text, a text itself (an empty text an empty value).
  http::QueryPairs pairs() const;

  friend bool operator==(const QueryArgs&, const QueryArgs&) = default;

 private:
  std::vector<Item> _items;
};

}  // namespace velorin::apiclient
