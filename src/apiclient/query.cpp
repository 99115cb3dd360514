/*
 * Keeps query arguments in a vector with unique keys and flattens them into the pairs that go out.
 * `set` upholds the uniqueness, which lets `find` stop at the first match. Look-ups scan the
 * vector from the front.
 */
#include "apiclient/query.h"

#include <algorithm>
#include <type_traits>

namespace velorin::apiclient {

namespace {

// A null matches neither branch and leaves `pairs` as it was, so its key is dropped and not sent
// with an empty value.
void appendScalar(http::QueryPairs& pairs, const std::string& key, const QueryScalar& value) {
  if (const auto* text = std::get_if<std::string>(&value)) {
    pairs.emplace_back(key, *text);
  } else if (const auto* number = std::get_if<std::int64_t>(&value)) {
    pairs.emplace_back(key, std::to_string(*number));
  }
}

}  // namespace

QueryArgs::QueryArgs(std::initializer_list<Item> items) {
  // Going through `set` settles repeated keys: the items a=1, b=2, a=3 become a=3, b=2, with the
  // first position and the last value.
  for (const auto& [key, value] : items)
    set(key, value);
}

void QueryArgs::set(std::string key, QueryValue value) {
  const auto it = std::find_if(_items.begin(), _items.end(),
                               [&](const Item& item) { return item.first == key; });
  if (it == _items.end()) {
    _items.emplace_back(std::move(key), std::move(value));
  } else {
    it->second = std::move(value);
  }
}

// The result points into `_items`, so a later `set` or `erase` may leave it dangling.
const QueryValue* QueryArgs::find(std::string_view key) const {
  const auto it = std::find_if(_items.begin(), _items.end(),
                               [&](const Item& item) { return item.first == key; });
  return it == _items.end() ? nullptr : &it->second;
}

void QueryArgs::erase(std::string_view key) {
  std::erase_if(_items, [&](const Item& item) { return item.first == key; });
}

// For example, `id` holding the list "a", null, 7 followed by a null `x` yields just id=a and
// id=7.
http::QueryPairs QueryArgs::pairs() const {
  http::QueryPairs pairs;
  for (const auto& item : _items) {
    const std::string& key = item.first;
    std::visit(
        [&pairs, &key](const auto& held) {
          // The choice must be made at compile time, because a QueryList does not convert to a
          // QueryScalar and the other branch would not compile for it.
          if constexpr (std::is_same_v<std::decay_t<decltype(held)>, QueryList>) {
            for (const auto& element : held)
              appendScalar(pairs, key, element);
          } else {
            appendScalar(pairs, key, QueryScalar(held));
          }
        },
        item.second);
  }
  return pairs;
}

}  // namespace velorin::apiclient
