/*
 * Checks how a Channel is built from a Helix user, collects emotes from three services and guards
 * its categories. The user look-up runs in the constructor through the owner's current client, so
 * a test sets up the user or the failing answer before it calls makeChannel(). Emotes are fetched
 * only by populateEmotes(), which goes through BTTV, the subscriber emotes and FFZ in that order.
 * What the code prints is part of its checked behaviour, so many tests capture the console.
 */
#include "models/channel.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <algorithm>
#include <atomic>
#include <set>
#include <string>
#include <thread>

#include "apiclient/errors.h"
#include "apiclient/helix/helix.h"
#include "apiclient/helix/token_retry.h"
#include "support/console_capture.h"
#include "support/registry_fixture.h"

namespace velorin::models {
namespace {

using namespace std::chrono_literals;
namespace sandbox = velorin::sandbox;
using sandbox::Reply;

// An owner whose refreshToken hands out the client the test prepared.
class FakeOwner : public ChannelOwner {
 public:
  // Swaps in the client that the test put in `next` beforehand, so the next getHelix() returns it.
  // The count lets a test check how often a renewal was asked for.
  void refreshToken() override {
    ++refreshes;
    const std::lock_guard lock(mutex);
    current = next;
  }
  HelixClient getHelix() const override {
    const std::lock_guard lock(mutex);
    return current;
  }
  bool isProcessing(ChannelId, std::string_view) const override { return false; }
  const results::ResultsStore& resultsStore() const override { return store; }

  std::atomic<int> refreshes = 0;
  // Mutable so that the const getHelix() can lock it too.
  mutable std::mutex mutex;
  HelixClient current;
  HelixClient next;
  results::ResultsStore store{"data/channels"};
};

class ChannelTest : public velorin::testing::RegistryTest {
 protected:
  // A client is made for one token, so the tests of a stale and a fresh token build two of them.
  HelixClient helixWith(const std::string& token) const {
    apiclient::helix::HelixOptions options;
    options.use_cache = true;
    options.bearer_token = token;
    return std::make_shared<const apiclient::helix::Helix>(CLIENT_ID, options);
  }
  // A channel looked up with `client` as the owner's current one (one of TOKEN when null).
  std::shared_ptr<Channel> makeChannel(ChannelId id, HelixClient client = nullptr) {
    // The user must be known to the sandbox by now: the Channel constructor looks it up and throws
    // when there is none.
    owner.current = client ? client : helixWith(TOKEN);
    return std::make_shared<Channel>(id, owner, services());
  }
  // Lists the paths asked outside Helix, one to a line in the order the server lists them, so one
  // comparison checks both the paths and their order.
  std::string emoteRequestPaths() const {
    std::string paths;
    for (const auto& request : server.requests())
      if (!request.path.starts_with("/helix")) paths += request.path + "\n";
    return paths;
  }

