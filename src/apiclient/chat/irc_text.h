#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velorin::apiclient::chat {

// The text rules of the chat protocol, kept apart from the connection so they can be
// checked line by line.

// The channel name without any leading "#".
std::string withoutLeadingHashes(std::string_view channel);

// The text with the CR and LF characters at both of its ends removed.
std::string withoutLineEnds(std::string_view text);

// A received line as text: valid UTF-8 (each malformed byte replaced by U+FFFD) without the
// CR and LF characters at its ends. A view of `raw` itself when it is valid, as nearly every
// line is, else of `repaired`, which then holds the repaired copy.
std::string_view receivedText(std::string_view raw, std::string& repaired);

// `message` as one line on the wire: LFs at its start dropped, every CR or LF left inside it
// turned into a blank, and one LF appended.
std::string toWireLine(std::string_view message);

// The answer to a received line that contains "PING": "PONG " and the line's second
// blank-separated word, or a bare "PONG" when it has none, so the keep-alive is still
// answered.
std::string pongFor(std::string_view text);

// The sender and chat text of a line that contains "PRIVMSG".
struct ChatLine {
  std::string sender;
  std::string text;
};

// The sender is taken from the prefix (before the first "!", without the leading ":"); the
// text is everything after the first ":" that follows "PRIVMSG", so it may hold colons
// itself. Nothing for a line without "PRIVMSG" or without ":" after it.
std::optional<ChatLine> parseChatLine(std::string_view text);

}  // namespace velorin::apiclient::chat
