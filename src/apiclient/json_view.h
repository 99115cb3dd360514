#pragma once

#include <boost/json/kind.hpp>
#include <boost/json/value.hpp>
#include <concepts>
#include <cstdint>
#include <iosfwd>
#include <string_view>

namespace velorin::apiclient {

// One JSON value of a parsed text that its holder keeps alive (a chat replay page): a text
// refers to its characters inside that text (or to their unescaped copy beside it), numbers
// and booleans are held as they were read, and an object or array keeps its JSON text. Read
// like a Boost.JSON value (kind, is_*, if_*, as_*); `value` builds a Boost.JSON copy.
class JsonView {
 public:
  JsonView() = default;  // null

  static JsonView string(std::string_view text) {
    return JsonView(boost::json::kind::string, text);
  }
  static JsonView number(std::int64_t number);
  static JsonView number(std::uint64_t number);
  static JsonView number(double number);
  static JsonView boolean(bool value);
  // An object or an array, by its JSON text.
  static JsonView composite(boost::json::kind kind, std::string_view json) {
    return JsonView(kind, json);
  }

  boost::json::kind kind() const { return _kind; }
  bool is_null() const { return _kind == boost::json::kind::null; }
  bool is_string() const { return _kind == boost::json::kind::string; }
  bool is_bool() const { return _kind == boost::json::kind::bool_; }
  bool is_int64() const { return _kind == boost::json::kind::int64; }
  bool is_uint64() const { return _kind == boost::json::kind::uint64; }
  bool is_double() const { return _kind == boost::json::kind::double_; }
  bool is_object() const { return _kind == boost::json::kind::object; }
  bool is_array() const { return _kind == boost::json::kind::array; }
  bool is_number() const { return is_int64() || is_uint64() || is_double(); }

  // The value when it has that kind, else null.
  const std::string_view* if_string() const { return is_string() ? &_text : nullptr; }
  const bool* if_bool() const { return is_bool() ? &_bool : nullptr; }
  const std::int64_t* if_int64() const { return is_int64() ? &_int64 : nullptr; }
  const std::uint64_t* if_uint64() const { return is_uint64() ? &_uint64 : nullptr; }
  const double* if_double() const { return is_double() ? &_double : nullptr; }

  // The text; throws std::invalid_argument for any other kind.
  std::string_view as_string() const;
  // A number converted as Boost.JSON's to_number does; throws for any other kind, and for a
  // number that the type cannot hold.
  template <typename Number>
  Number to_number() const {
    return value().to_number<Number>();
  }
  // The JSON text of an object or array; throws std::invalid_argument for any other kind.
  std::string_view json() const;

  // The same value as a Boost.JSON value of its own.
  boost::json::value value() const;

  friend bool operator==(const JsonView& left, const JsonView& right) {
    return left.value() == right.value();
  }
  friend bool operator==(const JsonView& view, const boost::json::value& value) {
    return view.value() == value;
  }
  friend bool operator==(const JsonView& view, std::string_view text) {
    return view.is_string() && view._text == text;
  }
  friend bool operator==(const JsonView& view, const char* text) {
    return view == std::string_view(text);
  }
  template <typename Scalar>
  requires std::integral<Scalar> || std::floating_point<Scalar>
  friend bool operator==(const JsonView& view, Scalar scalar) {
    return view.value() == boost::json::value(scalar);
  }

 private:
  JsonView(boost::json::kind kind, std::string_view text) : _text(text), _kind(kind) {}

  union {
    std::string_view _text{};  // a string's text, or an object's or array's JSON text
    bool _bool;
    std::int64_t _int64;
    std::uint64_t _uint64;
    double _double;
  };
  boost::json::kind _kind = boost::json::kind::null;
};

// The value as JSON text, for messages.
std::ostream& operator<<(std::ostream& out, const JsonView& view);

}  // namespace velorin::apiclient