  // Channels get this owner by reference; those that the tests keep are locals and so are gone
  // before it.
  FakeOwner owner;
};

std::vector<std::string> namesOf(const std::vector<Emote>& emotes) {
  std::vector<std::string> names;
  for (const auto& emote : emotes)
    names.push_back(emote.name);
  return names;
}

TEST_F(ChannelTest, TakesTheHelixUsersFieldsAndKeepsTheDisplayNamesCapitals) {
  addChannelUser(111, "SomeStreamer");
  const auto channel = makeChannel(111);
  EXPECT_EQ(channel->getId(), 111);
  EXPECT_EQ(channel->getName(), "SomeStreamer");
  EXPECT_EQ(channel->getDesc(), "Streams every day.");
  EXPECT_EQ(channel->getImg(),
            "https://static-cdn.jtvnw.net/jtv_user_pictures/111-profile_image.png");
  channel->populateEmotes();
  // BTTV and the subscriber emotes are asked by the channel's id, FFZ by its name in lower case.
  EXPECT_EQ(emoteRequestPaths(),
            "/bttv/3/cached/users/twitch/111\n/subs/api/v4/channels/111\n"
            "/ffz/v1/room/somestreamer\n");
}

TEST_F(ChannelTest, FailsWithoutAHelixClientOrAUser) {
  velorin::testing::ConsoleCapture printed;
  // Built directly because makeChannel() would give the owner a client, and this case needs it to
  // have none.
  EXPECT_THROW(Channel(111, owner, services()), std::runtime_error);
  EXPECT_EQ(printed.text(), "Helix doesn't exist\n");
  EXPECT_THROW(makeChannel(999), std::runtime_error);
  // text() hands over what was printed since the last read, so the empty text shows that a missing
  // user throws without a message.
  EXPECT_EQ(printed.text(), "");
}

TEST_F(ChannelTest, RefusesADisplayNameThatCannotNameAFolder) {
  // The login is harmless here; the display name is what gets refused, since ".." as a folder
  // would mean the parent folder.
  helix.add_user(sandbox::makeUser("111", "dots", ".."));
  EXPECT_THROW(makeChannel(111), std::runtime_error);
}

TEST_F(ChannelTest, A401RefreshesTheTokenThroughTheOwnerAndTriesAgain) {
  addChannelUser(111, "SomeStreamer");
  // The sandbox accepts "fresh" but was not told of "stale". The first look-up gets a 401, the
  // owner swaps in `next`, and the second try succeeds.
  helix.accept_token("fresh");
  owner.next = helixWith("fresh");
  const auto stale = helixWith("stale");
  velorin::testing::ConsoleCapture printed;
  const auto channel = makeChannel(111, stale);
  EXPECT_EQ(printed.text(), "401 Unauthorized error, refreshing access token. Videos\nFinished\n");
  EXPECT_EQ(owner.refreshes, 1);
  EXPECT_EQ(channel->getName(), "SomeStreamer");
}

TEST_F(ChannelTest, AnotherStatusIsTriedAgainUpToTheBoundThenThrown) {
  // One scripted reply is enough: it answers all the tries that follow.
  server.script("GET", helix.path("users"), {Reply::json("{}", 500)});
  velorin::testing::ConsoleCapture printed;
  try {
    makeChannel(111);
    FAIL() << "expected HttpStatusError";
  } catch (const apiclient::HttpStatusError& error) {
    EXPECT_EQ(error.status(), 500);
  }
  std::string expected;
  // The failing last try prints its line too, so the lines, the requests and the bound are the
  // same number. Taking the bound from the constant keeps the test right when it changes.
  for (int i = 0; i < apiclient::helix::TokenRetryAttempts::kChannelLookup; ++i)
    expected += "Other error received: 500\n";
  EXPECT_EQ(printed.text(), expected);
  EXPECT_EQ(requests_to(helix.path("users")).size(),
            static_cast<std::size_t>(apiclient::helix::TokenRetryAttempts::kChannelLookup));
}

TEST_F(ChannelTest, FillsTheCatalogueFromTheThreeServices) {
  addChannelUser(111, "SomeStreamer");
  emotes.set_bttv(111, {{"catJAM", "5f1b0186"}, {"KEKW", "5e9c6c18"}});
  // A 404 from one service prints two lines and leaves its list empty, but the fetch goes on: the
  // FFZ emote below still arrives.
  server.script("GET", emotes.sub_emotes_path(111), {Reply::json("{}", 404)});
  emotes.set_ffz("somestreamer", 7, {{"OMEGALUL", "//cdn.ffz.example/emote/1/1"}});
  const auto channel = makeChannel(111);
  velorin::testing::ConsoleCapture printed;
  channel->populateEmotes();
  EXPECT_EQ(printed.text(),
            "Unable to complete get request for Twitch Sub Emotes\nError code: 404\n");
  const auto catalogue = channel->getEmotes();
  EXPECT_EQ(catalogue.bttvEmotes,
            (std::vector<Emote>{{"catJAM", "https://cdn.bttv.example/emote/5f1b0186/1x"},
                                {"KEKW", "https://cdn.bttv.example/emote/5e9c6c18/1x"}}));
  EXPECT_TRUE(catalogue.twitchEmotes.empty());
  // The FFZ address is kept as the service gave it, without a scheme, whereas a BTTV address is
  // built from the emote's id.
  EXPECT_EQ(catalogue.ffEmotes, (std::vector<Emote>{{"OMEGALUL", "//cdn.ffz.example/emote/1/1"}}));
}

TEST_F(ChannelTest, SubscriberEmotesGetTheirPictureOnTwitchsCdnByTheirId) {
  addChannelUser(111, "SomeStreamer");
  // Two usable ids, one that would change the path of the address, and an empty one. Emotes with
  // an unusable id stay in the list, with an empty address.
  emotes.set_sub_emotes_with_ids(
      111, {{"a1", "301"}, {"b2", "emotesv2_0fe3"}, {"c3", "../../x"}, {"d4", ""}});
  const auto channel = makeChannel(111);
  channel->populateEmotes();
  EXPECT_EQ(channel->getEmotes().twitchEmotes,
            (std::vector<Emote>{
                {"a1", "https://emotes.twitch.example/emoticons/v2/301/default/dark/1.0"},
                {"b2", "https://emotes.twitch.example/emoticons/v2/emotesv2_0fe3/default/dark/1.0"},
                {"c3", ""},  // not an id: no address is made of it
                {"d4", ""}}));
}

TEST_F(ChannelTest, SortsEachListByLowerCaseNameKeepingTheAnswersOrderForTies) {
  addChannelUser(111, "SomeStreamer");
  emotes.set_sub_emotes(111, {"b", "A", "a", "B"});
  const auto channel = makeChannel(111);
  channel->populateEmotes();
  // "A" and "a" tie in lower case and keep the order of the answer, as do "b" and "B". An unstable
  // sort could swap them.
  EXPECT_EQ(namesOf(channel->getEmotes().twitchEmotes),
            (std::vector<std::string>{"A", "a", "b", "B"}));
}

TEST_F(ChannelTest, ATimedOutTryIsSentAgain) {
  addChannelUser(111, "SomeStreamer");
  auto slow = Reply::json(R"({"sharedEmotes":[]})");
  slow.delay = Channel::kEmoteFetchLimit + 5s;  // well past the limit, even when loaded
  // The first request gets the slow reply and the second the quick one, so finding "Late" proves
  // that the request was sent again.
  server.script("GET", emotes.bttv_path(111),
                {slow, Reply::json(R"({"sharedEmotes":[{"id":"1","code":"Late"}]})")});
  const auto channel = makeChannel(111);
  velorin::testing::ConsoleCapture printed;
  channel->populateEmotes();
  const std::string output = printed.text();
  // The rest of the second line isn't fixed here, so only the start and the number of lines are
  // checked. Two lines mean a single timeout.
  EXPECT_TRUE(output.starts_with("BTTV Request timed out\n[\"GET ")) << output;
  EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 2) << output;
  EXPECT_EQ(namesOf(channel->getEmotes().bttvEmotes), std::vector<std::string>{"Late"});
}

TEST_F(ChannelTest, AnAnswerThatIsNotTheExpectedJsonEndsTheFetchKeepingWhatCameBefore) {
  addChannelUser(111, "SomeStreamer");
  emotes.set_bttv(111, {{"KEKW", "1"}});
  // A successful status with the wrong content, unlike a 404, makes populateEmotes() throw. BTTV
  // was stored before that and stays; FFZ comes after and is not asked.
  server.script("GET", emotes.sub_emotes_path(111), {Reply::json(R"({"no_emotes":[]})")});
  const auto channel = makeChannel(111);
  EXPECT_ANY_THROW(channel->populateEmotes());
  EXPECT_EQ(namesOf(channel->getEmotes().bttvEmotes), std::vector<std::string>{"KEKW"});
  EXPECT_TRUE(requests_to(emotes.ffz_path("somestreamer")).empty());
}

TEST_F(ChannelTest, CategoryOperationsKeepTheirRulesAndMessages) {
  addChannelUser(111, "SomeStreamer");
  const auto channel = makeChannel(111);
  channel->addCategory("laugh", 111);
  channel->addCategory(std::make_shared<Category>("hype", 111));
  channel->addCategory("Cheer", 111);
  const std::vector<std::string> order{"Cheer", "hype", "laugh"};
  std::vector<std::string> types;
  for (const auto& category : channel->getCategories())
    types.push_back(category->getType());
  EXPECT_EQ(types, order);

  // Both overloads of addCategory, by name and by object, must refuse a duplicate with the same
  // error and the same printed line.
  for (const bool asText : {true, false}) {
    velorin::testing::ConsoleCapture printed;
    try {
      if (asText)
        channel->addCategory("hype", 111);
      else
        channel->addCategory(std::make_shared<Category>("hype", 111));
      ADD_FAILURE() << "expected a duplicate error";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "Category type is a duplicate.");
    }
    EXPECT_EQ(printed.text(), "Type hype already exists!\n");
  }
  EXPECT_EQ(channel->getCategories().size(), 3u);

