/*
 * Repairs and trims received text, forces text to be sent onto one line, and picks the needed
 * words out of chat and keep-alive lines. The functions share no state and can be called in any
 * order. receivedText may return a view into its arguments, while the other public functions
 * return copies of their own.
 */
#include "apiclient/chat/irc_text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "common/unicode.h"

namespace velorin::apiclient::chat {

namespace {

// Whether `text` is valid UTF-8. The ASCII bytes at its start, nearly all of a chat line's
// (its tags, names and commands), are passed eight at a time.
bool isValidText(std::string_view text) {
  constexpr std::uint64_t HIGH_BITS = 0x8080808080808080;
  std::size_t ascii = 0;
  // With 20 ASCII bytes, two words pass here and the last four go to the full check. A word with
  // any high bit set is checked again from its first byte, so no multi-byte character is split.
  for (std::uint64_t word = 0; ascii + sizeof word <= text.size(); ascii += sizeof word) {
    std::memcpy(&word, text.data() + ascii, sizeof word);
    if ((word & HIGH_BITS) != 0) break;
  }
  return common::isValidUtf8(text.substr(ascii));
}

std::string_view withoutFirstCharacter(std::string_view text) {
  // Removing more than the view holds is undefined, so an empty text stays empty.
  text.remove_prefix(std::min<std::size_t>(1, text.size()));
  return text;
}

}  // namespace

std::string withoutLeadingHashes(std::string_view channel) {
  const auto start = channel.find_first_not_of('#');
  return start == std::string_view::npos ? std::string() : std::string(channel.substr(start));
}

std::string withoutLineEnds(std::string_view text) {
  const auto start = text.find_first_not_of("\r\n");
  if (start == std::string_view::npos) return {};
  const auto end = text.find_last_not_of("\r\n");
  return std::string(text.substr(start, end - start + 1));
}

std::string_view receivedText(std::string_view raw, std::string& repaired) {
  std::string_view text = raw;
  // `text` views `repaired`, not the temporary, so the result is valid only while the caller keeps
  // both `raw` and `repaired` unchanged.
  if (!isValidText(raw)) text = repaired = common::toValidUtf8(raw);
  const auto start = text.find_first_not_of("\r\n");
  if (start == std::string_view::npos) return {};
  return text.substr(start, text.find_last_not_of("\r\n") - start + 1);
}

std::string toWireLine(std::string_view message) {
  // A line break left inside would start a second command on the wire. "\nhi\nyou" becomes "hi
  // you" and one LF; a message of LFs alone becomes a single LF.
  const auto start = message.find_first_not_of('\n');
  std::string line(start == std::string_view::npos ? std::string_view() : message.substr(start));
  std::replace_if(
      line.begin(), line.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  line += '\n';
  return line;
}

std::string pongFor(std::string_view text) {
  // Runs of blanks count as one separator.
  const auto firstEnd = text.find(' ', text.find_first_not_of(' '));
  // When the first search finds nothing, npos carries through this one too. "PING  :abc" gives
  // "PONG :abc", with the colon kept.
  const auto secondStart = text.find_first_not_of(' ', firstEnd);
  if (firstEnd == std::string_view::npos || secondStart == std::string_view::npos) return "PONG";
  const auto second = text.substr(secondStart, text.find(' ', secondStart) - secondStart);
  return "PONG " + std::string(second);
}

std::optional<ChatLine> parseChatLine(std::string_view text) {
  constexpr std::string_view COMMAND = "PRIVMSG";
  const auto command = text.find(COMMAND);
  if (command == std::string_view::npos) return std::nullopt;
  const auto afterCommand = text.substr(command + COMMAND.size());
  // Searching behind the command skips the colon of the prefix: ":ann!ann@host PRIVMSG #c :a:b"
  // gives the sender "ann" and the text "a:b".
  const auto colon = afterCommand.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const auto prefix = text.substr(0, text.find('!'));
  return ChatLine{std::string(withoutFirstCharacter(prefix)),
                  std::string(afterCommand.substr(colon + 1))};
}

}  // namespace velorin::apiclient::chat
