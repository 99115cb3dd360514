#pragma once

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace velorin::results {

// The results of analysed videos on disk: <root>/<display name>/<video id>/<type>/
// timestamps.txt, one range line per highlight range. Names that come from outside name
// nothing unless each is a single plain path component.
class ResultsStore {
 public:
  static constexpr std::string_view kResultsFileName = "timestamps.txt";

  explicit ResultsStore(std::filesystem::path root = "data/channels");

  const std::filesystem::path& root() const { return root_; }

  // The channel's folder ("data/channels/" followed by the display name).
  std::filesystem::path channelFolder(std::string_view displayName) const;

  // The ids of the channel's analysed videos, as numbers, in listing order.
  boost::json::array getUserVideos(std::string_view channelName) const;

  // Deletes one video's results: a record with "success" or "error".
  boost::json::object removeVideo(std::string_view channelName, std::string_view videoId) const;

  // The stored ranges of one video for each of the given category types (in that order),
  // or a record with "error".
  boost::json::object getVideoResults(std::string_view channelName, std::string_view videoId,
                                      const std::vector<std::string>& categoryTypes) const;

 private:
  std::filesystem::path root_;
};

}  // namespace velorin::results
