#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "chatfile/json_scanner.h"
#include "common/highlight_range.h"

namespace velorin::chatfile {

// A time in UTC to the microsecond.
using FileTime = std::chrono::sys_time<std::chrono::microseconds>;

// A chat message of a file that is not made of chat replay comments, as read from it.
struct PlainMessage {
  std::string_view id;  // may be empty
  FileTime time;        // when it was posted
  double offset = 0;    // seconds into the video
  std::string_view displayName;
  std::string_view login;   // may be empty
  std::string_view userId;  // may be empty
  std::string_view body;
};

// The time as a Twitch time text: "2026-03-14T18:02:11.532Z" (the fraction only when there
// is one).
std::string timeText(FileTime time);

FileTime fileTimeOf(common::LocalTime time);

// Where the messages of a file that counts their time from the video's start are placed:
// after the start that the caller knows, else after the Unix epoch, which keeps their
// differences (all the detector reads) and marks the video's start as unknown.
class VideoClock {
 public:
  explicit VideoClock(std::optional<common::LocalTime> start);

  // The time of a message `offset` seconds into the video.
  FileTime at(double offset) const;
  FileTime start() const { return _start; }
  bool known() const { return _known; }

  // Tells the sink the video's start where it is known, as the "video" object's created_at.
  void tell(ScanSink& sink) const;

 private:
  FileTime _start;
  bool _known = false;
};

// Hands the message to the sink as the JSON text of a chat replay comment, which places it
// at `at` in the file.
void passMessage(ScanSink& sink, const PlainMessage& message, TextPosition at);

}  // namespace velorin::chatfile
