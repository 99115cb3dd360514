// The sandbox's sample world: its channels, emotes and VODs, and its chat replays, made
// page by page from a seed.
#include "sandbox/world.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <set>

namespace velorin::sandbox {
namespace {

TEST(World, HoldsThreeChannelsWithEmotesAndVods) {
  const World world = makeWorld();
  ASSERT_EQ(world.channels.size(), 3u);
  std::set<std::string> videoIds;
  for (const auto& channel : world.channels) {
    SCOPED_TRACE(channel.displayName);
    EXPECT_GE(channel.emotes.size(), 20u);
    EXPECT_LE(channel.emotes.size(), 40u);
    std::set<EmoteSource> sources;
    std::set<std::string> codes;
    for (const auto& emote : channel.emotes) {
      sources.insert(emote.source);
      codes.insert(emote.code);
      // Three codes and two blanks still make a message the job reads (30 characters).
      EXPECT_LE(emote.code.size(), 9u) << emote.code;
    }
    EXPECT_EQ(sources.size(), 3u);
    EXPECT_EQ(codes.size(), channel.emotes.size());
    for (const Mood mood : SCRIPTED_MOODS)
      EXPECT_GE(channel.emotesOf(mood).size(), 2u) << moodName(mood);
    EXPECT_GE(channel.videos.size(), 4u);
    EXPECT_LE(channel.videos.size(), 8u);
    for (std::size_t i = 0; i < channel.videos.size(); ++i) {
      const WorldVideo& video = channel.videos[i];
      EXPECT_GE(video.duration, 20 * 60);
      EXPECT_LE(video.duration, 8 * 3600);
      EXPECT_FALSE(video.title.empty());
      EXPECT_TRUE(videoIds.insert(video.id).second) << video.id;
      if (i > 0) {
        EXPECT_LT(video.createdAt, channel.videos[i - 1].createdAt);
      }
      EXPECT_TRUE(std::any_of(video.moments.begin(), video.moments.end(),
                              [](const auto& moment) { return moment.isHighlight(); }));
    }
  }
  EXPECT_GT(world.channels[0].videos[0].chatRate, world.channels[1].videos[0].chatRate);
  EXPECT_GT(world.channels[1].videos[0].chatRate, world.channels[2].videos[0].chatRate);
  EXPECT_EQ(world.preloadedCategories().size(), 2u);
}

TEST(World, SameSeedGivesTheSameReplayPageByPage) {
  const World world = makeWorld();
  const World again = makeWorld();
  const WorldChannel& channel = world.channels[1];
  const WorldVideo& video = channel.videos[0];
  // A page made alone equals the same page of another world of the same seed.
  const std::string page = video.commentsPage(channel, 7);
  EXPECT_EQ(page, again.channels[1].videos[0].commentsPage(again.channels[1], 7));
  const World other = makeWorld(World::DEFAULT_SEED + 1);
  EXPECT_NE(page, other.channels[1].videos[0].commentsPage(other.channels[1], 7));

  // Its comments lie within the page's stretch of the VOD, in time order.
  const auto comments = boost::json::parse(page).as_array();
  ASSERT_FALSE(comments.empty());
  double previous = 7.0 * static_cast<double>(video.pageSeconds);
  for (const auto& comment : comments) {
    const double offset = comment.at("content_offset_seconds").to_number<double>();
    EXPECT_GE(offset, previous);
    EXPECT_LT(offset, 8.0 * static_cast<double>(video.pageSeconds));
    previous = offset;
  }
  EXPECT_THROW(video.commentsPage(channel, video.pageCount()), std::out_of_range);
}

TEST(World, ReplaysRangeFromAFewThousandCommentsToAbout200000) {
#if defined(__SANITIZE_THREAD__)
  // Writing every page of the world is single-threaded work that ThreadSanitizer slows
  // about twentyfold, past the test time limit on a busy machine; it has no race to find.
  GTEST_SKIP() << "single-threaded; the other builds run it";
#endif
  const World world = makeWorld();
  std::size_t fewest = SIZE_MAX;
  std::size_t most = 0;
  for (const auto& channel : world.channels) {
    for (const auto& video : channel.videos) {
      std::size_t comments = 0;
      for (std::size_t page = 0; page < video.pageCount(); ++page)
        comments += video.messages(channel, page).size();
      fewest = std::min(fewest, comments);
      most = std::max(most, comments);
    }
  }
  EXPECT_GE(fewest, 2'000u);
  EXPECT_LE(fewest, 9'000u);
  EXPECT_GE(most, 170'000u);
  EXPECT_LE(most, 230'000u);
}

}  // namespace
}  // namespace velorin::sandbox
