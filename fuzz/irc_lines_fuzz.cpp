// Bytes from the chat server through the line buffer into chat lines and keep-alive
// answers. Property: no line handed on is longer than the limit or holds a line break
// once cleaned.
#include "apiclient/chat/irc_text.h"
#include "apiclient/chat/line_buffer.h"
#include "common/unicode.h"
#include "fuzz/fuzz_support.h"

using namespace velorin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t kLimit = 512;
  apiclient::chat::LineBuffer buffer(kLimit);
  const std::string_view bytes = fuzz::textOf(data, size);
  // In pieces, as they may arrive.
  for (std::size_t at = 0; at < bytes.size(); at += 7)
    buffer.append(bytes.substr(at, 7));
  while (const auto raw = buffer.next()) {
    fuzz::require(raw->size() <= kLimit, "a line within the limit");
    const std::string line = apiclient::chat::withoutLineEnds(common::toValidUtf8(*raw));
    fuzz::require(line.find_first_of("\r\n") == std::string::npos, "a cleaned line has no break");
    if (line.find("PING") != std::string::npos) {
      const std::string pong = apiclient::chat::pongFor(line);
      fuzz::require(pong.starts_with("PONG"), "a ping is answered");
    }
    if (const auto chat = apiclient::chat::parseChatLine(line))
      fuzz::require(common::isValidUtf8(chat->text), "chat text is valid UTF-8");
    const std::string wire = apiclient::chat::toWireLine(line);
    fuzz::require(wire.find('\n') == wire.size() - 1, "one wire line");
  }
  return 0;
}
