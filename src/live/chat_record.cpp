#include "live/chat_record.h"

#include <fmt/format.h>

#include <charconv>
#include <chrono>
#include <cstdint>
#include <iterator>
#include <optional>

namespace velorin::live {

namespace {

// Appends `text` as a JSON string: quotes, backslashes and control characters escaped, the
// rest (valid UTF-8) as it is.
void appendJsonString(std::string& out, std::string_view text) {
  out += '"';
  std::size_t copied = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text.substr(copied, i - copied));
    copied = i + 1;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        fmt::format_to(std::back_inserter(out), "\\u{:04x}", c);
    }
  }
  out.append(text.substr(copied));
  out += '"';
}

// Appends an unsigned number, at least `width` digits with leading zeros.
void appendNumber(std::string& out, std::uint64_t value, int width = 1) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  for (auto length = end - digits; length < width; ++length)
    out += '0';
  out.append(digits, end);
}

// Appends `"key":` and the string value.
void appendField(std::string& out, std::string_view key, std::string_view value) {
  out += '"';
  out += key;
  out += "\":";
  appendJsonString(out, value);
}

// Appends a number of milliseconds as seconds, exactly: "62.25", "-1.5", "7".
void appendSeconds(std::string& out, std::int64_t ms) {
  if (ms < 0) out += '-';
  const auto magnitude = ms < 0 ? -static_cast<std::uint64_t>(ms) : static_cast<std::uint64_t>(ms);
  appendNumber(out, magnitude / 1000);
  auto fraction = magnitude % 1000;
  if (fraction == 0) return;
  int digits = 3;
  while (fraction % 10 == 0) {
    fraction /= 10;
    --digits;
  }
  out += '.';
  appendNumber(out, fraction, digits);
}

// Walks a UTF-8 text forward, code point by code point.
class CodePointCursor {
 public:
  explicit CodePointCursor(std::string_view text) : _text(text) {}

  // Moves to the start of code point `index` (the text's end stands for the one after the
  // last) and answers its byte position, or nothing when the text has fewer code points.
  std::optional<std::size_t> moveTo(std::size_t index) {
    while (_index < index && _byte < _text.size()) {
      ++_byte;
      while (_byte < _text.size() && (static_cast<unsigned char>(_text[_byte]) & 0xC0) == 0x80)
        ++_byte;
      ++_index;
    }
    if (_index != index) return std::nullopt;
    return _byte;
  }

 private:
  std::string_view _text;
  std::size_t _byte = 0;   // where code point `_index` starts
  std::size_t _index = 0;  // code points passed
};

void appendPlainFragment(std::string& out, std::string_view text) {
  out += '{';
  appendField(out, "text", text);
  out += '}';
}

// The message's fragments and emoticons. Emote positions count code points; a position
// beyond the text ends the emotes (the tag does not belong to this text).
void appendFragments(std::string& out, const apiclient::chat::LiveMessage& live) {
  out += ",\"fragments\":[";
  const std::string_view text = live.text;
  CodePointCursor cursor(text);
  std::size_t atByte = 0;  // the bytes before it are in fragments already
  std::size_t taken = 0;   // emotes taken
  const auto separate = [&] {
    if (taken > 0 || atByte > 0) out += ',';
  };
  for (const auto& emote : live.emotes) {
    const auto begin = cursor.moveTo(emote.first);
    const auto end = begin ? cursor.moveTo(emote.last + 1) : std::nullopt;
    if (!end) break;
    if (*begin > atByte) {
      separate();
      appendPlainFragment(out, text.substr(atByte, *begin - atByte));
      atByte = *begin;
    }
    separate();
    out += '{';
    appendField(out, "text", text.substr(*begin, *end - *begin));
    out += ",\"emoticon\":{";
    appendField(out, "emoticon_id", emote.id);
    out += ",\"emoticon_set_id\":\"\"}}";
    atByte = *end;
    ++taken;
  }
  if (atByte < text.size() || taken == 0) {
    separate();
    appendPlainFragment(out, text.substr(atByte));
  }
  out += ']';
  if (taken == 0) return;
  out += ",\"emoticons\":[";
  for (std::size_t i = 0; i < taken; ++i) {
    const auto& emote = live.emotes[i];
    out += i == 0 ? "{" : ",{";
    appendField(out, "_id", emote.id);
    out += ",\"begin\":";
    appendNumber(out, emote.first);
    out += ",\"end\":";
    appendNumber(out, emote.last);
    out += '}';
  }
  out += ']';
}

}  // namespace

std::string timeText(std::int64_t epochMs) {
  std::string text;
  appendTimeText(text, epochMs);
  return text;
}

void appendTimeText(std::string& out, std::int64_t epochMs) {
  constexpr std::int64_t DAY_MS = 24 * 3600 * 1000;
  const auto days = (epochMs >= 0 ? epochMs : epochMs - DAY_MS + 1) / DAY_MS;
  const auto ms = epochMs - days * DAY_MS;
  const std::chrono::year_month_day date{std::chrono::sys_days(std::chrono::days(days))};
  const auto year = static_cast<int>(date.year());
  if (year < 0) out += '-';
  appendNumber(out, static_cast<std::uint64_t>(year < 0 ? -year : year), 4);
  const auto field = [&out](char before, std::uint64_t value, int width) {
    out += before;
    appendNumber(out, value, width);
  };
  field('-', static_cast<unsigned>(date.month()), 2);
  field('-', static_cast<unsigned>(date.day()), 2);
  field('T', static_cast<std::uint64_t>(ms / 3600000), 2);
  field(':', static_cast<std::uint64_t>(ms / 60000 % 60), 2);
  field(':', static_cast<std::uint64_t>(ms / 1000 % 60), 2);
  field('.', static_cast<std::uint64_t>(ms % 1000), 3);
  out += 'Z';
}

void appendCommentLine(std::string& out, const apiclient::chat::LiveMessage& live,
                       std::int64_t startedMs, std::int64_t sentMs, std::string_view createdAt) {
  out += '{';
  appendField(out, "_id", live.id);
  out += ',';
  appendField(out, "created_at", createdAt);
  out += ',';
  appendField(out, "channel_id", live.room_id);
  out += ",\"content_type\":\"video\",\"content_offset_seconds\":";
  appendSeconds(out, sentMs - startedMs);
  out += ",\"commenter\":{";
  appendField(out, "display_name", live.display_name.empty() ? live.login : live.display_name);
  out += ',';
  appendField(out, "name", live.login);
  out += ',';
  appendField(out, "_id", live.user_id);
  out += "},\"message\":{";
  appendField(out, "body", live.text);
  out += live.action ? ",\"is_action\":true" : ",\"is_action\":false";
  appendFragments(out, live);
  out += "}}";
}

std::string commentLine(const apiclient::chat::LiveMessage& live, std::int64_t startedMs,
                        std::int64_t receivedMs) {
  const auto sentMs = live.sent_ms.value_or(receivedMs);
  std::string line;
  appendCommentLine(line, live, startedMs, sentMs, timeText(sentMs));
  return line;
}

}  // namespace velorin::live
