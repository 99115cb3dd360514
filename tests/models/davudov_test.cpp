/*
 * Exercises the channel registry end to end against fake HTTP services supplied by the fixture:
 * token requests, loading a channel list, adding, removing and searching for channels, and
 * refreshing while another thread reads. The usual order is to write the settings, construct the
 * registry, call setupConfig for a token and a client, then work with channels. The fake services
 * share their state with the test body, so replies and failures are arranged before the call that
 * meets them. Tokens are numbered as they are issued, so the number in a bearer value tells how
 * many requests have succeeded.
 */
#include "models/davudov.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <thread>

#include "apiclient/helix/helix.h"
#include "config/ini.h"
#include "support/console_capture.h"
#include "support/registry_fixture.h"

namespace velorin::models {
namespace {

using namespace std::chrono_literals;
namespace sandbox = velorin::sandbox;
using sandbox::Reply;

class DavuDovTest : public velorin::testing::RegistryTest {
 protected:
  // The client is dereferenced unchecked, so it must not be null. An unset token reads as an empty
  // string, which makes a comparison fail instead of throwing.
  std::string bearerOf(const HelixClient& client) const {
    return client->api->bearer_token.value_or("");
  }
};

TEST_F(DavuDovTest, ConstructionSendsNothing) {
  // No settings are written here, so construction must work without them as well as without a
  // request.
  const DavuDov registry(options());
  EXPECT_EQ(registry.getHelix(), nullptr);
  EXPECT_FALSE(registry.validBot());
  EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(DavuDovTest, TheTokenRequestSendsTheCredentialsInTheBodyAndBuildsAClientOnTheToken) {
  writeSettings();
  DavuDov registry(options());
  registry.setupConfig();
  const auto sent = requests_to(tokens.token_path());
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].method, "POST");
  // The empty query shows that the secret stays out of the URL, which servers and proxies commonly
  // log.
  EXPECT_EQ(sent[0].query, "");
  EXPECT_EQ(sent[0].body,
            "client_id=fakeclientid&client_secret=fakesecret&grant_type=client_credentials");
  EXPECT_EQ(sent[0].headers.find("Content-Type"), "application/x-www-form-urlencoded");
  ASSERT_NE(registry.getHelix(), nullptr);
  EXPECT_EQ(bearerOf(registry.getHelix()), "Bearer faketoken1");
  // The client keeps its base URL with a trailing slash, which the fake service's own URL lacks.
  EXPECT_EQ(registry.getHelix()->api->base_url, helix.base_url() + "/");
  EXPECT_TRUE(registry.isOauthConfigured());
  // A working client is not enough: validBot turns true after setupChannels, as the loading tests
  // below show.
  EXPECT_FALSE(registry.validBot());
}

TEST_F(DavuDovTest, CredentialsAreReadAnewAtEachRequest) {
  DavuDov registry(options());
  // There is no settings file yet, so reading it throws before a request is made.
  EXPECT_THROW(registry.setupConfig(), config::IniError);
  EXPECT_EQ(server.request_count(), 0u);
  // Empty credentials are handled differently from a missing file: a line is printed, nothing is
  // thrown and no client is built.
  writeSettings("", "");
  velorin::testing::ConsoleCapture printed;
  registry.setupConfig();
  EXPECT_EQ(printed.text(), "Unable to find credentials\n");
  EXPECT_EQ(registry.getHelix(), nullptr);
  writeSettings();
  // The same registry now picks up the new settings, so a refresh can also build the first client.
  registry.refreshToken();
  EXPECT_NE(registry.getHelix(), nullptr);
  EXPECT_FALSE(registry.isOauthConfigured());  // only setupConfig sets it
}

TEST_F(DavuDovTest, AFailedRequestLeavesTheOldClientAndNeverShowsTheSecret) {
  writeSettings();
  DavuDov registry(options());
  registry.setupConfig();
  const auto old = registry.getHelix();
  // Three failures follow: a refresh and a setup that both meet status 500, then a refresh whose
  // secret no longer matches what the service expects.
  tokens.fail_with(500);
  velorin::testing::ConsoleCapture printed;
  registry.refreshToken();
  registry.setupConfig();
  tokens.fail_with(0);
  tokens.set_credentials(CLIENT_ID, "another");
  registry.refreshToken();
  // Comparing the whole output, not searching in it, also proves that no secret was printed.
  EXPECT_EQ(printed.text(),
            "Unable to complete post request for token\n"
            "Unable to complete post request for token\n"
            "Unable to complete post request for token\n");
  // This compares pointers: a failed request must keep the very same client, not build an equal
  // one.
  EXPECT_EQ(registry.getHelix(), old);
}

TEST_F(DavuDovTest, ARefreshThatRunsOutOfTimeIsPrinted) {
  writeSettings();
  DavuDov registry(options());
  tokens.delay(DavuDov::kRefreshTokenLimit + 5s);  // well past the limit, even when loaded
  velorin::testing::ConsoleCapture printed;
  registry.refreshToken();
  EXPECT_EQ(printed.text(), "Request for refresh token timed out\n");
  EXPECT_EQ(registry.getHelix(), nullptr);
}

TEST_F(DavuDovTest, AnUnreachableTokenServiceFailsWithoutTheSecret) {
  writeSettings(CLIENT_ID, "supersecretvalue");
  auto unreachable = options();
  // Nothing normally listens on this port, so the failure comes from connecting and there is no
  // HTTP reply to inspect.
  unreachable.services.oauthUrl = "http://127.0.0.1:1/oauth2/";
  DavuDov registry(unreachable);
  try {
    registry.setupConfig();
    FAIL() << "expected ConnectError";
  } catch (const std::exception& error) {
    // The handler accepts every standard exception; what is checked is that the message does not
    // carry the secret.
    EXPECT_EQ(std::string(error.what()).find("supersecretvalue"), std::string::npos);
  }
}

TEST_F(DavuDovTest, OldClientsStayWithTheirHoldersAcrossTwoRefreshes) {
  writeSettings();
  DavuDov registry(options());
  registry.setupConfig();
  const auto held = registry.getHelix();
  registry.refreshToken();
  registry.refreshToken();
  EXPECT_EQ(bearerOf(held), "Bearer faketoken1");
  // Setup took token 1 and the two refreshes took 2 and 3, while the held client still carries 1.
  EXPECT_EQ(bearerOf(registry.getHelix()), "Bearer faketoken3");
  EXPECT_EQ(held->user(apiclient::helix::UserId{1}), nullptr);  // still served
}

TEST_F(DavuDovTest, LoadsTheChannelListInFileOrderWithItsCategories) {
  writeSettings();
  addChannelUser(222, "Second");
  addChannelUser(111, "First");
  // 222 stands before 111 so that file order can be told from numeric order.
  writeChannelList("[222]\nlaugh = KEKW,LUL\nempty = \n\n[111]\n\n");
  DavuDov registry(options());
  registry.setupConfig();
  registry.setupChannels();
  EXPECT_TRUE(registry.validBot());
  const auto infos = registry.getChannels();
  ASSERT_EQ(infos.size(), 2u);
  EXPECT_EQ(infos[0].id, 222);
  EXPECT_EQ(infos[1].id, 111);
  EXPECT_EQ(infos[1],
            (ChannelInfo{"First", 111, "Streams every day.",
                         "https://static-cdn.jtvnw.net/jtv_user_pictures/111-profile_image.png"}));
  const auto second = registry.getChannel(222);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->getCategory("laugh")->getSortedEmotes(),
            (std::vector<std::string>{"KEKW", "LUL"}));
  // An empty value gives one empty name, not an empty list.
  EXPECT_EQ(second->getCategory("empty")->getSortedEmotes(), std::vector<std::string>{""});
  EXPECT_EQ(second->getCategory("laugh")->getChannelId(), 222);
  EXPECT_EQ(registry.getChannelInfo(111), infos[1]);
  EXPECT_EQ(registry.getChannelInfo(333), std::nullopt);
}

