#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "apiclient/chat/live_chat.h"

namespace velorin::live {

// A point in time in milliseconds since the epoch as the chat replay writes it,
// "2022-01-21T17:30:03.573Z".
std::string timeText(std::int64_t epochMs);

// One live chat message as one line of a recording (without its LF): a chat replay comment
// with `_id`, `created_at` (the server's time), `content_offset_seconds` (counted from the
// stream's start, `startedMs`), `commenter` {display_name, name, _id} and `message` {body,
// fragments, emoticons}, the fragments cut at the emote positions of the message's tags.
// `receivedMs` stands in for the server's time when the line had none.
std::string commentLine(const apiclient::chat::LiveMessage& message, std::int64_t startedMs,
                        std::int64_t receivedMs);

// Writes the comment lines of a recording, one after the other, into room of its own that
// only ever grows: a line's pieces are copied in without checking for room each time and
// without allocating, as a busy chat needs.
class CommentLines {
 public:
  // The line of `message` (as `commentLine` writes it), the server's time given both as
  // `sentMs` and as its text `createdAt`. Valid until the next call.
  std::string_view line(const apiclient::chat::LiveMessage& message, std::int64_t startedMs,
                        std::int64_t sentMs, std::string_view createdAt);

 private:
  std::unique_ptr<char[]> _room;
  std::size_t _roomSize = 0;
};

// The time texts of a recording's messages: the date and time up to the second are worked
// out once a second, as messages come in time order.
class TimeTexts {
 public:
  // The text of `epochMs` as `timeText` writes it, valid until the next call.
  std::string_view text(std::int64_t epochMs);

 private:
  std::optional<std::int64_t> _second;  // the second whose date and time `_text` holds
  std::string _text;
};

}  // namespace velorin::live
