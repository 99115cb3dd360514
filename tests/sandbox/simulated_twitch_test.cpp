// The simulated Twitch as the program meets it: the registry loads the world's channels
// through it, and the real analysis job finds in every VOD the bursts its script holds and
// none of its near-misses.
#include "sandbox/simulated_twitch.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <mutex>

#include "apiclient/api.h"
#include "apiclient/service_addresses.h"
#include "common/files.h"
#include "models/davudov.h"
#include "support/console_capture.h"
#include "support/page_client.h"
#include "support/temp_dir.h"

namespace velorin::sandbox {
namespace {

// The longest lead-in the detector puts before a burst.
constexpr std::int64_t kLongestLeadIn = 20;

// One line of a results file, as whole seconds from the start of the VOD. expectScriptFound counts
// both ends as part of the range.
struct Range {
  std::int64_t start = 0;
  std::int64_t end = 0;
};

// Reads an offset such as "1h2m5s" as 3600 + 120 + 5 = 3725 seconds. The hours, minutes and
// seconds must all be there, even when zero: "2m5s" stops at the missing "h" and throws.
std::int64_t offsetSeconds(const std::string& text) {
  std::int64_t hours = 0, minutes = 0, seconds = 0;
  if (std::sscanf(text.c_str(), "%ldh%ldm%lds", &hours, &minutes, &seconds) != 3)
    throw std::runtime_error("not an offset: " + text);
  return hours * 3600 + minutes * 60 + seconds;
}

// Turns each "start-end" line into a Range: "0h1m5s-0h1m40s" becomes {65, 100}. An empty file
// gives no ranges and a blank line throws from offsetSeconds. The last line must end in a newline
// like the others, since the next line is taken to begin one past it.
std::vector<Range> rangesOf(const std::string& file) {
  std::vector<Range> ranges;
  std::size_t at = 0;
  while (at < file.size()) {
    const auto end = file.find('\n', at);
    const std::string line = file.substr(at, end - at);
    const auto dash = line.find('-');
    ranges.push_back({offsetSeconds(line.substr(0, dash)), offsetSeconds(line.substr(dash + 1))});
    at = end + 1;
  }
  return ranges;
}

// The world served on loopback, and a registry on it with one category per mood of the
// channel (all of the mood's emotes), whose jobs pause for nothing.
class SandboxTest : public ::testing::Test {
 protected:
  // Must run before a test uses `registry` or reads results. It is void because ASSERT_TRUE needs
  // that, and a failed assertion leaves only this method, not the test that called it.
  void load(const WorldChannel& channel) {
    apiclient::API::flush_cache();
    const auto addresses = twitch.addresses();
    apiclient::ServiceAddresses clientAddresses;
    clientAddresses.helix = addresses.helixUrl;
    clientAddresses.v5 = addresses.v5Url;
    clientAddresses.tmi = addresses.tmiUrl;
    // Static state that the registry does not own, so it is set before the registry is made and
    // its setup starts to load channels.
    apiclient::setServiceAddresses(clientAddresses);
    const auto config = folder.path() / "config";
    std::filesystem::create_directories(config);
    common::writeFileAtomically(config / "config.ini",
                                fmt::format("[settings]\nclient_id = {}\nsecret = {}\n",
                                            twitch.world().clientId, twitch.world().secret));
    // One section per channel, headed by its id, with a line per mood listing that mood's emote
    // codes. The mood names become the category names, which found() uses again as folder names.
    std::string list = fmt::format("[{}]\n", channel.id);
    for (const Mood mood : SCRIPTED_MOODS)
      list += fmt::format("{} = {}\n", moodName(mood), fmt::join(channel.emotesOf(mood), ","));
    common::writeFileAtomically(config / "channels.ini", list);
    models::DavuDovOptions options{addresses, config / "config.ini", config / "channels.ini"};
    // found() builds its paths from this same folder; change both together.
    options.resultsFolder = folder.path() / "data" / "channels";
    // Notes each pause instead of sleeping, so a job that retries costs no waiting time. The
    // lambda holds `this`, so jobs must not run on after the fixture is gone.
    options.jobSleeper = [this](std::chrono::milliseconds pause) {
      const std::lock_guard lock(_mutex);
      _pauses.push_back(pause);
    };
    registry = std::make_shared<models::DavuDov>(std::move(options));
    registry->setupConfig();
    registry->setupChannels();
    ASSERT_TRUE(registry->validBot());
  }

  // Undoes the static state load() set, so that a later test in the same process neither reads
  // this server's cached answers nor calls its address.
  ~SandboxTest() override {
    apiclient::API::flush_cache();
    apiclient::setServiceAddresses({});
  }

  // Reads the ranges a finished job wrote for one mood. A missing file throws rather than counting
  // as "no ranges", which would let a near-miss check pass without any analysis.
  std::vector<Range> found(const WorldChannel& channel, const WorldVideo& video, Mood mood) const {
    const auto file = folder.path() / "data" / "channels" / channel.displayName / video.id /
                      std::string(moodName(mood)) / "timestamps.txt";
    const auto text = common::readWholeFile(file);
    if (!text) throw std::runtime_error("no results file " + file.string());
    return rangesOf(*text);
  }

