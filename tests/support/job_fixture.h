#pragma once

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "analysis/job_result.h"
#include "models/davudov.h"
#include "support/registry_fixture.h"

namespace velorin::testing {

// A chat replay comment with exactly this text, posted `second` seconds after 12:00:00 on
// 4 May 2020 (the start of the fixture's videos).
boost::json::object chatComment(std::size_t n, std::int64_t second, const std::string& body,
                                const std::string& commenter = "SomeViewer");

// Appends a burst that the detector records as one range: 8 emote messages one second apart
// from `second`, then 7 other messages. As the first messages of a replay, or after a reset,
// it records (second - 10, second + 7).
void appendBurst(boost::json::array& comments, std::int64_t second,
                 const std::string& emote = "KEKW");

// Splits comments into replay pages of `size`.
std::vector<boost::json::array> pagesOf(const boost::json::array& comments, std::size_t size = 10);

// A registered channel (111, "Streamer") on the fake Twitch, with a registry that records
// every pause of its jobs instead of sleeping, and results under the temporary folder.
class JobTest : public RegistryTest {
 protected:
  static constexpr models::ChannelId CHANNEL = 111;
  static constexpr const char* NAME = "Streamer";

  JobTest();

  // A new registry, not set up yet.
  void makeRegistry();
  // Writes the channel list and loads it into a new registry.
  void load(const std::string& channelList = "[111]\nlaugh = KEKW\n");
  // A video of the channel, started at 12:00:00 on 4 May 2020, with this replay.
  void addVideo(const std::string& id, const std::vector<boost::json::array>& pages,
                const std::string& duration = "3h8m33s", const std::string& title = "Great stream");

  analysis::JobResult clip(const std::optional<std::string>& id);
  // The content of a results file, or nothing when it does not exist.
  std::optional<std::string> resultsFile(const std::string& video, const std::string& type) const;
  std::filesystem::path results() const { return folder.path() / "data" / "channels"; }
  std::vector<std::chrono::milliseconds> pauses() const;

  // Called at every pause of a job, before it is recorded.
  std::function<void(std::chrono::milliseconds)> onPause;
  // The time limits of the jobs' replay page requests, for registries made afterwards.
  apiclient::http::Timeouts replayPageLimits = models::DavuDovOptions{}.replayPageLimits;
  std::shared_ptr<models::DavuDov> registry;

 private:
  mutable std::mutex _mutex;
  std::vector<std::chrono::milliseconds> _pauses;
};

}  // namespace velorin::testing
