/*
 * Turns chat messages that are not replay comments into the JSON text of one, so that a ScanSink
 * receives them in the shape of a replay comment. VideoClock first makes a time out of an offset,
 * timeText writes it, and passMessage assembles the object and hands it over between beginComment
 * and endComment.
 */
#include "chatfile/comment_json.h"

#include <fmt/chrono.h>
#include <fmt/format.h>
#include <boost/json/serialize.hpp>

#include <cmath>

namespace velorin::chatfile {
namespace {

using std::chrono::microseconds;

std::string jsonText(std::string_view text) {
  return boost::json::serialize(boost::json::string_view(text.data(), text.size()));
}

}  // namespace

std::string timeText(FileTime time) {
  // Flooring keeps the fraction from going negative before 1970: -0.25 s becomes second -1 and
  // 750000 microseconds.
  const auto seconds = std::chrono::floor<std::chrono::seconds>(time);
  const auto fraction = (time - seconds).count();
  if (fraction == 0) return fmt::format("{:%Y-%m-%dT%H:%M:%S}Z", seconds);
  // Padding to six digits keeps leading zeros: 45 gives "000045", and 532000 is trimmed to "532".
  // The trimming stops because a nonzero fraction has a nonzero digit.
  std::string digits = fmt::format("{:06}", fraction);
  while (digits.back() == '0')
    digits.pop_back();
  return fmt::format("{:%Y-%m-%dT%H:%M:%S}.{}Z", seconds, digits);
}

FileTime fileTimeOf(common::LocalTime time) {
  return FileTime(std::chrono::duration_cast<microseconds>(time.time_since_epoch()));
}

VideoClock::VideoClock(std::optional<common::LocalTime> start)
    : _start(start ? fileTimeOf(*start) : FileTime()), _known(start.has_value()) {}

FileTime VideoClock::at(double offset) const {
  // Rounds, since a product just below a whole microsecond would lose one if truncated.
  return _start + microseconds(std::llround(offset * 1e6));
}

void VideoClock::tell(ScanSink& sink) const {
  if (!_known) return;
  sink.member("video", fmt::format(R"({{"created_at":{}}})", jsonText(timeText(_start))),
              TextPosition{1, 0});
}

void passMessage(ScanSink& sink, const PlainMessage& message, TextPosition at) {
  std::string json = "{";
  if (!message.id.empty()) json += fmt::format(R"("_id":{},)", jsonText(message.id));
  json += fmt::format(R"("created_at":{},"content_offset_seconds":{},)",
                      jsonText(timeText(message.time)), message.offset);
  json += fmt::format(R"("commenter":{{"display_name":{})", jsonText(message.displayName));
  if (!message.login.empty()) json += fmt::format(R"(,"name":{})", jsonText(message.login));
  if (!message.userId.empty()) json += fmt::format(R"(,"_id":{})", jsonText(message.userId));
  // Doubled braces print one: the first pair closes the commenter, the last two close message and
  // comment.
  json += fmt::format(R"(}},"message":{{"body":{}}}}})", jsonText(message.body));
  sink.beginComment(at);
  sink.commentText(json);
  sink.endComment();
}

}  // namespace velorin::chatfile