TEST_F(DavuDovTest, AMissingChannelListLoadsNothing) {
  writeSettings();
  DavuDov registry(options());
  registry.setupConfig();
  registry.setupChannels();
  EXPECT_TRUE(registry.getChannels().empty());
  // A missing list counts as a finished load with no channels, so the bot is still valid.
  EXPECT_TRUE(registry.validBot());
}

TEST_F(DavuDovTest, EmptyCredentialsEndTheLoadAtTheFirstChannel) {
  writeSettings("", "");
  writeChannelList("[111]\n\n");
  DavuDov registry(options());
  velorin::testing::ConsoleCapture printed;
  registry.setupConfig();
  // Setup prints its line and returns without a client; the first section then prints the second
  // line and throws, which leaves validBot false.
  EXPECT_THROW(registry.setupChannels(), std::runtime_error);
  EXPECT_EQ(printed.text(), "Unable to find credentials\nHelix doesn't exist\n");
  EXPECT_FALSE(registry.getHasChannels());
  EXPECT_FALSE(registry.validBot());
}

TEST_F(DavuDovTest, AChannelWhoseLookupsFailIsSkippedAndTheLoadGoesOn) {
  writeSettings();
  const auto other = sandbox::makeUser("222", "second", "Second");
  // Channel 111 gets a 500 and other requests get user 222. The user is captured by copy, because
  // the handler stays with the server after this local is gone.
  server.route("GET", helix.path("users"), [other](const sandbox::ReceivedRequest& request) {
    if (request.query_value("id") == "111") return Reply::json(R"({"error":"Internal"})", 500);
    return Reply::json(
        boost::json::serialize(boost::json::object{{"data", boost::json::array{other}}}));
  });
  emotes.set_none(222, "second");
  writeChannelList("[111]\n\n[222]\n\n");
  DavuDov registry(options());
  registry.setupConfig();
  velorin::testing::ConsoleCapture printed;
  registry.setupChannels();
  const std::string output = printed.text();
  EXPECT_NE(output.find("Other error received: 500\n"), std::string::npos) << output;
  ASSERT_EQ(registry.getChannels().size(), 1u);
  EXPECT_EQ(registry.getChannels()[0].id, 222);
  EXPECT_TRUE(registry.validBot());
}

