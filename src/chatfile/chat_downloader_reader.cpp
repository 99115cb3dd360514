/*
 * Turns each text message of the scanned array into a `PlainMessage` for the sink. `feed` drives
 * the scanner, which calls back into this object: `beginComment` resets the buffer, `commentText`
 * fills it and `endComment` parses the whole element. The first text message sets the clock that
 * places all later ones. Faults carry the position where the element begins.
 */
#include "chatfile/chat_downloader_reader.h"

#include <fmt/format.h>
#include <boost/json/parse.hpp>

#include <chrono>
#include <cmath>

#include "chatfile/chat_file_error.h"

namespace velorin::chatfile {
namespace {

// A missing key and a value that is not a string both give an empty view; the view points into
// `object`.
std::string_view textAt(const boost::json::object& object, std::string_view key) {
  const auto* value = object.if_contains(key);
  return value != nullptr && value->is_string() ? std::string_view(value->get_string())
                                                : std::string_view();
}

// An id given as a text or a number.
std::string idAt(const boost::json::object& object, std::string_view key) {
  const auto* value = object.if_contains(key);
  if (value == nullptr) return {};
  if (value->is_string()) return std::string(value->get_string());
  if (value->is_int64()) return std::to_string(value->get_int64());
  // Boost.JSON parses whole numbers as int64 and uses uint64 just for those too large for it, so
  // both are tried.
  if (value->is_uint64()) return std::to_string(value->get_uint64());
  return {};
}

std::optional<double> numberAt(const boost::json::object& object, std::string_view key) {
  const auto* value = object.if_contains(key);
  if (value == nullptr || !value->is_number()) return std::nullopt;
  return value->to_number<double>();
}

}  // namespace

ChatDownloaderReader::ChatDownloaderReader(ScanSink& sink, const KnownVideo& video)
    : _sink(sink), _knownStart(video.start), _scanner(*this) {}

void ChatDownloaderReader::beginComment(TextPosition at) {
  _message.clear();
  _at = at;
  // Counts skipped elements too, so the number in a fault is the place in the array, from 1.
  ++_number;
}

void ChatDownloaderReader::endComment() {
  boost::system::error_code error;
  const auto value = boost::json::parse(_message, error);
  if (error)
    throw TextError(_at, fmt::format("not JSON: {} in message {}", error.message(), _number));
  if (!value.is_object()) throw TextError(_at, fmt::format("message {} is not an object", _number));
  const auto& message = value.get_object();
  // Checked before the offset, so other kinds of message need no time and never set the clock.
  if (textAt(message, "action_type") != "text_message") return;
  const auto offset = numberAt(message, "time_in_seconds");
  if (!offset)
    throw TextError(_at, fmt::format("message {} has no time_in_seconds number", _number));
  if (!_clock) {
    // Microseconds become seconds before the offset is taken off: 1700000012600000 with offset
    // 12.4 gives 1700000000.2, rounded to 1700000000.
    const auto timestamp = numberAt(message, "timestamp");
    if (timestamp) {
      // Whole seconds: that is how Twitch gives a video's start.
      _clock.emplace(std::chrono::round<std::chrono::seconds>(
          std::chrono::local_seconds() +
          std::chrono::duration<double>(*timestamp / 1e6 - *offset)));
    } else {
      _clock.emplace(_knownStart);
    }
    _clock->tell(_sink);
  }
  PlainMessage plain;
  const std::string id = idAt(message, "message_id");
  plain.id = id;
  plain.offset = *offset;
  plain.time = _clock->at(*offset);
  plain.body = textAt(message, "message");
  std::string userId;
  if (const auto* author = message.if_contains("author"); author && author->is_object()) {
    const auto& object = author->get_object();
    plain.displayName = textAt(object, "display_name");
    plain.login = textAt(object, "name");
    userId = idAt(object, "id");
    plain.userId = userId;
  }
  passMessage(_sink, plain, _at);
}

}  // namespace velorin::chatfile
