/*
 * Takes one received chat line apart by walking a string_view from left to right. parseIrcLine
 * cuts off tags, prefix, command and parameters in that order, mostly through takeUntil, which
 * shortens the view it is given. Tag values are unescaped as they are stored, and parseEmotesTag
 * splits such a value with the same helper. Parsed lines and spans own copies of their text, so
 * they outlive the input.
 */
#include "apiclient/chat/irc_line.h"

#include <algorithm>
#include <charconv>

namespace velorin::apiclient::chat {

namespace {

// The text up to the first `separator` (all of it when there is none); `text` keeps what
// follows the separator.
std::string_view takeUntil(std::string_view& text, char separator) {
  const auto at = text.find(separator);
  const auto piece = text.substr(0, at);
  // A separator at the very end and no separator at all both leave `text` empty, which ends the
  // callers' loops.
  text = at == std::string_view::npos ? std::string_view() : text.substr(at + 1);
  return piece;
}

void skipBlanks(std::string_view& text) {
  const auto start = text.find_first_not_of(' ');
  text = start == std::string_view::npos ? std::string_view() : text.substr(start);
}

std::optional<std::size_t> readIndex(std::string_view digits) {
  std::size_t value = 0;
  const auto end = digits.data() + digits.size();
  const auto [at, error] = std::from_chars(digits.data(), end, value);
  // The whole text must be digits: "12x" stops before `end`, a minus sign is refused for an
  // unsigned type, and a number too large sets `error`.
  if (digits.empty() || error != std::errc() || at != end) return std::nullopt;
  return value;
}

}  // namespace

MessageTags::MessageTags(std::string_view text) {
  _entries.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), ';')) + 1);
  while (!text.empty()) {
    auto tag = takeUntil(text, ';');
    if (tag.empty()) continue;
    // Only the first "=" splits, so "k=a=b" gives the key "k" and the value "a=b".
    const auto key = takeUntil(tag, '=');
    _entries.emplace_back(std::string(key), unescapeTagValue(tag));
  }
}

std::optional<std::string_view> MessageTags::get(std::string_view key) const {
  const auto found = std::find_if(_entries.begin(), _entries.end(),
                                  [&](const auto& entry) { return entry.first == key; });
  if (found == _entries.end()) return std::nullopt;
  return found->second;
}

std::string unescapeTagValue(std::string_view value) {
  std::string text;
  text.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\') {
      text += value[i];
      continue;
    }
    // Stepping over the escaped character keeps an escaped backslash from starting another escape:
    // `\\s` becomes `\s`, not a backslash and a blank.
    if (++i == value.size()) break;
    switch (value[i]) {
      case 's':
        text += ' ';
        break;
      case ':':
        text += ';';
        break;
      case 'r':
        text += '\r';
        break;
      case 'n':
        text += '\n';
        break;
      default:
        text += value[i];
    }
  }
  return text;
}

std::optional<IrcLine> parseIrcLine(std::string_view line) {
  IrcLine parsed;
  if (line.starts_with('@')) {
    line.remove_prefix(1);
    parsed.tags = MessageTags(takeUntil(line, ' '));
    skipBlanks(line);
  }
  if (line.starts_with(':')) {
    line.remove_prefix(1);
    auto prefix = takeUntil(line, ' ');
    parsed.nick = std::string(takeUntil(prefix, '!'));
    skipBlanks(line);
  }
  parsed.command = std::string(takeUntil(line, ' '));
  if (parsed.command.empty()) return std::nullopt;
  for (skipBlanks(line); !line.empty(); skipBlanks(line)) {
    // A colon counts only at the start of a parameter. What follows is taken whole, blanks
    // included, and even an empty rest sets `trailing`.
    if (line.starts_with(':')) {
      parsed.trailing = std::string(line.substr(1));
      break;
    }
    parsed.params.emplace_back(takeUntil(line, ' '));
  }
  return parsed;
}

std::vector<EmoteSpan> parseEmotesTag(std::string_view value) {
  std::vector<EmoteSpan> spans;
  while (!value.empty()) {
    auto emote = takeUntil(value, '/');
    const auto id = takeUntil(emote, ':');
    if (id.empty()) continue;
    while (!emote.empty()) {
      auto span = takeUntil(emote, ',');
      const auto first = readIndex(takeUntil(span, '-'));
      const auto last = readIndex(span);
      if (first && last && *first <= *last) spans.push_back({std::string(id), *first, *last});
    }
  }
  std::sort(spans.begin(), spans.end(),
            [](const EmoteSpan& a, const EmoteSpan& b) { return a.first < b.first; });
  std::vector<EmoteSpan> apart;
  for (auto& span : spans) {
    // In sorted order, comparing with the last span kept is enough: after 0-4, a span 4-6 shares
    // position 4 and is dropped, while 5-6 stays.
    if (!apart.empty() && span.first <= apart.back().last) continue;
    apart.push_back(std::move(span));
  }
  return apart;
}

}  // namespace velorin::apiclient::chat