  velorin::testing::ConsoleCapture printed;
  EXPECT_THROW(channel->removeCategory("nope"), std::runtime_error);
  EXPECT_EQ(printed.text(), "Type nope does not exist!\n");
  channel->removeCategory("Cheer");
  EXPECT_EQ(channel->getCategory("Cheer"), nullptr);

  // An unknown type is treated differently by each operation: getCategory() answers null,
  // removeCategory() throws a runtime_error, addEmotesToCategory() throws out_of_range with the
  // type as its text, and replaceCategoryEmotes() only prints a line.
  try {
    channel->addEmotesToCategory("nope", {"a"});
    ADD_FAILURE() << "expected a lookup error";
  } catch (const std::out_of_range& error) {
    EXPECT_STREQ(error.what(), "nope");
  }
  channel->addEmotesToCategory("laugh", {"a", "x"});
  // Drops what was printed so far, so the next check sees the output of the two replacements
  // alone.
  printed.forget();
  channel->replaceCategoryEmotes("laugh", {"x", "y"});
  channel->replaceCategoryEmotes("nope", {"x"});
  EXPECT_EQ(printed.text(), "Set emotes!\nInvalid category specified\n");
  // The earlier "a" is gone and "x" appears once: the new list replaces the old one and is not
  // merged into it.
  EXPECT_EQ(channel->getCategory("laugh")->getSortedEmotes(), (std::vector<std::string>{"x", "y"}));
}

TEST_F(ChannelTest, CategoriesAreSharedSafelyBetweenThreads) {
  addChannelUser(111, "SomeStreamer");
  const auto channel = makeChannel(111);
  std::thread editor([&] {
    for (int i = 0; i < 200; ++i) {
      channel->addCategory("type" + std::to_string(i), 111);
    }
  });
  // Every list a reader takes is whole: distinct categories, each one the editor added, and
  // every one that an earlier read saw.
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const auto categories = channel->getCategories();
    std::set<std::string> types;
    for (const auto& category : categories)
      types.insert(category->getType());
    // The set drops repeated names, so a smaller size would reveal a category listed twice.
    EXPECT_EQ(types.size(), categories.size());
    // std::includes needs both ranges sorted, which std::set provides.
    EXPECT_TRUE(std::includes(types.begin(), types.end(), seen.begin(), seen.end()));
    EXPECT_TRUE(std::all_of(types.begin(), types.end(),
                            [](const std::string& type) { return type.starts_with("type"); }));
    seen = std::move(types);
  }
  // Joined before the final count, because the reading loop may end while the editor is still
  // adding.
  editor.join();
  EXPECT_EQ(channel->getCategories().size(), 200u);
}

}  // namespace
}  // namespace velorin::models
