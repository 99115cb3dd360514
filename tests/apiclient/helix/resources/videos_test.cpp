/*
 * Covers the two ways to get videos, listing them by user and asking for them by id, and the
 * comments that hang on them. Listings are lazy and go through the response cache. Look-ups by id
 * are split into batches and served from a cache kept per video, which a listing fills as well.
 * Most checks count the requests to the videos path, so extra or missing traffic fails a test even
 * when the records are right.
 */
#include "apiclient/helix/resources/videos.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "apiclient/errors.h"
#include "apiclient/helix/helix.h"
#include "support/twitch_fixture.h"

namespace velorin::apiclient::helix {
namespace {

namespace sandbox = velorin::sandbox;

class VideosTest : public velorin::testing::TwitchTest {
 protected:
  VideosTest() {
    helix.add_user(sandbox::makeUser("42", "streamer"));
    // Videos go in from 1030 down to 1001, and the listing tests rely on 1030 coming out first.
    // The title carries the same number less 1000, so video 1025 is "Stream 25".
    for (int n = 30; n >= 1; --n)
      helix.add_video(
          sandbox::makeVideo(std::to_string(1000 + n), "42", "Stream " + std::to_string(n)));
  }

  std::vector<sandbox::ReceivedRequest> videoRequests() const {
    return requests_to("/helix/videos");
  }

  std::shared_ptr<const User> streamer(const Helix& helixClient) const {
    return helixClient.user("streamer");
  }
};

// Walking the collection is what sends a listing's requests, and one test calls this for that
// effect alone.
std::vector<std::string> idsOf(Videos& videos) {
  std::vector<std::string> ids;
  for (const auto& video : videos)
    ids.push_back(displayText(video->id));
  return ids;
}

TEST_F(VideosTest, ListingOfNineOrOneSendsOneRequestWhateverTheCursor) {
  const Helix helixClient = client();
  // Both sizes fit into one page, so the countdown is used up by the first answer. A cursor
  // leading on to the rest of the 30 videos must not be followed.
  for (const std::int64_t first : {9, 1}) {
    const auto user = streamer(helixClient);
    const std::size_t before = videoRequests().size();
    Videos videos = user->videos({{"first", first}});
    EXPECT_EQ(videoRequests().size(), before) << "nothing is sent before iterating";
    const auto ids = idsOf(videos);
    ASSERT_EQ(ids.size(), static_cast<std::size_t>(first));
    EXPECT_EQ(ids.front(), "1030");
    const auto sent = videoRequests();
    EXPECT_EQ(sent.back().query, fmt::format("user_id=42&first={}", first));
  }
  EXPECT_EQ(videoRequests().size(), 2u);
}

TEST_F(VideosTest, ListingGoesThroughTheResponseCache) {
  const Helix helixClient = client();
  const auto user = streamer(helixClient);
  Videos first = user->videos({{"first", 9}});
  // A separate collection with an equal query: its walk is answered by what the first one stored,
  // so the two cost one request together.
  Videos second = user->videos({{"first", 9}});
  EXPECT_EQ(idsOf(first), idsOf(second));
  EXPECT_EQ(videoRequests().size(), 1u);
}

TEST_F(VideosTest, VideoFromAListingCostsNoRequest) {
  const Helix helixClient = client();
  Videos listing = streamer(helixClient)->videos({{"first", 9}});
  // Reading the listing stores its videos one by one under their ids. The ids 1025 and 1024 used
  // below lie within the nine listed, 1030 to 1022.
  idsOf(listing);
  const auto video = helixClient.video(VideoId{"1025"});
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(video->title, "Stream 25");
  // An id among the arguments turns the call into a look-up by id, which can use the per-video
  // entries just filled.
  Videos byId = streamer(helixClient)->videos({{"id", "1024"}});
  EXPECT_EQ(idsOf(byId), std::vector<std::string>{"1024"});
  EXPECT_EQ(videoRequests().size(), 1u);
}

TEST_F(VideosTest, ByIdOfAUserSendsUserIdAndIdBypassingTheResponseCache) {
  const Helix helixClient = client(false);
  const auto user = streamer(helixClient);
  // Two identical rounds must give two requests. A single one would mean that an answer had been
  // kept in spite of caching being off.
  for (int i = 0; i < 2; ++i) {
    Videos videos = user->videos({{"id", "1007"}});
    EXPECT_EQ(idsOf(videos), std::vector<std::string>{"1007"});
  }
  const auto sent = videoRequests();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].query, "user_id=42&id=1007");
}

