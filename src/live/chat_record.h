#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "apiclient/chat/live_chat.h"

namespace velorin::live {

// A point in time in milliseconds since the epoch as the chat replay writes it,
// "2022-01-21T17:30:03.573Z".
std::string timeText(std::int64_t epochMs);
// The same text appended to `out`.
void appendTimeText(std::string& out, std::int64_t epochMs);

// One live chat message as one line of a recording (without its LF): a chat replay comment
// with `_id`, `created_at` (the server's time), `content_offset_seconds` (counted from the
// stream's start, `startedMs`), `commenter` {display_name, name, _id} and `message` {body,
// fragments, emoticons}, the fragments cut at the emote positions of the message's tags.
// `receivedMs` stands in for the server's time when the line had none.
std::string commentLine(const apiclient::chat::LiveMessage& message, std::int64_t startedMs,
                        std::int64_t receivedMs);
// The same line appended to `out`, the server's time given both as `sentMs` and as its
// text `createdAt`.
void appendCommentLine(std::string& out, const apiclient::chat::LiveMessage& message,
                       std::int64_t startedMs, std::int64_t sentMs, std::string_view createdAt);

}  // namespace velorin::live
