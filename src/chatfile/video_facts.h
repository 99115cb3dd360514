#pragma once

#include <boost/json/fwd.hpp>

#include <optional>
#include <string>
#include <string_view>

#include "chatfile/chat_file_error.h"
#include "chatfile/chat_file_facts.h"

namespace velorin::chatfile {

// Takes into `facts` what the JSON text of a chat file's top-level "video" or "streamer"
// object tells, found at `at`. The video object is TwitchDownloader's ({id, title,
// created_at, length, start, end, ...}) or an older dump's, shaped as a Helix or v5 video
// ({_id, duration "1h2m3s", user_id, user_name} or {channel: {_id, display_name}}); where
// it names the channel, the "streamer" object, if there is one, still has the last word.
// Throws TextError for text that is not JSON or a value of the wrong kind.
void noteFileMember(std::string_view key, std::string_view text, TextPosition at,
                    ChatFileFacts& facts);

// An id given as a JSON integer or as a non-empty text; none for anything else.
std::optional<std::string> idText(const boost::json::value* value);

// A channel id given as a JSON whole number or its digits; none for anything else.
std::optional<std::int64_t> channelIdOf(const boost::json::value* value);

}  // namespace velorin::chatfile