  // Every burst of the script found within the lead-in before it, and nothing else: no
  // range over a near-miss, no range where the script has none.
  void expectScriptFound(const WorldChannel& channel, const WorldVideo& video) const {
    for (const Mood mood : SCRIPTED_MOODS) {
      SCOPED_TRACE(moodName(mood));
      const auto ranges = found(channel, video, mood);
      std::size_t bursts = 0;
      for (const auto& moment : video.moments) {
        // Strays get no check of their own, but a separate range over one still fails the count
        // after the loop.
        if (moment.mood != mood || moment.kind == ScriptedMoment::Kind::Stray) continue;
        const std::int64_t from = moment.start, to = moment.start + moment.length;
        // Touching counts as covering: for a moment from 100 to 110, a range 95-100 covers it and
        // a range 111-120 does not.
        const auto covering = std::count_if(ranges.begin(), ranges.end(), [&](const Range& r) {
          return r.start <= to && r.end >= from;
        });
        if (!moment.isHighlight()) {
          EXPECT_EQ(covering, 0) << kindName(moment.kind) << " at " << from << "s was found";
          continue;
        }
        ++bursts;
        // The range must begin at the burst or up to 20 seconds before it, and end inside it. For
        // a burst at 300 lasting 40, 285-330 passes, 279-330 starts too early and 285-341 ends too
        // late.
        EXPECT_TRUE(std::any_of(ranges.begin(), ranges.end(),
                                [&](const Range& r) {
                                  return r.start <= from && from - r.start <= kLongestLeadIn &&
                                         r.end >= from && r.end <= to;
                                }))
            << "burst at " << from << "s lasting " << moment.length << "s not found";
      }
      // With each burst matched above, equal counts rule out ranges where the script has nothing
      // and a burst split in two.
      EXPECT_EQ(ranges.size(), bursts);
    }
  }

  std::vector<std::chrono::milliseconds> pauses() const {
    const std::lock_guard lock(_mutex);
    return _pauses;
  }

  // Declared before `registry` so that the server and the folder are destroyed after this
  // fixture's hold on the registry.
  SimulatedTwitch twitch;
  testing::TempDir folder;
  std::shared_ptr<models::DavuDov> registry;

 private:
  mutable std::mutex _mutex;
  std::vector<std::chrono::milliseconds> _pauses;
};

// One VOD of the world: its channel's and its own place in the world.
struct VodCase {
  // Indices rather than pointers: the cases are listed from a world that is gone before the tests
  // run, and each test looks the same places up in its own server's world.
  std::size_t channel;
  std::size_t video;
};

// GoogleTest wants these names unique and made of letters, digits and underscores, so display
// names and VOD ids must keep to those.
std::string caseName(const ::testing::TestParamInfo<VodCase>& info) {
  const World world = makeWorld();
  const auto& channel = world.channels[info.param.channel];
  return channel.displayName + "_" + channel.videos[info.param.video].id;
}

// Every VOD that has a chat replay. Sanitizer builds leave out the replays of more than an
// hour of the big channel: they take minutes there and show nothing new.
std::vector<VodCase> replayedVods() {
  const World world = makeWorld();
  std::vector<VodCase> cases;
  for (std::size_t c = 0; c < world.channels.size(); ++c) {
    for (std::size_t v = 0; v < world.channels[c].videos.size(); ++v) {
      const WorldVideo& video = world.channels[c].videos[v];
      // These replays cannot be read, so they have no ranges to compare; the tests for status 404
      // cover them.
      if (video.deleted || video.replayRefused) continue;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
      // Rate times length decides, not length alone: a rate of 2 over 14,400 seconds gives 28,800
      // and stays, a rate of 3 gives 43,200 and is left out.
      if (video.chatRate * static_cast<double>(video.duration) > 30'000) continue;
#endif
      cases.push_back({c, v});
    }
  }
  return cases;
}

// The parameter is added in a subclass so that the TEST_F tests can go on using SandboxTest
// without one.
class SandboxVodTest : public SandboxTest, public ::testing::WithParamInterface<VodCase> {};

TEST_P(SandboxVodTest, AnalysisFindsTheScriptedBurstsAndNoNearMiss) {
  const WorldChannel& channel = twitch.world().channels[GetParam().channel];
  const WorldVideo& video = channel.videos[GetParam().video];
  load(channel);
  velorin::testing::ConsoleCapture printed;
  const auto result = registry->clipVideo(channel.id, video.id);
  ASSERT_TRUE(result);
  // Asserted, not just expected: after a failed job the results files read next may not exist.
  ASSERT_EQ(result->status, 200) << result->msg;
  expectScriptFound(channel, video);
}

INSTANTIATE_TEST_SUITE_P(World, SandboxVodTest, ::testing::ValuesIn(replayedVods()), caseName);

TEST_F(SandboxTest, ReplayThatBreaksOnceIsReadAgainFromTheStart) {
  const WorldChannel& channel = twitch.world().preloadedChannel();
  const auto breaking = std::find_if(channel.videos.begin(), channel.videos.end(),
                                     [](const auto& video) { return video.pageFailingOnce; });
  ASSERT_NE(breaking, channel.videos.end());
  load(channel);
  velorin::testing::ConsoleCapture printed;
  const auto result = registry->clipVideo(channel.id, breaking->id);
  const std::string console = printed.text();
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 200) << result->msg;
  // Proves that the replay did break; without this the test could pass on a first attempt that
  // went through.
  EXPECT_NE(console.find("Connection error:"), std::string::npos) << console;
  // The second attempt reads the replay from its first comment again.
  const std::string start = "Starting clip process for video " + breaking->id + "\n";
  // The start line must appear twice: the inner search finds the first, the outer goes on one
  // character past it. If the line were absent, npos + 1 would wrap to 0 and the outer search
  // would fail as well.
  EXPECT_NE(console.find(start, console.find(start) + 1), std::string::npos) << console;
  // The exact count in here also shows that the broken first attempt left no range behind to be
  // listed twice.
  expectScriptFound(channel, *breaking);
}

TEST_F(SandboxTest, DeletedVodEndsTheJobWith404) {
  const WorldChannel& channel = twitch.world().preloadedChannel();
  const auto deleted = std::find_if(channel.videos.begin(), channel.videos.end(),
                                    [](const auto& video) { return video.deleted; });
  ASSERT_NE(deleted, channel.videos.end());
  load(channel);
  velorin::testing::ConsoleCapture printed;
  const auto result = registry->clipVideo(channel.id, deleted->id);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 404);
  EXPECT_EQ(result->msg, "Error when processing the video, please try again.");
  ASSERT_TRUE(result->cause);
  EXPECT_EQ(result->cause->kind, velorin::analysis::FailureKind::VideoGone);
  // A job that fails this way must leave no results folder for the VOD.
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "data" / "channels" / channel.displayName /
                                       deleted->id));
}

