// Bytes from the chat server through the line buffer into chat lines and keep-alive
// answers. Properties: no line handed on is longer than the limit; once cleaned it holds no
// LF and starts and ends with no CR (a CR inside a received line stays, as the protocol
// reads it); whatever is sent back is exactly one line.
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
    fuzz::require(line.find('\n') == std::string::npos, "a cleaned line has no LF");
    fuzz::require(line.empty() || (line.front() != '\r' && line.back() != '\r'),
                  "a cleaned line has no CR at its ends");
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
