#pragma once

#include <boost/json/value.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/highlight_range.h"
#include "results/video_activity.h"
#include "results/video_info.h"

namespace velorin::results {

// A channel or video that the store does not hold: its folder does not exist, or its name is
// not a single plain path component and so names nothing.
class NotInStore : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The store's files could not be read or deleted: a folder name that is not a video id, a
// results line that is not a range, a file system failure. The message is the failure's own.
class StoreAccessError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One stored range line, split at its "-": the two offsets as written.
struct StoredRange {
  std::string start;
  std::string end;

  bool operator==(const StoredRange&) const = default;
};

// One category's stored ranges in file order; nothing when the category has no results
// file (it was created after the video was analysed).
struct CategoryResults {
  std::string type;
  std::optional<std::vector<StoredRange>> ranges;

  bool operator==(const CategoryResults&) const = default;
};

// The results of analysed videos on disk: <root>/<display name>/<video id>/<type>/
// timestamps.txt, one range line per highlight range. Names that come from outside name
// nothing unless each is a single plain path component.
class ResultsStore {
 public:
  static constexpr std::string_view kResultsFileName = "timestamps.txt";
  // The chat's activity over a video, beside its category folders.
  static constexpr std::string_view kActivityFileName = "activity.json";

  // What is known of a video analysed from a chat file, beside its category folders.
  static constexpr std::string_view kVideoInfoFileName = "video.json";

  // Beside the video folders of a channel: its live chat recordings, one folder per stream.
  static constexpr std::string_view kLiveFolderName = "live";

  explicit ResultsStore(std::filesystem::path root);

  // The channel's folder: the root followed by the display name.
  std::filesystem::path channelFolder(std::string_view displayName) const;

  // Creates the channel's folder when it does not exist.
  void createChannelFolder(std::string_view displayName) const;

  // Replaces one category's results file of a video with one line per range, as offsets
  // from the video's start. A range that starts or ends before the video or after its
  // duration is skipped with a console line. The file is replaced atomically, so earlier
  // results are never left truncated. Throws when a name is not a plain path component or
  // the file cannot be written.
  void writeCategoryResults(std::string_view displayName, std::string_view videoId,
                            std::string_view type,
                            const std::vector<common::HighlightRange>& ranges,
                            common::LocalTime videoStart, std::int64_t duration) const;

  // Replaces the activity file of a video atomically. Throws when a name is not a plain
  // path component or the file cannot be written. A category folder of that name keeps
  // it: the file is then not written, with a console line.
  void writeVideoActivity(std::string_view displayName, std::string_view videoId,
                          const VideoActivity& activity) const;

  // The activity of one video (display name and id trimmed); nothing when a name is not a
  // plain path component or the video has no readable activity file.
  std::optional<VideoActivity> getVideoActivity(std::string_view channelName,
                                                std::string_view videoId) const;

  // Replaces the video's info file atomically (a category folder of that name keeps it,
  // with a console line). Throws when a name is not a plain path component or the file
  // cannot be written.
  void writeVideoInfo(std::string_view displayName, std::string_view videoId,
                      const VideoInfo& info) const;
  // Removes the video's info file, if any: its results now come from Twitch.
  void removeVideoInfo(std::string_view displayName, std::string_view videoId) const;
  // The video's info; nothing when a name is not a plain path component or the video has no
  // readable info file.
  std::optional<VideoInfo> getVideoInfo(std::string_view channelName,
                                        std::string_view videoId) const;

  // The ids of the channel's analysed videos (display name trimmed), in listing order; the
  // folder of its live recordings is none of them.
  // Throws NotInStore when the channel has no folder, StoreAccessError when the folder cannot
  // be listed or holds a folder whose name is not a whole number.
  std::vector<std::int64_t> getUserVideos(std::string_view channelName) const;

  // Deletes one video's results (video id trimmed). Throws NotInStore when the video has no
  // folder, StoreAccessError when the deletion fails (it may have deleted a part).
  void removeVideo(std::string_view channelName, std::string_view videoId) const;

  // The stored ranges of one video for each of the given category types, in that order.
  // Throws NotInStore when the video has no folder, StoreAccessError when a results file
  // cannot be read or holds a line that is not a range.
  std::vector<CategoryResults> getVideoResults(std::string_view channelName,
                                               std::string_view videoId,
                                               const std::vector<std::string>& categoryTypes) const;

 private:
  // Replaces a JSON file of the video atomically. Throws when a name is not a plain path
  // component or the file cannot be written. A category folder of that name keeps it: the
  // file is then not written, with a console line that names `what`.
  void writeVideoFile(std::string_view displayName, std::string_view videoId,
                      std::string_view fileName, std::string_view what,
                      const std::string& content) const;
  // The record in a JSON file of the video (display name and id trimmed); nothing when a
  // name is not a plain path component or the video has no such file, and nothing after a
  // console line when the file cannot be read or holds no such record.
  template <typename Record>
  std::optional<Record> readVideoFile(
      std::string_view channelName, std::string_view videoId, std::string_view fileName,
      std::optional<Record> (*fromJson)(const boost::json::value&)) const;

  std::filesystem::path root_;
};

}  // namespace velorin::results
