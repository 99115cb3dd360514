#pragma once

#include <fmt/format.h>
#include <simdjson.h>
#include <boost/json/parse.hpp>

#include <cstddef>
#include <exception>
#include <forward_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "apiclient/json_view.h"
#include "apiclient/v5/models/json_checks.h"
#include "apiclient/v5/models/key_order.h"
#include "apiclient/v5/models/page_text.h"
#include "common/padded_text.h"

namespace velorin::apiclient::v5::detail {

// Reads the values of a text with simdjson's On-Demand parser, in the order of the text, as
// views into the text. Every value is checked as it is passed, also those that no record
// keeps, so a text that is not JSON is refused as a whole. Both readers of chat replay
// comments (the replay's records, a chat file's pages) tell here why a comment cannot be a
// record, so that they refuse the same comments with the same faults.
class ValueReader {
 public:
  // Texts with escapes are unescaped into `unescaped`, which keeps them.
  ValueReader(od::document& document, const common::PaddedText& text,
              std::forward_list<std::string>& unescaped)
      : _document(document), _text(text), _unescaped(unescaped) {}

 protected:
  static od::json_type type(od::value& value) { return take(value.type()); }

  void expectEnd() {
    const char* end = nullptr;
    if (_document.current_location().get(end) == simdjson::SUCCESS)
      refuse(simdjson::TRAILING_CONTENT);
  }

  // The text of the object or array that began at `start` and has just been read: up to the
  // token that follows it, less the spaces between.
  std::string_view textFrom(const char* start) {
    const char* end = nullptr;
    if (_document.current_location().get(end) != simdjson::SUCCESS) {
      end = _text.data() + _text.size();
    }
    return trimEnd(std::string_view(start, static_cast<std::size_t>(end - start)));
  }

  // A text's characters, given its token: inside the page when it has no escapes, else an
  // unescaped copy that the page keeps. The value is taken either way: the parser skips a
  // text left untaken as if it were a key, so `"a": "b": "c"` would pass. Inlined into read():
  // a call for each text cost more than the text's own work.
  [[gnu::always_inline]] std::string_view text(od::value& value, std::string_view token) {
    token = trimEnd(token);
    if (token.size() < 2 || token.back() != '"') refuse(simdjson::STRING_ERROR);
    const std::string_view inside = token.substr(1, token.size() - 2);
    if (hasBackslash(inside)) return unescaped(value);
    take(value.get_raw_json_string());
    return inside;
  }

  [[gnu::noinline]] std::string_view unescaped(od::value& value) {
    return _unescaped.emplace_front(take(value.get_string()));
  }

  // A number as simdjson reads it, except where the JSON reader of every other answer (and of
  // the raw objects) would read it otherwise: beyond 64 bits it is a double, and a number with
  // a long exponent is read by that reader, which refuses an exponent it cannot hold.
  JsonView number(od::value& value) {
    const std::string_view token = trimEnd(value.raw_json_token());
    od::number number;
    const auto error = value.get_number().get(number);
    if (error == simdjson::NUMBER_ERROR) return numberAsJsonReaderReads(token);
    check(error);
    switch (number.get_number_type()) {
      case od::number_type::signed_integer:
        return JsonView::number(number.get_int64());
      case od::number_type::unsigned_integer:
        return JsonView::number(number.get_uint64());
      case od::number_type::floating_point_number:
        break;
    }
    if (hasLongExponent(token)) return numberAsJsonReaderReads(token);
    return JsonView::number(number.get_double());
  }

  static JsonView numberAsJsonReaderReads(std::string_view token) {
    return JsonView::number(boost::json::parse(token).as_double());
  }

  // Any value as a view; objects and arrays are checked whole and kept as their text. The
  // token's first character tells the kind, as the parser's own type() reads it.
  JsonView read(od::value& value) {
    const std::string_view token = value.raw_json_token();
    // Texts are most values: their path is kept small enough to be inlined where they are read.
    if (!token.empty() && token.front() == '"') return JsonView::string(text(value, token));
    return readOther(value, token);
  }