TEST_F(DavuDovTest, AStaleTokenDuringTheLoadIsRefreshedAndTheSectionLoaded) {
  writeSettings();
  addChannelUser(111, "First");
  writeChannelList("[111]\nhype = Pog\n\n");
  DavuDov registry(options());
  registry.setupConfig();
  // Token 1 is now stale, so the load has to obtain token 2 and repeat the refused work, or the
  // section would be lost.
  tokens.expire_tokens();
  registry.setupChannels();
  EXPECT_EQ(tokens.tokens().size(), 2u);
  EXPECT_EQ(registry.getChannels().size(), 1u);
  EXPECT_EQ(bearerOf(registry.getHelix()), "Bearer faketoken2");
}

TEST_F(DavuDovTest, RegistrationFetchesTheCatalogueFirstAndReplacesInPlace) {
  writeSettings();
  addChannelUser(111, "First");
  addChannelUser(222, "Second");
  DavuDov registry(options());
  registry.setupConfig();
  registry.addChannel(registry.makeChannel(111));
  registry.addChannel(registry.makeChannel(222));
  // Adding a second object for 111 must swap it in at index 0, not append it behind 222.
  const auto again = registry.makeChannel(111);
  registry.addChannel(again);
  EXPECT_EQ(registry.getChannel(111), again);
  EXPECT_EQ(registry.getChannels()[0].id, 111);

  addChannelUser(333, "Third");
  // The emote reply is not JSON, so registering 333 throws, and the null check afterwards shows
  // that no half-built channel stays behind.
  server.script("GET", emotes.bttv_path(333), {Reply::text(200, "not json")});
  EXPECT_ANY_THROW(registry.addChannel(registry.makeChannel(333)));
  EXPECT_EQ(registry.getChannel(333), nullptr);
}

