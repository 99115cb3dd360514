#pragma once

#include <cstddef>
#include <string_view>

namespace velorin::chatfile {

// The forms of chat file that people's downloaders and Velorin's live recorder write.
enum class ChatForm {
  // An object with "comments" (and "video", "streamer", ...), or an array of comments:
  // TwitchDownloader's JSON and the older dumps of chat replay comments.
  twitchDownloaderJson,
  // chat-downloader's JSON: an array of message objects with "action_type".
  chatDownloaderJson,
  // One chat replay comment object a line.
  jsonLines,
  // Text, one message a line: "[H:MM:SS] Name: message", times from the video's start.
  relativeTextLog,
  // Text, one message a line: "[YYYY-MM-DD HH:MM:SS UTC] Name: message".
  utcTextLog,
  // Text, one message a line without a time: "Name: message".
  untimedTextLog,
};

// The bytes that may open a UTF-8 text.
inline constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// How much of a file's text the form is told from.
inline constexpr std::size_t kFormHeadBytes = 64 * 1024;

// The form of a chat file told from the beginning of its text (after decompression), at
// most kFormHeadBytes of it; never from the file's name. Text that is no known form counts as
// TwitchDownloader JSON, whose reader then says where it fails.
ChatForm detectChatForm(std::string_view head);

}  // namespace velorin::chatfile
