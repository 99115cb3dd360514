/*
 * Chooses a reader for a chat file by the beginning of its text, then passes everything on to it.
 * Until _reader is set, AnyFormReader gathers the text in _head; start() builds the reader and
 * replays the held text, after which feed() is a plain hand-over. finish() must follow the last
 * piece, since a file shorter than kFormHeadBytes is not read before then.
 */
#include "chatfile/form_reader.h"

#include <algorithm>

#include "chatfile/chat_downloader_reader.h"
#include "chatfile/chat_file_error.h"
#include "chatfile/chat_form.h"
#include "chatfile/json_lines_reader.h"
#include "chatfile/text_log_reader.h"

namespace velorin::chatfile {
namespace {

// TwitchDownloader's JSON and the older dumps: the scanner finds the comment objects and the
// "video" and "streamer" objects as they are.
class TwitchDownloaderReader final : public FormReader {
 public:
  explicit TwitchDownloaderReader(ScanSink& sink) : _scanner(sink) {}

  void feed(std::string_view text) override { _scanner.feed(text); }
  void finish() override { _scanner.finish(); }

 private:
  JsonScanner _scanner;
};

// Names the first line that is not blank: for a head of "\n\nAnn: hi" the first other byte is at
// 2, two line breaks come before it, so the line is 3.
[[noreturn]] void refuseUntimed(std::string_view head) {
  const auto first = head.find_first_not_of(" \t\r\n");
  const auto line =
      1 + std::count(head.begin(), head.begin() + static_cast<std::ptrdiff_t>(first), '\n');
  throw TextError(
      TextPosition{static_cast<std::uint64_t>(line), 0},
      "the chat log gives no message times, so its bursts cannot be placed; save it with "
      "times (\"[H:MM:SS] Name: message\" or \"[YYYY-MM-DD HH:MM:SS UTC] Name: message\")");
}

}  // namespace

AnyFormReader::AnyFormReader(ScanSink& sink, std::string name, KnownVideo video)
    : _sink(sink), _name(std::move(name)), _video(std::move(video)) {}

AnyFormReader::~AnyFormReader() = default;

void AnyFormReader::feed(std::string_view text) {
  if (_reader) return _reader->feed(text);
  _head.append(text);
  if (_head.size() >= kFormHeadBytes) start();
}

void AnyFormReader::finish() {
  if (!_reader) start();
  _reader->finish();
}

void AnyFormReader::start() {
  const ChatForm form = detectChatForm(_head);
  std::string_view text = _head;
  switch (form) {
    case ChatForm::twitchDownloaderJson:
      _reader = std::make_unique<TwitchDownloaderReader>(_sink);
      break;
    case ChatForm::chatDownloaderJson:
      _reader = std::make_unique<ChatDownloaderReader>(_sink, _video);
      break;
    case ChatForm::jsonLines:
      _reader = std::make_unique<JsonLinesReader>(_sink, _name);
      break;
    case ChatForm::relativeTextLog:
    case ChatForm::utcTextLog:
      _reader = std::make_unique<TextLogReader>(
          _sink,
          form == ChatForm::utcTextLog ? TextLogReader::Times::utc : TextLogReader::Times::relative,
          _name, _video);
      break;
    case ChatForm::untimedTextLog:
      // Does not return, so in this case the feed below is not reached without a reader.
      refuseUntimed(_head);
  }
  // The JSON readers skip a byte order mark themselves; the line readers start after it.
  if (form != ChatForm::twitchDownloaderJson && form != ChatForm::chatDownloaderJson &&
      text.starts_with(kUtf8Mark))
    text.remove_prefix(kUtf8Mark.size());
  // The text is a view of _head, so the head may be cleared only after the reader has taken it in.
  _reader->feed(text);
  _head.clear();
  _head.shrink_to_fit();
}

}  // namespace velorin::chatfile