TEST_F(DavuDovTest, RemovalOfAnUnknownChannelIsAnError) {
  writeSettings();
  addChannelUser(111, "First");
  DavuDov registry(options());
  registry.setupConfig();
  registry.addChannel(registry.makeChannel(111));
  registry.removeChannel(111);
  EXPECT_TRUE(registry.getChannels().empty());
  velorin::testing::ConsoleCapture printed;
  try {
    registry.removeChannel(111);
    FAIL() << "expected an error";
  } catch (const std::runtime_error& error) {
    // The message is both thrown and printed, the printed form with a newline.
    EXPECT_STREQ(error.what(), "Channel doesn't exist.");
  }
  EXPECT_EQ(printed.text(), "Channel doesn't exist.\n");
}

TEST_F(DavuDovTest, SearchAnswersTheFoundOrTheNotFoundRecord) {
  writeSettings();
  addChannelUser(111, "First");
  DavuDov registry(options());
  velorin::testing::ConsoleCapture printed;
  // Without setupConfig there is no client, so the search reports that, sets one up itself and
  // still answers.
  const auto found = registry.searchForChannel("first");
  EXPECT_EQ(printed.text(), "Helix creation failed\n");
  EXPECT_EQ(found.status, 200);
  EXPECT_EQ(found.id, "111");
  EXPECT_EQ(found.displayName, "First");
  EXPECT_EQ(found.desc, "Streams every day.");
  EXPECT_EQ(found.imgURL, "https://static-cdn.jtvnw.net/jtv_user_pictures/111-profile_image.png");
  EXPECT_EQ(registry.searchForChannel("nobody").status, 404);

  server.script("GET", helix.path("users"), {Reply::json(R"({"error":"Bad Request"})", 400)});
  const auto before = requests_to(helix.path("users")).size();
  // A 400 from the service becomes the same 404 record as an unknown login, and the count below
  // shows it is not retried.
  EXPECT_EQ(registry.searchForChannel("bad login!").status, 404);
  EXPECT_EQ(requests_to(helix.path("users")).size(), before + 1);
}

TEST_F(DavuDovTest, SearchSetsTheClientUpAgainAfterA401) {
  writeSettings();
  addChannelUser(111, "First");
  DavuDov registry(options());
  registry.setupConfig();
  tokens.expire_tokens();
  EXPECT_EQ(registry.searchForChannel("first").status, 200);
  EXPECT_EQ(tokens.tokens().size(), 2u);
}

TEST_F(DavuDovTest, RefreshesAndReadsRunSafelyTogether) {
  writeSettings();
  addChannelUser(111, "First");
  DavuDov registry(options());
  registry.setupConfig();
  registry.addChannel(registry.makeChannel(111));
  std::thread refresher([&] {
    for (int i = 0; i < 5; ++i)
      registry.refreshToken();
  });
  // A refresh must replace the client in one step: a reader that saw null in between would fail
  // here.
  for (int i = 0; i < 50; ++i) {
    EXPECT_NE(registry.getHelix(), nullptr);
    EXPECT_EQ(registry.getChannels().size(), 1u);
    EXPECT_TRUE(registry.isOauthConfigured());
  }
  // Join before the last check, so that all five refreshes are done: one token from setup plus
  // five makes number 6. The thread also uses the registry by reference and must end before it
  // does.
  refresher.join();
  EXPECT_EQ(bearerOf(registry.getHelix()), "Bearer faketoken6");
}

}  // namespace
}  // namespace velorin::models