TEST_F(VideosTest, PerVideoCacheAnswersRepeatedByIdLookUps) {
  const Helix helixClient = client(true);
  // The number and the text 1003 lead to the same entry, helix.video.1003, so the second look-up
  // is a hit.
  EXPECT_NE(helixClient.video(VideoId{std::int64_t{1003}}), nullptr);
  EXPECT_NE(helixClient.video(VideoId{"1003"}), nullptr);
  EXPECT_EQ(videoRequests().size(), 1u);
  EXPECT_NE(API::SHARED_CACHE.get("helix.video.1003"), nullptr);
}

TEST_F(VideosTest, DuplicateIdsCollapseToOne) {
  // The same id arrives as text, as a number and as an argument. The three are merged before the
  // query is built.
  Videos videos = client().videos({VideoId{"12"}, VideoId{std::int64_t{12}}}, {{"id", "12"}});
  const auto sent = videoRequests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].query, "id=12");
  EXPECT_EQ(videos[0], nullptr) << "Twitch leaves an unknown id out";
}

TEST_F(VideosTest, EveryBatchOfAHundredIdsIsRequested) {
  std::vector<VideoId> ids;
  for (std::int64_t id = 5000; id < 5250; ++id) {
    helix.add_video(sandbox::makeVideo(std::to_string(id), "42"));
    ids.emplace_back(id);
  }
  // Two of the ids are unknown to Twitch; the batches after theirs are asked for all the same.
  ids.emplace_back(std::int64_t{9});
  ids.emplace_back("10");
  // 250 stored ids and 2 unknown ones make 252, sent as 100, 100 and 52. The unknown ones leave no
  // gap or null behind: data() holds just the 250 records found.
  const Videos videos = client().videos(ids);
  const auto sent = videoRequests();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].query_values("id").size(), 100u);
  EXPECT_EQ(sent[1].query_values("id").size(), 100u);
  EXPECT_EQ(sent[2].query_values("id").size(), 52u);
  EXPECT_EQ(sent[0].query_values("id").front(), "5000");
  EXPECT_EQ(videos.data().size(), 250u);
}

TEST_F(VideosTest, CacheHitsComeFirstAndOnlyMissesAreAskedFor) {
  const Helix helixClient = client(true);
  helixClient.video(VideoId{"1002"});
  // 1001 is named first but only 1002 is stored. Hits go ahead of the answer's records, so the
  // order of the arguments is not kept and callers cannot match results by position.
  const Videos videos = helixClient.videos({VideoId{"1001"}, VideoId{"1002"}});
  const auto sent = videoRequests();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].query, "id=1001");
  ASSERT_EQ(videos.data().size(), 2u);
  EXPECT_EQ(videos[0]->id, "1002");
  EXPECT_EQ(videos[1]->id, "1001");
}

TEST_F(VideosTest, VideoWithoutAnIdIsNullWithoutARequest) {
  const Helix helixClient = client();
  // An absent id, an empty text and the number zero each count as no id, so the answer is null and
  // the server is not asked.
  EXPECT_EQ(helixClient.video(std::nullopt), nullptr);
  EXPECT_EQ(helixClient.video(VideoId{""}), nullptr);
  EXPECT_EQ(helixClient.video(VideoId{std::int64_t{0}}), nullptr);
  EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(VideosTest, UserIdAndGameIdTogetherListNothing) {
  // With both filters given, neither one wins: the walk is empty and nothing is sent.
  Videos videos(client().api, {}, {{"user_id", 42}, {"game_id", 7}});
  EXPECT_TRUE(idsOf(videos).empty());
  EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(VideosTest, IdsThatFoundNothingLeaveAListingWithTheLastBatch) {
  // The first answer belongs to the look-up by id and is empty but carries a cursor. The second
  // belongs to the listing that follows from it.
  server.script("GET", "/helix/videos",
                {sandbox::Reply::json(R"({"data":[],"pagination":{"cursor":"abc"}})"),
                 sandbox::Reply::json(R"({"data":[]})")});
  // As the look-up leaves nothing held, walking the collection falls back to paging. It goes on
  // from the cursor abc and still carries the id of the last batch, now with a page size of 100.
  Videos videos(client().api, {VideoId{"77"}}, {{"user_id", 42}});
  EXPECT_TRUE(idsOf(videos).empty());
  const auto sent = videoRequests();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].query, "user_id=42&id=77");
  EXPECT_EQ(sent[1].query, "user_id=42&id=77&after=abc&first=100");
}

