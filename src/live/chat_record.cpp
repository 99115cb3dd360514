#include "live/chat_record.h"

#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>

namespace velorin::live {

namespace {

// Writes into room known to be large enough: every piece is copied without a check.
class Writer {
 public:
  explicit Writer(char* at) : _at(at) {}

  char* at() const { return _at; }

  void put(char c) { *_at++ = c; }
  void put(std::string_view text) {
    std::memcpy(_at, text.data(), text.size());
    _at += text.size();
  }

  // An unsigned number, at least `width` digits with leading zeros.
  void number(std::uint64_t value, int width = 1) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    for (auto length = end - digits; length < width; ++length)
      put('0');
    put(std::string_view(digits, static_cast<std::size_t>(end - digits)));
  }

  // `text` as a JSON string: quotes, backslashes and control characters escaped, the rest
  // (valid UTF-8) as it is. At most six bytes a byte of text, and the quotes.
  void string(std::string_view text) {
    put('"');
    std::size_t copied = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const auto c = static_cast<unsigned char>(text[i]);
      if (c >= 0x20 && c != '"' && c != '\\') continue;
      put(text.substr(copied, i - copied));
      copied = i + 1;
      escape(c);
    }
    put(text.substr(copied));
    put('"');
  }

  // `"key":` and the string value; `key` comes with its quotes and colon.
  void field(std::string_view key, std::string_view value) {
    put(key);
    string(value);
  }

  // A number of milliseconds as seconds, exactly: "62.25", "-1.5", "7".
  void seconds(std::int64_t ms) {
    if (ms < 0) put('-');
    const auto magnitude =
        ms < 0 ? -static_cast<std::uint64_t>(ms) : static_cast<std::uint64_t>(ms);
    number(magnitude / 1000);
    auto fraction = magnitude % 1000;
    if (fraction == 0) return;
    int digits = 3;
    while (fraction % 10 == 0) {
      fraction /= 10;
      --digits;
    }
    put('.');
    number(fraction, digits);
  }

 private:
  void escape(unsigned char c) {
    switch (c) {
      case '"':
        return put(R"(\")");
      case '\\':
        return put(R"(\\)");
      case '\n':
        return put(R"(\n)");
      case '\r':
        return put(R"(\r)");
      case '\t':
        return put(R"(\t)");
      default:
        constexpr std::string_view HEX = "0123456789abcdef";
        put(R"(\u00)");
        put(HEX[c >> 4]);
        put(HEX[c & 0xF]);
    }
  }

  char* _at;
};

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

// The room a message's line takes at most: every text escaped at six bytes a byte (the
// body twice: once whole, once cut into fragments), the fixed parts and numbers of the
// line and of each emote with room to spare.
std::size_t mostBytes(const apiclient::chat::LiveMessage& live, std::string_view createdAt) {
  constexpr std::size_t LINE = 512;
  constexpr std::size_t EMOTE = 256;
  std::size_t texts = live.id.size() + createdAt.size() + live.room_id.size() +
                      live.display_name.size() + 2 * live.login.size() + live.user_id.size() +
                      2 * live.text.size();
  for (const auto& emote : live.emotes)
    texts += 2 * emote.id.size();
  return LINE + 6 * texts + EMOTE * live.emotes.size();
}

void writePlainFragment(Writer& out, std::string_view text) {
  out.put('{');
  out.field(R"("text":)", text);
  out.put('}');
}

// The message's fragments and emoticons. Emote positions count code points; a position
// beyond the text ends the emotes (the tag does not belong to this text).
void writeFragments(Writer& out, const apiclient::chat::LiveMessage& live) {
  out.put(R"(,"fragments":[)");
  const std::string_view text = live.text;
  CodePointCursor cursor(text);
  std::size_t atByte = 0;  // the bytes before it are in fragments already
  std::size_t taken = 0;   // emotes taken
  const auto separate = [&] {
    if (taken > 0 || atByte > 0) out.put(',');
  };
  for (const auto& emote : live.emotes) {
    const auto begin = cursor.moveTo(emote.first);
    const auto end = begin ? cursor.moveTo(emote.last + 1) : std::nullopt;
    if (!end) break;
    if (*begin > atByte) {
      separate();
      writePlainFragment(out, text.substr(atByte, *begin - atByte));
      atByte = *begin;
    }
    separate();
    out.put('{');
    out.field(R"("text":)", text.substr(*begin, *end - *begin));
    out.field(R"(,"emoticon":{"emoticon_id":)", emote.id);
    out.put(R"(,"emoticon_set_id":""}})");
    atByte = *end;
    ++taken;
  }
  if (atByte < text.size() || taken == 0) {
    separate();
    writePlainFragment(out, text.substr(atByte));
  }
  out.put(']');
  if (taken == 0) return;
  out.put(R"(,"emoticons":[)");
  for (std::size_t i = 0; i < taken; ++i) {
    const auto& emote = live.emotes[i];
    out.put(i == 0 ? "{" : ",{");
    out.field(R"("_id":)", emote.id);
    out.put(R"(,"begin":)");
    out.number(emote.first);
    out.put(R"(,"end":)");
    out.number(emote.last);
    out.put('}');
  }
  out.put(']');
}

