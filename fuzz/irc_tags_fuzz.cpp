// A received chat line taken apart: tags, prefix, command and parameters, then the chat
// message with its emote positions. Properties: the parser never fails on any bytes; every
// tag value read back escaped and unescaped again is itself; emote spans are in order, each
// with its first position not after its last, none overlapping the one before; a message's
// text is valid UTF-8.
#include "apiclient/chat/irc_line.h"
#include "apiclient/chat/live_chat.h"
#include "common/unicode.h"
#include "fuzz/fuzz_support.h"

using namespace velorin;

namespace {

std::string escaped(std::string_view value) {
  std::string text;
  for (const char c : value) {
    switch (c) {
      case ' ':
        text += "\\s";
        break;
      case ';':
        text += "\\:";
        break;
      case '\\':
        text += "\\\\";
        break;
      case '\r':
        text += "\\r";
        break;
      case '\n':
        text += "\\n";
        break;
      default:
        text += c;
    }
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = fuzz::textOf(data, size);
  const auto line = apiclient::chat::parseIrcLine(bytes);
  if (!line) return 0;
  fuzz::require(!line->command.empty(), "a parsed line has a command");
  for (const auto& [key, value] : line->tags.entries())
    fuzz::require(apiclient::chat::unescapeTagValue(escaped(value)) == value,
                  "a tag value survives escaping");
  const auto spans = apiclient::chat::parseEmotesTag(line->tags.value("emotes"));
  for (std::size_t i = 0; i < spans.size(); ++i) {
    fuzz::require(spans[i].first <= spans[i].last, "a span starts before it ends");
    fuzz::require(i == 0 || spans[i - 1].last < spans[i].first, "spans in order, apart");
  }
  if (const auto message = apiclient::chat::liveMessageOf(*line))
    fuzz::require(common::isValidUtf8(message->text), "message text is valid UTF-8");
  return 0;
}
