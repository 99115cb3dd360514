#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "analysis/emote_category.h"
#include "common/channel_id.h"
#include "results/results_store.h"

namespace velorin::analysis {

// How far the analysis of a chat file has come.
struct FileProgress {
  std::int64_t comments = 0;
  std::uint64_t bytesRead = 0;  // of the file itself
  std::uint64_t size = 0;
};

using EmoteCategories = std::vector<std::shared_ptr<const EmoteCategory>>;

struct FileJobOptions {
  // The categories to analyse a file of this channel with (none when the file names no
  // channel). Asked once the first comments have been read; throws what it cannot find.
  std::function<EmoteCategories(std::optional<common::ChannelId>)> categories;
  // The channel's display name and id where the file names neither.
  std::optional<std::string> channelName;
  std::optional<common::ChannelId> channelId;
  // Called from the analysing thread every few thousand comments.
  std::function<void(const FileProgress&)> onProgress;
};

// What a chat file was found to hold, and the results written for it.
struct FileJobResult {
  std::string videoId;
  std::string channelName;
  std::string title;
  std::string createdAt;    // the video's start as the file gives it (may be empty)
  std::int64_t length = 0;  // seconds
  std::int64_t comments = 0;
  // Each category's type and the range lines of its results file, in type order.
  std::vector<std::pair<std::string, std::vector<std::string>>> ranges;
};

// Analyses one chat file as an online job analyses a chat replay: the same comment records,
// the same filter, one burst detector per category, and the same results files, each
// replaced atomically. The video id comes from the file's "video", else its comments'
// content_id, else the file's name; the channel from its "streamer", else the comments'
// channel_id, else the options. Comments are analysed in file order. Nothing is written
// unless the whole file was read. `name` names the file in messages. Throws
// chatfile::ChatFileError, naming the file, for every failure.
FileJobResult analyseChatFile(const std::filesystem::path& path, const std::string& name,
                              const FileJobOptions& options, const results::ResultsStore& store);

}  // namespace velorin::analysis
