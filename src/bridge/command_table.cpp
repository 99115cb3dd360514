/*
 * Converts the positional JSON arguments of a page's call into the C++ values its handler takes,
 * and keeps the handlers by name. The header's templates check the count first, then convert each
 * argument through the specialisation for its type. Conversion is strict: a text is never read as
 * a number. Each refusal throws ParamsError, which runRpcRequest answers as invalid params.
 */
#include "bridge/command_table.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>

namespace velorin::bridge {
namespace detail {
namespace {

[[noreturn]] void wrongKind(std::size_t index, std::string_view expected) {
  throw ParamsError(fmt::format("Argument {} must be {}", index + 1, expected));
}

}  // namespace

// Must run before the conversion, because argumentAt reads a required argument without checking
// the size. With required 1 and total 3, an empty list gives "Expected 1 to 3 arguments, got 0".
void checkArgumentCount(std::size_t given, std::size_t required, std::size_t total) {
  if (given >= required && given <= total) return;
  if (required == total)
    throw ParamsError(fmt::format("Expected {} argument(s), got {}", total, given));
  throw ParamsError(fmt::format("Expected {} to {} arguments, got {}", required, total, given));
}

template <>
std::string argumentAs<std::string>(const boost::json::value& value, std::size_t index) {
  if (!value.is_string()) wrongKind(index, "a text");
  return std::string(value.get_string());
}

template <>
std::int64_t argumentAs<std::int64_t>(const boost::json::value& value, std::size_t index) {
  if (value.is_int64()) return value.get_int64();
  // 9223372036854775808, one past the largest int64, parses as uint64 and is refused here rather
  // than wrapped to a negative number.
  if (value.is_uint64() &&
      value.get_uint64() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    return static_cast<std::int64_t>(value.get_uint64());
  // Pages are JavaScript: a whole number may arrive written as 5.0 or 1e3.
  if (value.is_double()) {
    const double number = value.get_double();
    // Beyond 2^53 a double may already be rounded. 1e3 gives 1000, 5.5 fails the first test, and
    // infinity passes it but fails the second.
    if (std::trunc(number) == number && std::abs(number) <= 9007199254740992.0)
      return static_cast<std::int64_t>(number);
  }
  wrongKind(index, "a whole number");
}

template <>
bool argumentAs<bool>(const boost::json::value& value, std::size_t index) {
  if (!value.is_bool()) wrongKind(index, "true or false");
  return value.get_bool();
}

template <>
boost::json::value argumentAs<boost::json::value>(const boost::json::value& value,
                                                  std::size_t /*index*/) {
  return value;
}

template <>
boost::json::array argumentAs<boost::json::array>(const boost::json::value& value,
                                                  std::size_t index) {
  if (!value.is_array()) wrongKind(index, "an array");
  return value.get_array();
}

template <>
boost::json::object argumentAs<boost::json::object>(const boost::json::value& value,
                                                    std::size_t index) {
  if (!value.is_object()) wrongKind(index, "an object");
  return value.get_object();
}

template <>
std::vector<std::string> argumentAs<std::vector<std::string>>(const boost::json::value& value,
                                                              std::size_t index) {
  if (!value.is_array()) wrongKind(index, "an array of texts");
  std::vector<std::string> texts;
  texts.reserve(value.get_array().size());
  for (const auto& element : value.get_array()) {
    // One element of another kind refuses the whole list; the message numbers the argument, not
    // the element.
    if (!element.is_string()) wrongKind(index, "an array of texts");
    texts.emplace_back(element.get_string());
  }
  return texts;
}

}  // namespace detail

void CommandTable::addRaw(std::string name, Handler handler) {
  // A name added twice keeps the later handler.
  handlers_.insert_or_assign(std::move(name), std::move(handler));
}

// The pointer leads into the map, whose entries keep their place when others are added.
const CommandTable::Handler* CommandTable::find(std::string_view name) const {
  const auto found = handlers_.find(name);
  return found == handlers_.end() ? nullptr : &found->second;
}

}  // namespace velorin::bridge
