#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "chatfile/comment_json.h"
#include "chatfile/form_reader.h"
#include "chatfile/line_splitter.h"

namespace velorin::chatfile {

// Reads a plain-text chat log, one message a line: "[H:MM:SS] Name: message" (times from
// the video's start; hours of any number of digits) or "[YYYY-MM-DD HH:MM:SS UTC] Name:
// message". Blank lines are skipped; a line of another shape fails with its number.
//
// Times from the video's start are placed after the start that the caller knows (see
// VideoClock). UTC times are counted from that start too; without one, from the first
// message's time (noted on the console, as the offsets then differ from the video's).
class TextLogReader final : public FormReader {
 public:
  enum class Times { relative, utc };

  TextLogReader(ScanSink& sink, Times times, std::string name, const KnownVideo& video);

  void feed(std::string_view text) override;
  void finish() override;

 private:
  void readLine(std::string_view line, std::uint64_t number);
  // The message's time and offset from the line's time stamp, and the rest of the line.
  std::optional<std::pair<FileTime, double>> readTime(std::string_view& line);
  std::optional<std::pair<FileTime, double>> readUtcTime(std::string_view& line);

  ScanSink& _sink;
  const Times _times;
  const std::string _name;
  VideoClock _clock;
  std::optional<FileTime> _origin;  // what UTC times are counted from
  bool _started = false;            // a message has been read
  LineSplitter _lines;
};

}  // namespace velorin::chatfile