  [[gnu::noinline]] JsonView readOther(od::value& value, std::string_view token) {
    if (token.empty()) refuse(simdjson::TAPE_ERROR);  // past the text's end
    switch (token.front()) {
      case 't':
      case 'f':
        return JsonView::boolean(take(value.get_bool()));
      case 'n':
        if (!take(value.is_null())) refuse(simdjson::N_ATOM_ERROR);
        return {};
      case '{':
        skip(value);
        return JsonView::composite(boost::json::kind::object, textFrom(token.data()));
      case '[':
        skip(value);
        return JsonView::composite(boost::json::kind::array, textFrom(token.data()));
      case '-':
      case '0':
      case '1':
      case '2':
      case '3':
      case '4':
      case '5':
      case '6':
      case '7':
      case '8':
      case '9':
        return number(value);
      default:
        refuse(simdjson::TAPE_ERROR);
    }
  }

  // Checks a value that no record keeps.
  void skip(od::value& value) {
    switch (type(value)) {
      case od::json_type::object:
        for (auto element : take(value.get_object())) {
          od::field& field = taken(element);
          keyOf(field);
          od::value member = std::move(field).value();
          skip(member);
        }
        return;
      case od::json_type::array:
        for (auto element : take(value.get_array())) {
          od::value& item = taken(element);
          skip(item);
        }
        return;
      default:
        read(value);
    }
  }

  // Calls `each(key, value)` for every member of an object, with the key's place among
  // `keys` (or `keys.NONE`), and answers the object's text.
  template <std::size_t N, typename Each>
  std::string_view members(od::value& value, const KeyOrder<N>& keys, Each&& each) {
    const char* start = value.raw_json_token().data();
    std::size_t next = 0;
    for (auto element : take(value.get_object())) {
      od::field& field = taken(element);
      const std::size_t key = keys.find(field, next);
      each(key, field.value());
    }
    return textFrom(start);
  }

  // Why a comment cannot be a record, ranked like the fields that tell it, so that a comment
  // with several faults reports the one its first faulty field gives.
  enum class Fault { none, commenter, message, emoticons, fragments, user_badges, not_object };

  // What a comment's fields held of the objects every comment record needs.
  struct CommentParts {
    bool commenter = false;
    bool message = false;
  };

  // Calls `readComment(item)` for each comment of a page's array until one cannot be a record
  // (it sets `failure`): the page ends there, and the comments after it are only checked.
  template <typename ReadComment>
  void readComments(od::value& array, const std::exception_ptr& failure,
                    ReadComment&& readComment) {
    for (auto element : take(array.get_array())) {
      od::value& item = taken(element);
      if (failure) {
        skip(item);
      } else {
        readComment(item);
      }
    }
  }

  // Reads a comment with `readFields(object)`, which answers the parts it found, and answers
  // whether the comment can be a record. When it cannot, `failure` tells why.
  template <typename ReadFields>
  bool readCommentFields(od::value& value, std::exception_ptr& failure, ReadFields&& readFields) {
    _fault = Fault::none;
    if (type(value) == od::json_type::object) {
      const CommentParts parts = readFields(value);
      if (!parts.commenter)
        fail(Fault::commenter, "chat replay comment without a commenter object");
      if (!parts.message) fail(Fault::message, "chat replay comment without a message object");
    } else {
      skip(value);
      fail(Fault::not_object, "chat replay comment is not an object");
    }
    if (_fault == Fault::none) return true;
    failure = std::make_exception_ptr(std::runtime_error(_faultMessage));
    return false;
  }

  // Calls `readItem(item)` for each object of a comment's list of records, which is null or
  // an array of objects; anything else is the comment's `fault`.
  template <typename ReadItem>
  void readListItems(od::value& value, std::string_view key, Fault fault, ReadItem&& readItem) {
    const auto kind = type(value);
    if (kind != od::json_type::array) {
      skip(value);
      if (kind != od::json_type::null)
        fail(fault, fmt::format("chat replay {} is not a list", key));
      return;
    }
    for (auto element : take(value.get_array())) {
      od::value& item = taken(element);
      if (type(item) == od::json_type::object) {
        readItem(item);
      } else {
        skip(item);
        fail(fault, fmt::format("chat replay {} element is not an object", key));
      }
    }
  }

  od::document& _document;
  const common::PaddedText& _text;

 private:
  // Keeps the first-ranked of the comment's faults.
  void fail(Fault fault, std::string message) {
    if (_fault != Fault::none && _fault <= fault) return;
    _fault = fault;
    _faultMessage = std::move(message);
  }

  std::forward_list<std::string>& _unescaped;
  Fault _fault = Fault::none;
  std::string _faultMessage;
};

}  // namespace velorin::apiclient::v5::detail
