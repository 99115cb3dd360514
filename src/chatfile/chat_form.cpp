#include "chatfile/chat_form.h"

#include <algorithm>
#include <array>
#include <optional>

namespace velorin::chatfile {
namespace {

// Keys that only a chat replay comment has, that only a TwitchDownloader file's top level
// has, and that only a chat-downloader message has.
constexpr std::array<std::string_view, 8> kCommentKeys = {
    "_id",        "created_at",   "updated_at", "channel_id",
    "content_id", "content_type", "commenter",  "content_offset_seconds"};
constexpr std::array<std::string_view, 5> kFileKeys = {"comments", "FileInfo", "streamer", "video",
                                                       "embeddedData"};
constexpr std::array<std::string_view, 6> kMessageKeys = {
    "action_type", "time_in_seconds", "message_id", "time_text", "timestamp", "author"};

template <std::size_t N>
bool isOneOf(std::string_view key, const std::array<std::string_view, N>& keys) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

constexpr bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

std::string_view skipSpace(std::string_view text) {
  if (text.starts_with(kUtf8Mark)) text.remove_prefix(kUtf8Mark.size());
  while (!text.empty() && isSpace(text.front()))
    text.remove_prefix(1);
  return text;
}

// The keys of the objects `depth` brackets deep in the first JSON value of `text`, in order,
// each handed to `decide` until it answers a form. Without an answer: none, or, when the
// first value ends within the text, `afterValue` with the text that follows it.
template <typename Decide, typename AfterValue>
std::optional<ChatForm> walkKeys(std::string_view text, int depth, Decide decide,
                                 AfterValue afterValue) {
  int open = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '{' || c == '[') {
      ++open;
    } else if (c == '}' || c == ']') {
      if (--open == 0) return afterValue(text.substr(at + 1));
    } else if (c == '"') {
      const std::size_t begin = at + 1;
      for (++at; at < text.size() && text[at] != '"'; ++at)
        if (text[at] == '\\') ++at;
      if (at >= text.size()) return std::nullopt;
      const std::string_view rest = skipSpace(text.substr(at + 1));
      if (open == depth && rest.starts_with(':')) {
        if (auto form = decide(text.substr(begin, at - begin))) return form;
      }
    }
  }
  return std::nullopt;
}

std::optional<ChatForm> noForm(std::string_view) {
  return std::nullopt;
}

// An object at the top: a whole file of TwitchDownloader's, or the first of the comment
// records of JSON Lines.
ChatForm objectForm(std::string_view text) {
  const auto byKey = [](std::string_view key) -> std::optional<ChatForm> {
    if (isOneOf(key, kFileKeys)) return ChatForm::twitchDownloaderJson;
    if (isOneOf(key, kCommentKeys)) return ChatForm::jsonLines;
    return std::nullopt;
  };
  // Another object after the first is the next line of JSON Lines.
  const auto byNext = [](std::string_view rest) -> std::optional<ChatForm> {
    if (skipSpace(rest).starts_with('{')) return ChatForm::jsonLines;
    return std::nullopt;
  };
  return walkKeys(text, 1, byKey, byNext).value_or(ChatForm::twitchDownloaderJson);
}

// An array at the top: of chat replay comments, or of chat-downloader's messages.
ChatForm arrayForm(std::string_view text) {
  const auto byKey = [](std::string_view key) -> std::optional<ChatForm> {
    if (isOneOf(key, kMessageKeys)) return ChatForm::chatDownloaderJson;
    if (isOneOf(key, kCommentKeys)) return ChatForm::twitchDownloaderJson;
    return std::nullopt;
  };
  return walkKeys(text, 2, byKey, noForm).value_or(ChatForm::twitchDownloaderJson);
}

std::size_t digitsAt(std::string_view text, std::size_t at) {
  std::size_t count = 0;
  while (at + count < text.size() && isDigit(text[at + count]))
    ++count;
  return count;
}

// Whether `text` starts with `pattern`, where each "9" stands for a digit.
bool matches(std::string_view text, std::string_view pattern) {
  if (text.size() < pattern.size()) return false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '9' ? !isDigit(text[i]) : text[i] != pattern[i]) return false;
  }
  return true;
}

// "[H:MM:SS]" or "[YYYY-MM-DD HH:MM:SS UTC]" at the start of the text.
std::optional<ChatForm> textLogForm(std::string_view text) {
  if (matches(text, "[9999-99-99 99:99:99 UTC]")) return ChatForm::utcTextLog;
  const std::size_t hours = digitsAt(text, 1);
  if (hours > 0 && matches(text.substr(1 + hours), ":99:99]")) return ChatForm::relativeTextLog;
  return std::nullopt;
}

// "Name: message": a name without spaces or colons, then ": ".
bool isUntimedLine(std::string_view text) {
  const std::string_view line = text.substr(0, text.find('\n'));
  const auto colon = line.find(": ");
  if (colon == 0 || colon == std::string_view::npos) return false;
  return std::none_of(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(colon),
                      [](char c) { return isSpace(c) || c == ':'; });
}

}  // namespace

ChatForm detectChatForm(std::string_view head) {
  const std::string_view text = skipSpace(head.substr(0, kFormHeadBytes));
  if (text.starts_with('[')) {
    if (const auto form = textLogForm(text)) return *form;
    return arrayForm(text);
  }
  if (text.starts_with('{')) return objectForm(text);
  if (isUntimedLine(text)) return ChatForm::untimedTextLog;
  return ChatForm::twitchDownloaderJson;
}

}  // namespace velorin::chatfile
