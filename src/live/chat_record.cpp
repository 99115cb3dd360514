#include "live/chat_record.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <boost/json.hpp>
#include <chrono>

namespace velorin::live {

namespace json = boost::json;

namespace {

// Where each code point of a UTF-8 text starts, and the text's end.
std::vector<std::size_t> codePointStarts(const std::string& text) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < text.size(); ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
  starts.push_back(text.size());
  return starts;
}

json::object plainFragment(std::string_view text) {
  return {{"text", text}};
}

// The message's fragments and emoticons. Emote positions count code points; a position
// beyond the text ends the emotes (the tag does not belong to this text).
void addFragments(json::object& message, const apiclient::chat::LiveMessage& live) {
  const auto starts = codePointStarts(live.text);
  const std::size_t codePoints = starts.size() - 1;
  json::array fragments;
  json::array emoticons;
  std::size_t at = 0;  // code points taken so far
  for (const auto& emote : live.emotes) {
    if (emote.last >= codePoints) break;
    if (emote.first > at)
      fragments.push_back(plainFragment(
          std::string_view(live.text).substr(starts[at], starts[emote.first] - starts[at])));
    const auto begin = starts[emote.first];
    const auto end = starts[emote.last + 1];
    fragments.push_back({{"text", std::string_view(live.text).substr(begin, end - begin)},
                         {"emoticon", {{"emoticon_id", emote.id}, {"emoticon_set_id", ""}}}});
    emoticons.push_back({{"_id", emote.id}, {"begin", emote.first}, {"end", emote.last}});
    at = emote.last + 1;
  }
  if (at < codePoints || fragments.empty())
    fragments.push_back(plainFragment(std::string_view(live.text).substr(starts[at])));
  message["fragments"] = std::move(fragments);
  if (!emoticons.empty()) message["emoticons"] = std::move(emoticons);
}

}  // namespace

std::string timeText(std::int64_t epochMs) {
  const std::chrono::sys_time<std::chrono::milliseconds> time{std::chrono::milliseconds(epochMs)};
  const auto seconds = std::chrono::floor<std::chrono::seconds>(time);
  return fmt::format("{:%Y-%m-%dT%H:%M:%S}.{:03}Z", seconds, (time - seconds).count());
}

std::string commentLine(const apiclient::chat::LiveMessage& live, std::int64_t startedMs,
                        std::int64_t receivedMs) {
  const auto sentMs = live.sent_ms.value_or(receivedMs);
  json::object message{{"body", live.text}, {"is_action", live.action}};
  addFragments(message, live);
  const json::object comment{
      {"_id", live.id},
      {"created_at", timeText(sentMs)},
      {"channel_id", live.room_id},
      {"content_type", "video"},
      {"content_offset_seconds", static_cast<double>(sentMs - startedMs) / 1000.0},
      {"commenter",
       {{"display_name", live.display_name.empty() ? live.login : live.display_name},
        {"name", live.login},
        {"_id", live.user_id}}},
      {"message", std::move(message)},
  };
  return json::serialize(comment);
}

}  // namespace velorin::live