struct BadIdCase {
  std::vector<VideoId> video_ids;
  QueryArgs args;
};

TEST_F(VideosTest, IdsThatAreNotDecimalNumbersFail) {
  // Ids are checked whether they come in the list or among the arguments. The last row fails for
  // its type: an id argument has to be text, although VideoId itself accepts a number.
  const BadIdCase cases[] = {
      {{VideoId{"v123"}}, {}},
      {{}, {{"id", "12a"}}},
      {{}, {{"id", std::int64_t{12}}}},
  };
  // The constructor does the refusing, before a request is built, which is why the count below is
  // zero.
  for (const auto& c : cases)
    EXPECT_THROW(Videos(client().api, c.video_ids, c.args), std::invalid_argument);
  EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(VideosTest, ErrorStatusOfTheDownloadReachesTheCaller) {
  server.script("GET", "/helix/videos", {sandbox::Reply::text(400, "bad")});
  try {
    client().video(VideoId{"1"});
    FAIL() << "no error";
  } catch (const HttpStatusError& error) {
    EXPECT_EQ(error.status(), 400);
  }
}

TEST_F(VideosTest, RecordHoldsTheAnswersValues) {
  const auto video = client().video(VideoId{"1010"});
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(video->user_id, "42");
  EXPECT_EQ(video->duration, "3h8m33s");
  EXPECT_EQ(video->view_count, 4321);
  EXPECT_EQ(video->str(), "Stream 10");
  EXPECT_TRUE(video->data.at("muted_segments").is_null());
  EXPECT_EQ(video->user()->login, "streamer");
}

TEST_F(VideosTest, CommentsWalkTheReplayThroughTheV5Service) {
  // Replays are added for the two newest videos only, the ones that first=2 reaches.
  v5.add_replay("1030", {boost::json::array{sandbox::makeComment(1, "KEKW")}});
  v5.add_replay("1029", {boost::json::array{sandbox::makeComment(2, "LUL")}});
  Videos videos = streamer(client())->videos({{"first", 2}});
  std::vector<std::string> bodies;
  for (auto [video, comments] : videos.comments()) {
    for (const auto& comment : comments)
      bodies.push_back(displayText(video->id) + ":" +
                       std::string(comment->message.body.as_string()));
  }
  // The comments come back with Kappa after the text given to makeComment, hence the longer bodies
  // here.
  EXPECT_EQ(bodies, (std::vector<std::string>{"1030:KEKW Kappa", "1029:LUL Kappa"}));
  const auto sent = requests_to(v5.comments_path("1030"));
  ASSERT_EQ(sent.size(), 1u);
  // Requests for comments name the client by its id and must not carry an Authorization header.
  EXPECT_EQ(sent[0].headers.find("Client-ID"), CLIENT_ID);
  EXPECT_FALSE(sent[0].headers.contains("Authorization"));
}

TEST_F(VideosTest, CommentsOfACachingClientUseTheCache) {
  v5.add_replay("1030", {boost::json::array{sandbox::makeComment(1, "KEKW")}});
  const auto video = client(true).video(VideoId{"1030"});
  const auto comments = video->comments();
  // The API behind the comments takes over the caching choice of the client that the video came
  // from, here without a set duration.
  EXPECT_TRUE(comments.api()->use_cache);
  EXPECT_EQ(comments.api()->cache_duration, std::nullopt);
  // Reading the same comment twice costs one request in total.
  EXPECT_NE(comments[0], nullptr);
  EXPECT_NE(comments[0], nullptr);
  EXPECT_EQ(requests_to(v5.comments_path("1030")).size(), 1u);
}

}  // namespace
}  // namespace velorin::apiclient::helix