void writeCommentLine(Writer& out, const apiclient::chat::LiveMessage& live, std::int64_t startedMs,
                      std::int64_t sentMs, std::string_view createdAt) {
  out.field(R"({"_id":)", live.id);
  out.field(R"(,"created_at":)", createdAt);
  out.field(R"(,"channel_id":)", live.room_id);
  out.put(R"(,"content_type":"video","content_offset_seconds":)");
  out.seconds(sentMs - startedMs);
  out.field(R"(,"commenter":{"display_name":)",
            live.display_name.empty() ? live.login : live.display_name);
  out.field(R"(,"name":)", live.login);
  out.field(R"(,"_id":)", live.user_id);
  out.field(R"(},"message":{"body":)", live.text);
  out.put(live.action ? R"(,"is_action":true)" : R"(,"is_action":false)");
  writeFragments(out, live);
  out.put("}}");
}

// The date and time of the second that `epochMs` falls in, "2022-01-21T17:30:03".
void writeSecondText(Writer& out, std::int64_t epochMs) {
  constexpr std::int64_t DAY_MS = 24 * 3600 * 1000;
  const auto days = (epochMs >= 0 ? epochMs : epochMs - DAY_MS + 1) / DAY_MS;
  const auto ms = epochMs - days * DAY_MS;
  const std::chrono::year_month_day date{std::chrono::sys_days(std::chrono::days(days))};
  const auto year = static_cast<int>(date.year());
  if (year < 0) out.put('-');
  out.number(static_cast<std::uint64_t>(year < 0 ? -year : year), 4);
  const auto field = [&out](char before, std::uint64_t value, int width) {
    out.put(before);
    out.number(value, width);
  };
  field('-', static_cast<unsigned>(date.month()), 2);
  field('-', static_cast<unsigned>(date.day()), 2);
  field('T', static_cast<std::uint64_t>(ms / 3600000), 2);
  field(':', static_cast<std::uint64_t>(ms / 60000 % 60), 2);
  field(':', static_cast<std::uint64_t>(ms / 1000 % 60), 2);
}

// The milliseconds within its second of `epochMs`, 0 to 999.
std::uint64_t millisecondOf(std::int64_t epochMs) {
  return static_cast<std::uint64_t>((epochMs % 1000 + 1000) % 1000);
}

// The second that `epochMs` falls in, counted from the epoch.
std::int64_t secondOf(std::int64_t epochMs) {
  return (epochMs - static_cast<std::int64_t>(millisecondOf(epochMs))) / 1000;
}

// Room for a time text: a year of up to 11 characters with its sign, and the rest.
constexpr std::size_t TIME_TEXT_ROOM = 48;

}  // namespace

std::string timeText(std::int64_t epochMs) {
  TimeTexts texts;
  return std::string(texts.text(epochMs));
}

std::string commentLine(const apiclient::chat::LiveMessage& live, std::int64_t startedMs,
                        std::int64_t receivedMs) {
  const auto sentMs = live.sent_ms.value_or(receivedMs);
  CommentLines lines;
  return std::string(lines.line(live, startedMs, sentMs, timeText(sentMs)));
}

std::string_view CommentLines::line(const apiclient::chat::LiveMessage& live,
                                    std::int64_t startedMs, std::int64_t sentMs,
                                    std::string_view createdAt) {
  const auto most = mostBytes(live, createdAt);
  if (_roomSize < most) {
    _room = std::make_unique_for_overwrite<char[]>(most);
    _roomSize = most;
  }
  Writer out(_room.get());
  writeCommentLine(out, live, startedMs, sentMs, createdAt);
  return {_room.get(), static_cast<std::size_t>(out.at() - _room.get())};
}

std::string_view TimeTexts::text(std::int64_t epochMs) {
  const auto second = secondOf(epochMs);
  if (_second != second) {
    char room[TIME_TEXT_ROOM];
    Writer text(room);
    writeSecondText(text, epochMs);
    _text.assign(room, text.at());
    _text += ".000Z";
    _second = second;
  }
  // The milliseconds go in place of the last second's.
  const auto ms = millisecondOf(epochMs);
  auto* digits = _text.data() + _text.size() - 4;
  digits[0] = static_cast<char>('0' + ms / 100);
  digits[1] = static_cast<char>('0' + ms / 10 % 10);
  digits[2] = static_cast<char>('0' + ms % 10);
  return _text;
}

}  // namespace velorin::live
