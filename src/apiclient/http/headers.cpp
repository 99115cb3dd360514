/*
 * Keeps header fields in a vector in the order they were added, duplicates included; look-ups scan
 * from the front, so the first match wins.
 */
#include "apiclient/http/headers.h"

#include <algorithm>

namespace velorin::apiclient::http {

namespace {

char lowerAscii(char c) {
  // Only A to Z are folded, whatever the locale; other bytes must match exactly.
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool sameHeaderName(std::string_view a, std::string_view b) {
  // Passing both ends makes names of different length unequal.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return lowerAscii(x) == lowerAscii(y); });
}

Headers::Headers(std::initializer_list<Field> fields) : _fields(fields) {}

void Headers::add(std::string name, std::string value) {
  _fields.emplace_back(std::move(name), std::move(value));
}

void Headers::set(std::string name, std::string value) {
  const auto it = std::find_if(_fields.begin(), _fields.end(), [&](const Field& field) {
    return sameHeaderName(field.first, name);
  });
  if (it == _fields.end()) {
    add(std::move(name), std::move(value));
  } else {
    // The stored spelling of the name stays, and so do later duplicates.
    it->second = std::move(value);
  }
}

std::optional<std::string_view> Headers::find(std::string_view name) const {
  for (const auto& [fieldName, value] : _fields) {
    if (sameHeaderName(fieldName, name)) return value;
  }
  return std::nullopt;
}

}  // namespace velorin::apiclient::http
