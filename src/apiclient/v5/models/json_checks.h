#pragma once

#include <fmt/format.h>
#include <simdjson.h>

#include <stdexcept>
#include <utility>

// The checks of every step of simdjson's On-Demand parser while a page is read.
namespace velorin::apiclient::v5::detail {

// A text that is not JSON. Reported as a plain std::runtime_error.
class InvalidJson : public std::runtime_error {
 public:
  explicit InvalidJson(simdjson::error_code error)
      : std::runtime_error(fmt::format("chat replay text is not valid JSON: {}",
                                       simdjson::error_message(error))) {}
};

[[noreturn, gnu::noinline]] inline void refuse(simdjson::error_code error) {
  throw InvalidJson(error);
}

// Checked after every step of the parser: the throw stays out of line.
inline void check(simdjson::error_code error) {
  if (error != simdjson::SUCCESS) [[unlikely]]
    refuse(error);
}

template <typename T>
T take(simdjson::simdjson_result<T>&& result) {
  T value{};
  check(std::move(result).get(value));
  return value;
}

// The value a result holds, where it lies: moving it out copies it through memory once more.
template <typename T>
T& taken(simdjson::simdjson_result<T>& result) {
  check(result.error());
  return result.value_unsafe();
}

}  // namespace velorin::apiclient::v5::detail
