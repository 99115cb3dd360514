#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velorin::apiclient::chat {

// The IRCv3 message tags of one line, in the order sent, values unescaped.
class MessageTags {
 public:
  MessageTags() = default;
  // Reads the tags text: the part between the leading "@" and the first blank of a line.
  explicit MessageTags(std::string_view text);

  // The value of the first tag named `key`; nothing when the line has no such tag. A tag
  // without "=" has the empty value.
  std::optional<std::string_view> get(std::string_view key) const;
  // The value of `key`, or the empty text when the line has no such tag.
  std::string_view value(std::string_view key) const { return get(key).value_or(""); }

  const std::vector<std::pair<std::string, std::string>>& entries() const { return _entries; }

 private:
  std::vector<std::pair<std::string, std::string>> _entries;
};

// A tag value with its escapes resolved: "\s" a blank, "\:" a semicolon, "\\" a backslash,
// "\r" CR and "\n" LF; any other escaped character stands for itself and a lone "\" at the
// end is dropped.
std::string unescapeTagValue(std::string_view value);

// One received line taken apart: `@tags :prefix COMMAND params :trailing`.
struct IrcLine {
  MessageTags tags;
  std::string nick;  // the prefix up to its "!" (the whole prefix without one); may be empty
  std::string command;
  std::vector<std::string> params;      // the middle parameters
  std::optional<std::string> trailing;  // the last parameter, after " :"
};

// The parts of a line already cleaned of its line ends; nothing when it has no command.
std::optional<IrcLine> parseIrcLine(std::string_view line);

// One Twitch emote in a chat text: its id and the code points it covers, `last` included.
struct EmoteSpan {
  std::string id;
  std::size_t first = 0;
  std::size_t last = 0;
};

// The emotes tag (`id:first-last,first-last/id:...`) as spans sorted by position. Malformed
// entries, spans with first after last and spans that overlap one taken before are
// skipped.
std::vector<EmoteSpan> parseEmotesTag(std::string_view value);

}  // namespace velorin::apiclient::chat
