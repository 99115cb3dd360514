#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "analysis/emote_category.h"
#include "chatfile/known_video.h"
#include "common/channel_id.h"
#include "results/results_store.h"

namespace velorin::analysis {

// How far the analysis of a chat file has come.
struct FileProgress {
  std::int64_t comments = 0;
  std::uint64_t bytesRead = 0;  // of the file itself
  std::uint64_t size = 0;
  std::int64_t offset = 0;  // seconds into the video of the latest comment
  std::int64_t length = 0;  // the video's length when the file has given it yet, else 0
};

// What a chat file has told of its video once its first comments have been read: the id
// (its "video" id when that comes first, else the comments' content_id, else the file's
// name), the title (else the file's name), the start as a Twitch time text (or empty) and
// the length in seconds (0 when not given yet), and the file's size.
struct FileStart {
  std::string videoId;
  std::string title;
  std::string createdAt;
  std::int64_t length = 0;
  std::uint64_t size = 0;  // of the file, in bytes
};

// The analysis of a file was stopped on request before its end; nothing was written.
class FileJobStopped : public std::runtime_error {
 public:
  FileJobStopped() : std::runtime_error("the analysis was stopped") {}
};

struct FileJobOptions {
  // The categories to analyse a file of this channel with (none when the file names no
  // channel). Asked once the first comments have been read; throws what it cannot find.
  std::function<EmoteCategories(std::optional<common::ChannelId>)> categories;
  // The channel's display name and id where the file names neither.
  std::optional<std::string> channelName;
  std::optional<common::ChannelId> channelId;
  // The channel is the caller's (channelName and channelId): a file that names another
  // channel fails, and the display name is the caller's whatever the file calls it.
  bool callersChannel = false;
  // What the caller knows of the file's video (say, the VOD it was uploaded for): its id,
  // which a file naming another video fails, and its start, for files that time their
  // messages from the video's start only.
  chatfile::KnownVideo video;
  // Called from the analysing thread every few thousand comments.
  std::function<void(const FileProgress&)> onProgress;
  // Called once the first comments have been read, with what the file has told by then:
  // its video id is the one a caller may know the analysis by while it runs (the results
  // go under the id the whole file gives, which differs only when a "video" object after
  // the comments names another). May throw, which ends the analysis.
  std::function<void(const FileStart&)> onStart;
  // Asked before every comment; true stops the analysis with FileJobStopped.
  std::function<bool()> stopRequested;
  // Whether the chat's activity is counted and written beside the ranges.
  bool countActivity = true;
};

// What a chat file was found to hold, and the results written for it.
struct FileJobResult {
  std::string videoId;
  std::string channelName;
  std::string title;
  std::string createdAt;    // the video's start as the file gives it (may be empty)
  std::int64_t length = 0;  // seconds
  std::int64_t comments = 0;
  // The name the file goes by (as given).
  std::string fileName;
  // Each category's type and the range lines of its results file, in type order.
  std::vector<std::pair<std::string, std::vector<std::string>>> ranges;
};

// Analyses one chat file as an online job analyses a chat replay: the same comment records,
// the same filter, one burst detector per category, and the same results files, each
// replaced atomically. The file is of any form that chatfile::ChatFileReader reads. The
// video id is the one the options know, else it comes from the file's "video", else its
// comments' content_id, else the file's name; the channel from its "streamer" (or the
// channel its "video" names), else the comments' channel_id, else the options. Comments are
// analysed in file order. Nothing is written unless the whole file was read; then, beside the
// ranges, the video's title, date and length (results::VideoInfo) and the chat's activity. `name`
// names the file in messages. Throws FileJobStopped when asked to stop, and
// chatfile::ChatFileError, naming the file, for every failure.
FileJobResult analyseChatFile(const std::filesystem::path& path, const std::string& name,
                              const FileJobOptions& options, const results::ResultsStore& store);

}  // namespace velorin::analysis
