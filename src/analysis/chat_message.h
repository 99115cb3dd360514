#pragma once

#include <boost/json/fwd.hpp>

#include <concepts>
#include <string_view>

namespace velorin::apiclient {
class JsonView;
}

namespace velorin::analysis {

// The text of a field of a chat message record: a plain text as it is, a JSON string its
// text, any other JSON value (null, a number, ...) an empty text, which the detector then
// fails to read as a time.
template <typename Text>
requires std::convertible_to<const Text&, std::string_view> std::string_view textOf(
    const Text& text)
noexcept {
  return std::string_view(text);
}
std::string_view textOf(const boost::json::value& value) noexcept;
std::string_view textOf(const apiclient::JsonView& value) noexcept;

// A chat message as the burst detector reads it: its time text `created_at` and its text,
// the `body` of its `message`. The chat replay comment records qualify as they are.
template <typename Message>
concept ChatMessage = requires(const Message& message) {
  { textOf(message.created_at) } -> std::convertible_to<std::string_view>;
  { textOf(message.message.body) } -> std::convertible_to<std::string_view>;
};

// The two texts of a chat message that the detectors read, as views of texts kept
// elsewhere: how the analysis jobs hand their comments to the workers.
struct MessageText {
  std::string_view created_at;
  struct {
    std::string_view body;
  } message;
};

// The two texts of a chat message record, as views into it.
template <ChatMessage Message>
MessageText messageTextOf(const Message& message) {
  return {textOf(message.created_at), {textOf(message.message.body)}};
}

}  // namespace velorin::analysis
