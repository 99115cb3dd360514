/*
 * Builds views of scalars and turns a view back into a Boost.JSON value of its own. Each factory
 * sets the kind together with the one union member that this kind makes readable. `value` switches
 * on the kind, and number conversion and printing both go through it.
 */
#include "apiclient/json_view.h"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <ostream>
#include <stdexcept>

namespace velorin::apiclient {

JsonView JsonView::number(std::int64_t number) {
  // A default view has `_text` as its active union member; the assignment to `_int64` makes that
  // one active instead, so `_text` must not be read afterwards.
  JsonView view;
  view._kind = boost::json::kind::int64;
  view._int64 = number;
  return view;
}

JsonView JsonView::number(std::uint64_t number) {
  JsonView view;
  view._kind = boost::json::kind::uint64;
  view._uint64 = number;
  return view;
}

JsonView JsonView::number(double number) {
  JsonView view;
  view._kind = boost::json::kind::double_;
  view._double = number;
  return view;
}

JsonView JsonView::boolean(bool value) {
  JsonView view;
  view._kind = boost::json::kind::bool_;
  view._bool = value;
  return view;
}

std::string_view JsonView::as_string() const {
  if (!is_string()) throw std::invalid_argument("JSON value is not a string");
  return _text;
}

std::string_view JsonView::json() const {
  // A string view is refused although it fills `_text` too, because its characters are unescaped
  // and unquoted and so are not JSON text.
  if (!is_object() && !is_array())
    throw std::invalid_argument("JSON value is not an object or array");
  return _text;
}

boost::json::value JsonView::value() const {
  switch (_kind) {
    case boost::json::kind::null:
      return nullptr;
    case boost::json::kind::bool_:
      return _bool;
    case boost::json::kind::int64:
      return _int64;
    case boost::json::kind::uint64:
      return _uint64;
    case boost::json::kind::double_:
      return _double;
    case boost::json::kind::string:
      return boost::json::string(_text);
    case boost::json::kind::object:
    case boost::json::kind::array:
      // Parsed anew on each call, so the cost grows with the text; text that is not valid JSON
      // throws here.
      return boost::json::parse(_text);
  }
  return nullptr;
}

std::ostream& operator<<(std::ostream& out, const JsonView& view) {
  return out << boost::json::serialize(view.value());
}

}  // namespace velorin::apiclient
