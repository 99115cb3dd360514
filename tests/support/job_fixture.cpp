/*
 * Builds chat replays for the simulated Twitch and runs clip jobs on them through a registry. A
 * test composes comments with chatComment or appendBurst, cuts them with pagesOf and hands them to
 * addVideo; after load it calls clip and reads the results file. The pauses of the jobs are
 * collected under a mutex instead of being slept through.
 */
#include "support/job_fixture.h"

#include <fmt/format.h>

#include "common/files.h"
#include "sandbox/v5_service.h"

namespace velorin::testing {

// Second 75 gives 12:01:15.500 and an offset of 75.5: the half second is in both, so they agree on
// a video start at 12:00:00.
boost::json::object chatComment(std::size_t n, std::int64_t second, const std::string& body,
                                const std::string& commenter) {
  const std::int64_t time = 12 * 3600 + second;
  auto comment = sandbox::makeComment(
      n, body,
      fmt::format("2020-05-04T{:02}:{:02}:{:02}.500Z", time / 3600, time % 3600 / 60, time % 60),
      commenter);
  comment["message"].as_object()["body"] = body;
  comment["content_offset_seconds"] = static_cast<double>(second) + 0.5;
  return comment;
}

// Each comment is numbered by the array's size before it is added, so the numbers run on when
// several bursts go into one array.
void appendBurst(boost::json::array& comments, std::int64_t second, const std::string& emote) {
  for (int i = 0; i < 8; ++i)
    comments.push_back(chatComment(comments.size(), second + i, emote));
  for (int i = 8; i < 15; ++i)
    comments.push_back(chatComment(comments.size(), second + i, "hello there"));
}

// 25 comments at size 10 give pages of 10, 10 and 5. The size must be positive, as the loop
// advances by it.
std::vector<boost::json::array> pagesOf(const boost::json::array& comments, std::size_t size) {
  std::vector<boost::json::array> pages;
  for (std::size_t i = 0; i < comments.size(); i += size) {
    boost::json::array page;
    for (std::size_t j = i; j < std::min(i + size, comments.size()); ++j)
      page.push_back(comments[j]);
    pages.push_back(std::move(page));
  }
  // A replay without comments still has one page, an empty one.
  if (pages.empty()) pages.emplace_back();
  return pages;
}

JobTest::JobTest() {
  writeSettings();
  addChannelUser(CHANNEL, NAME);
}

void JobTest::load(const std::string& channelList) {
  writeChannelList(channelList);
  makeRegistry();
  registry->setupConfig();
  registry->setupChannels();
}

void JobTest::makeRegistry() {
  auto registryOptions = options();
  registryOptions.resultsFolder = results();
  registryOptions.replayPageLimits = replayPageLimits;
  registryOptions.jobSleeper = [this](std::chrono::milliseconds pause) {
    // Runs before the lock is taken, so the callback may call pauses() without a deadlock.
    if (onPause) onPause(pause);
    const std::lock_guard lock(_mutex);
    _pauses.push_back(pause);
  };
  registry = std::make_shared<models::DavuDov>(std::move(registryOptions));
}

void JobTest::addVideo(const std::string& id, const std::vector<boost::json::array>& pages,
                       const std::string& duration, const std::string& title) {
  auto video = sandbox::makeVideo(id, std::to_string(CHANNEL), title);
  video["duration"] = duration;
  helix.add_video(std::move(video));
  v5.add_replay(id, pages);
}

analysis::JobResult JobTest::clip(const std::optional<std::string>& id) {
  auto result = registry->clipVideo(CHANNEL, id);
  if (!result) throw std::logic_error("the job did not start");
  return *result;
}

std::optional<std::string> JobTest::resultsFile(const std::string& video,
                                                const std::string& type) const {
  const auto file = results() / NAME / video / type / "timestamps.txt";
  if (!std::filesystem::exists(file)) return std::nullopt;
  return common::readWholeFile(file);
}

std::vector<std::chrono::milliseconds> JobTest::pauses() const {
  const std::lock_guard lock(_mutex);
  return _pauses;
}

}  // namespace velorin::testing
