/*
 * Reads the "video" and "streamer" objects of a chat file into ChatFileFacts. noteFileMember
 * parses the text of one object and passes it by key to noteStreamer or noteVideo, and the latter
 * leaves the length to lengthOf and the channel to noteChannel. A text of the wrong kind is
 * treated as missing, while a bad length or channel id throws TextError with the position given.
 * noteChannel fills only streamer fields that are still empty, so what an earlier "streamer"
 * object told is kept.
 */
#include "chatfile/video_facts.h"

#include <fmt/format.h>
#include <boost/json/parse.hpp>

#include <cmath>
#include <stdexcept>

#include "apiclient/whole_number.h"
#include "common/duration_text.h"

namespace velorin::chatfile {
namespace {

// A missing member and one that is no text both give none, so a title given as a number is dropped
// without an error.
std::optional<std::string> textMember(const boost::json::object& object, std::string_view key) {
  const auto* value = object.if_contains(key);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return std::string(value->get_string());
}

// JSON null counts as missing, so {"length": null, "duration": "1h"} falls through to the duration
// in lengthOf.
const boost::json::value* present(const boost::json::object& object, std::string_view key) {
  const auto* value = object.if_contains(key);
  return value == nullptr || value->is_null() ? nullptr : value;
}

// Seconds, rounded up, of a number that must be one.
std::int64_t secondsOf(const boost::json::value& value, TextPosition at, std::string_view name) {
  // The kind is tested first because to_number throws its own error for a value that is no number.
  if (!value.is_number() || value.to_number<double>() < 0)
    throw TextError(at, fmt::format("{} is not a number of seconds", name));
  // Rounding up keeps the last started second inside the length: 3599.2 becomes 3600.
  return static_cast<std::int64_t>(std::ceil(value.to_number<double>()));
}

// The v5 era named videos "v" and their digits.
std::optional<std::string> videoIdOf(const boost::json::object& video) {
  auto id = idText(present(video, "id"));
  if (!id) id = idText(present(video, "_id"));
  // "v123" becomes "123", while "v" alone and "vod1" stay as they are. The size test comes first
  // as it guards the look at the second character.
  if (id && id->size() > 1 && id->front() == 'v' && (*id)[1] >= '0' && (*id)[1] <= '9')
    id->erase(0, 1);
  return id;
}

std::optional<std::int64_t> lengthOf(const boost::json::object& video, TextPosition at) {
  std::optional<std::int64_t> length;
  // A length in seconds wins over a duration text, which is then not even checked.
  if (const auto* seconds = present(video, "length")) {
    length = secondsOf(*seconds, at, "video.length");
  } else if (const auto* duration = present(video, "duration")) {
    if (!duration->is_string()) throw TextError(at, "video.duration is not a text like 1h2m3s");
    try {
      length = common::parseDurationText(duration->get_string());
    } catch (const std::invalid_argument&) {
      throw TextError(at, fmt::format("video.duration \"{}\" is not a text like 1h2m3s",
                                      std::string_view(duration->get_string())));
    }
  }
  // A download of a part of the video ends at "end", counted from the video's start.
  if (const auto* end = present(video, "end")) {
    // The end can only lengthen the result: with length 3600 an end of 4000 gives 4000 and an end
    // of 1800 leaves 3600. Without a length or duration the end alone is used.
    const auto endSeconds = secondsOf(*end, at, "video.end");
    if (!length || *length < endSeconds) length = endSeconds;
  }
  return length;
}

void noteChannel(const boost::json::object& video, TextPosition at, ChatFileFacts& facts) {
  std::optional<std::string> name = textMember(video, "user_name");
  const boost::json::value* id = present(video, "user_id");
  // The nested channel object only fills in for a user_name or user_id that the video itself
  // lacks.
  if (const auto* channel = present(video, "channel"); channel && channel->is_object()) {
    if (!name) name = textMember(channel->get_object(), "display_name");
    if (!id) id = present(channel->get_object(), "_id");
  }
  if (!facts.streamerName) facts.streamerName = name;
  if (id && !facts.streamerId) {
    // The id is known to be present here, so none from channelIdOf means an unreadable id, which
    // is an error and not a missing one.
    facts.streamerId = channelIdOf(id);
    if (!facts.streamerId) throw TextError(at, "the video's channel id is not a channel id");
  }
}

void noteVideo(const boost::json::object& video, TextPosition at, ChatFileFacts& facts) {
  facts.videoAt = at;
  facts.videoId = videoIdOf(video);
  facts.title = textMember(video, "title");
  facts.createdAt = textMember(video, "created_at");
  facts.length = lengthOf(video, at);
  noteChannel(video, at, facts);
}

void noteStreamer(const boost::json::object& streamer, TextPosition at, ChatFileFacts& facts) {
  facts.streamerName = textMember(streamer, "name");
  if (const auto* id = present(streamer, "id")) {
    facts.streamerId = channelIdOf(id);
    if (!facts.streamerId) throw TextError(at, "streamer.id is not a channel id");
  }
}

}  // namespace

void noteFileMember(std::string_view key, std::string_view text, TextPosition at,
                    ChatFileFacts& facts) {
  boost::system::error_code error;
  // With an error code passed in, malformed text is reported through it, so that the TextError can
  // carry the position and the key.
  const auto value = boost::json::parse(text, error);
  if (error) throw TextError(at, fmt::format("not JSON: {} in \"{}\"", error.message(), key));
  // get_object does not check the kind, so the text must be that of a JSON object.
  const auto& object = value.get_object();
  if (key == "streamer")
    noteStreamer(object, at, facts);
  else
    noteVideo(object, at, facts);
}

std::optional<std::string> idText(const boost::json::value* value) {
  if (value == nullptr) return std::nullopt;
  // An empty text fails this test and the integer tests below, and so ends as none. So does a
  // number with a fraction.
  if (value->is_string() && !value->get_string().empty()) return std::string(value->get_string());
  if (value->is_int64()) return std::to_string(value->get_int64());
  if (value->is_uint64()) return std::to_string(value->get_uint64());
  return std::nullopt;
}

std::optional<std::int64_t> channelIdOf(const boost::json::value* value) {
  if (value == nullptr || value->is_null()) return std::nullopt;
  try {
    return apiclient::wholeNumber(*value);
  } catch (const std::invalid_argument&) {
    return std::nullopt;
  }
}

}  // namespace velorin::chatfile