// The listing still shows both; only the analysis tells a deleted VOD from a refused replay.
TEST_F(SandboxTest, ListedVodsAnalysedAfterTheListingTellDeletedFromRefused) {
  const WorldChannel& channel = twitch.world().preloadedChannel();
  load(channel);
  // Comes before the loop on purpose: the VODs are listed first and analysed afterwards.
  ASSERT_FALSE(registry->getChannel(channel.id)->getVideos().failed);
  for (const auto& video : channel.videos) {
    if (!video.deleted && !video.replayRefused) continue;
    SCOPED_TRACE(video.title);
    velorin::testing::ConsoleCapture printed;
    const auto result = registry->clipVideo(channel.id, video.id);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 404);
    ASSERT_TRUE(result->cause);
    // Both cases end with status 404, so the kind of the cause is what tells them apart.
    EXPECT_EQ(result->cause->kind, video.deleted ? velorin::analysis::FailureKind::VideoGone
                                                 : velorin::analysis::FailureKind::ReplayRefused);
    EXPECT_EQ(result->cause->title, video.title);
    EXPECT_NE(printed.text().find(fmt::format("Analysis of video {} \"{}\" failed with status 404",
                                              video.id, video.title)),
              std::string::npos)
        << printed.text();
  }
}

TEST_F(SandboxTest, ServesEveryEmoteImageAndVodThumbnailAsPng) {
  const WorldChannel& channel = twitch.world().preloadedChannel();
  load(channel);
  const auto emotes = registry->getChannel(channel.id)->getEmotes();
  std::vector<std::string> addresses;
  for (const auto* list : {&emotes.bttvEmotes, &emotes.twitchEmotes, &emotes.ffEmotes})
    for (const auto& emote : *list)
      addresses.push_back(emote.imageUrl);
  // Equal counts show that no emote was lost or listed twice across the three services.
  EXPECT_EQ(addresses.size(), channel.emotes.size());
  const auto listing = registry->getChannel(channel.id)->getVideos();
  ASSERT_FALSE(listing.failed);
  EXPECT_EQ(listing.videos.size(), channel.videos.size());
  for (const auto& summary : listing.videos)
    addresses.push_back(summary.thumbnail);
  addresses.push_back(registry->getChannelInfo(channel.id)->img);
  const std::string base = twitch.server().base_url();
  for (const auto& address : addresses) {
    SCOPED_TRACE(address);
    // Checked before the substr below, which needs the base in front, and it shows that the
    // picture comes from the loopback server.
    ASSERT_TRUE(address.starts_with(base));
    const auto answer = testing::httpGet(twitch.server().port(), address.substr(base.size()));
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.headers.at("content-type"), "image/png");
    // The eight-byte PNG signature, so the body itself is checked and not only the header that
    // names its type.
    EXPECT_TRUE(answer.body.starts_with("\x89PNG\r\n\x1a\n"));
  }
}

}  // namespace
}  // namespace velorin::sandbox
