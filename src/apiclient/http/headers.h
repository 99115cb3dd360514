#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velorin::apiclient::http {

// An ordered list of HTTP header fields whose names compare without regard to case.
class Headers {
 public:
  using Field = std::pair<std::string, std::string>;

  Headers() = default;
  Headers(std::initializer_list<Field> fields);

  // Appends a field, even when one of that name exists already.
  void add(std::string name, std::string value);
  // Replaces the value of the first field of that name (keeping its place), or appends one.
  void set(std::string name, std::string value);
  // The value of the first field of that name.
  std::optional<std::string_view> find(std::string_view name) const;
  bool contains(std::string_view name) const { return find(name).has_value(); }

  bool empty() const { return _fields.empty(); }
  std::size_t size() const { return _fields.size(); }
  auto begin() const { return _fields.begin(); }
  auto end() const { return _fields.end(); }
  void clear() { _fields.clear(); }

  friend bool operator==(const Headers&, const Headers&) = default;

 private:
  std::vector<Field> _fields;
};

// True when two header names are equal without regard to ASCII case.
bool sameHeaderName(std::string_view a, std::string_view b);

}  // namespace velorin::apiclient::http
