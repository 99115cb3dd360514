/*
 * Reads a chat log and passes each line that is not blank on as one message with a time and an
 * offset in seconds. feed() and finish() both lead to readLine(), which has readTime() take the
 * stamp off and then cuts the rest into name and body. In a relative log the offset is read and
 * _clock gives the time; in a UTC log the time is read and the offset is counted from _origin.
 * Lines must come in file order, as the first ones settle _origin and make _clock tell the sink.
 */
#include "chatfile/text_log_reader.h"

#include <fmt/format.h>

#include <charconv>
#include <chrono>

#include "chatfile/chat_file_error.h"
#include "common/console.h"
#include "common/time_text.h"
#include "common/unicode.h"

namespace velorin::chatfile {
namespace {

constexpr std::string_view kNameEnd = ": ";

// The whole number at the start of `text` with exactly `digits` digits (any number when 0),
// taken off the text.
std::optional<std::int64_t> takeNumber(std::string_view& text, std::size_t digits = 0) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  const auto length = static_cast<std::size_t>(end - text.data());
  // from_chars accepts a minus sign and reports overflow; negative and overflowing numbers are
  // refused here, with the text left as it was.
  if (error != std::errc() || length == 0 || (digits != 0 && length != digits) || value < 0)
    return std::nullopt;
  text.remove_prefix(length);
  return value;
}

bool take(std::string_view& text, std::string_view expected) {
  if (!text.starts_with(expected)) return false;
  text.remove_prefix(expected.size());
  return true;
}

}  // namespace

TextLogReader::TextLogReader(ScanSink& sink, Times times, std::string name, const KnownVideo& video)
    : _sink(sink), _times(times), _name(std::move(name)), _clock(video.start) {}

void TextLogReader::feed(std::string_view text) {
  _lines.feed(text,
              [this](std::string_view line, std::uint64_t number) { readLine(line, number); });
}

void TextLogReader::finish() {
  readLine(_lines.rest(), _lines.restNumber());
}

void TextLogReader::readLine(std::string_view line, std::uint64_t number) {
  // Also covers the empty rest that finish() passes when the text ended with a line break.
  if (line.find_first_not_of(" \t") == std::string_view::npos) return;
  const TextPosition at{number, 0};
  if (!common::isValidUtf8(line)) throw TextError(at, "the line is not UTF-8 text");
  std::string_view rest = line;
  const auto time = readTime(rest);
  // Searched before the space is taken off, so the index counts that space: in " Ann: hi" it is 4,
  // and the name is the 3 bytes before it. Below 2 the name would be empty.
  const auto nameEnd = rest.find(kNameEnd);
  if (!time || !take(rest, " ") || nameEnd == std::string_view::npos || nameEnd < 2) {
    throw TextError(at, _times == Times::relative
                            ? "not a chat line of the form \"[H:MM:SS] Name: message\""
                            : "not a chat line of the form \"[YYYY-MM-DD HH:MM:SS UTC] Name: "
                              "message\"");
  }
  if (!_started) {
    _started = true;
    _clock.tell(_sink);
  }
  // The name ends at the first ": " (names hold no colon); the message is the rest.
  PlainMessage message;
  message.time = time->first;
  message.offset = time->second;
  message.displayName = rest.substr(0, nameEnd - 1);
  message.body = rest.substr(nameEnd - 1 + kNameEnd.size());
  passMessage(_sink, message, at);
}

std::optional<std::pair<FileTime, double>> TextLogReader::readTime(std::string_view& line) {
  if (_times == Times::utc) return readUtcTime(line);
  std::string_view text = line;
  if (!take(text, "[")) return std::nullopt;
  const auto hours = takeNumber(text);
  if (!hours || !take(text, ":")) return std::nullopt;
  const auto minutes = takeNumber(text, 2);
  if (!minutes || *minutes > 59 || !take(text, ":")) return std::nullopt;
  const auto seconds = takeNumber(text, 2);
  if (!seconds || *seconds > 59 || !take(text, "]")) return std::nullopt;
  line = text;
  // The stamp [1:02:03] gives (1 * 60 + 2) * 60 + 3 = 3723 seconds; hours may go past 23.
  const double offset = static_cast<double>((*hours * 60 + *minutes) * 60 + *seconds);
  return std::pair(_clock.at(offset), offset);
}

std::optional<std::pair<FileTime, double>> TextLogReader::readUtcTime(std::string_view& line) {
  constexpr std::string_view kStamp = "[YYYY-MM-DD HH:MM:SS UTC]";
  if (line.size() < kStamp.size() || !line.starts_with('[') || line.substr(20, 5) != " UTC]" ||
      line[11] != ' ')
    return std::nullopt;
  // "YYYY-MM-DDTHH:MM:SS", the form that time texts are read in.
  std::string cut(line.substr(1, 19));
  cut[10] = 'T';
  const auto time = common::parseCutTimeText(cut);
  if (!time) return std::nullopt;
  line.remove_prefix(kStamp.size());
  const FileTime at = fileTimeOf(*time);
  // Set once, so that all offsets share one zero point. With a start of 20:00:00, a message at
  // 20:01:30 is at 90; without a known start, the first message is at 0.
  if (!_origin) {
    _origin = _clock.known() ? _clock.start() : at;
    if (!_clock.known())
      common::printLine(
          "{}: the file does not give the video's start; its times count from its first message",
          _name);
  }
  return std::pair(at, std::chrono::duration<double>(at - *_origin).count());
}

}  // namespace velorin::chatfile
