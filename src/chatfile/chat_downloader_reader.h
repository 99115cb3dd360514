#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "chatfile/comment_json.h"
#include "chatfile/form_reader.h"
#include "chatfile/json_scanner.h"

namespace velorin::chatfile {

// Reads chat-downloader's JSON: an array of message objects, each with its "message" text,
// "time_in_seconds" (from the video's start), "timestamp" (microseconds since the epoch),
// "message_id", "action_type" and "author" {display_name, name, id}. Only text messages
// ("text_message") are chat; the others (subscriptions and the like) are skipped.
//
// The video's start is the first message's timestamp less its time_in_seconds, to the
// second; else the start that the caller knows (see VideoClock). Each message is placed at
// the start plus its time_in_seconds.
class ChatDownloaderReader final : public FormReader, private ScanSink {
 public:
  ChatDownloaderReader(ScanSink& sink, const KnownVideo& video);

  void feed(std::string_view text) override { _scanner.feed(text); }
  void finish() override { _scanner.finish(); }

 private:
  // The scanner's elements, each a message object.
  void beginComment(TextPosition at) override;
  void commentText(std::string_view piece) override { _message.append(piece); }
  void endComment() override;
  void member(std::string_view, std::string&&, TextPosition) override {}

  ScanSink& _sink;
  std::optional<common::LocalTime> _knownStart;
  std::optional<VideoClock> _clock;  // once the first message has placed the video
  JsonScanner _scanner;
  std::string _message;
  TextPosition _at;
  std::uint64_t _number = 0;
};

}  // namespace velorin::chatfile
