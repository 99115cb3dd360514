#include "apiclient/tmi/resources/chatters.h"

#include <gtest/gtest.h>

#include "apiclient/errors.h"
#include "apiclient/helix/helix.h"
#include "apiclient/tmi/tmi.h"
#include "support/twitch_fixture.h"

namespace velorin::apiclient::tmi {
namespace {

namespace sandbox = velorin::sandbox;

class ChattersTest : public velorin::testing::TwitchTest {
 protected:
  static std::vector<std::string> listed(const std::vector<Chatters::Element>& chatters) {
    std::vector<std::string> names;
    for (const auto& chatter : chatters)
      names.push_back(chatter->type + ":" + chatter->name);
    return names;
  }
};

TEST_F(ChattersTest, GroupsInTheirOrderWithUnknownKeysInTypesOnly) {
  tmi.set_chatters("star", sandbox::makeChattersAnswer({{"viewers", {"v1", "v2"}},
                                                        {"moderators", {"mod"}},
                                                        {"partners", {"p1"}},
                                                        {"broadcaster", {"star"}},
                                                        {"vips", {"v1"}},
                                                        {"global_mods", {}},
                                                        {"admins", {"adm"}},
                                                        {"staff", {"stf"}}},
                                                       42));
  const Chatters chatters = TMI(CLIENT_ID).chatters("star");
  EXPECT_EQ(chatters.count, 42) << "copied, not counted";
  EXPECT_EQ(chatters.types,
            (std::vector<std::string>{"viewers", "moderators", "partners", "broadcaster", "vips",
                                      "global_mods", "admins", "staff"}));
  const std::vector<std::string> all = {"broadcaster:star", "vip:v1",    "moderator:mod",
                                        "staff:stf",        "admin:adm", "viewer:v1",
                                        "viewer:v2"};
  EXPECT_EQ(listed(chatters.all()), all);
  std::vector<std::string> iterated;
  for (const auto& chatter : chatters)
    iterated.push_back(chatter->type + ":" + chatter->name);
  EXPECT_EQ(iterated, all);
  EXPECT_EQ(chatters[0]->name, "star");
  EXPECT_EQ(chatters[6]->name, "v2");
  EXPECT_THROW(chatters[7], std::out_of_range);
  EXPECT_EQ(listed(chatters.vips), std::vector<std::string>{"vip:v1"});
  EXPECT_TRUE(chatters.global_mods.empty());
  EXPECT_TRUE(chatters[0]->data.empty());
}

TEST_F(ChattersTest, MissingMembersGiveDefaults) {
  tmi.set_chatters("empty", boost::json::object{{"_links", boost::json::object()}});
  const Chatters chatters = TMI(CLIENT_ID).chatters("empty");
  EXPECT_EQ(chatters.count, -1);
  EXPECT_TRUE(chatters.types.empty());
  EXPECT_TRUE(chatters.all().empty());
}

TEST_F(ChattersTest, SendsOneRequestToTheChatOfTheLogin) {
  tmi.set_chatters("star", sandbox::makeChattersAnswer({{"viewers", {"v1"}}}));
  FacadeOptions options;
  options.bearer_token = "Bearer ABC";
  TMI(CLIENT_ID, options).chatters("star");
  const auto sent = requests_to(tmi.chatters_path("star"));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].query, "");
  EXPECT_EQ(sent[0].headers.find("Authorization"), "Bearer abc");
  EXPECT_EQ(sent[0].headers.find("Client-ID"), CLIENT_ID);
}

TEST_F(ChattersTest, CachingClientAsksOnce) {
  tmi.set_chatters("star", sandbox::makeChattersAnswer({{"viewers", {"v1"}}}));
  FacadeOptions options;
  options.use_cache = true;
  const TMI facade(CLIENT_ID, options);
  facade.chatters("star");
  facade.chatters("star");
  EXPECT_EQ(requests_to(tmi.chatters_path("star")).size(), 1u);
}

TEST_F(ChattersTest, ErrorStatusReachesTheCaller) {
  EXPECT_THROW(TMI(CLIENT_ID).chatters("nobody"), HttpStatusError);
}

TEST_F(ChattersTest, LoginThatIsNotOnePathSegmentIsRefused) {
  for (const std::string login : {"../users", "a/b", "", ".."})
    EXPECT_THROW(TMI(CLIENT_ID).chatters(login), std::invalid_argument) << login;
  EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(ChattersTest, ChatterUserIsAHelixLookUpWithTheSameSettings) {
  helix.add_user(sandbox::makeUser("9", "viewer9"));
  tmi.set_chatters("star", sandbox::makeChattersAnswer({{"viewers", {"viewer9", "gone"}}}));
  FacadeOptions options;
  options.bearer_token = std::string("bearer ") + TOKEN;
  const TMI facade(CLIENT_ID, options);
  const Chatters chatters = facade.chatters("star");
  EXPECT_EQ(chatters[0]->user()->id, "9");
  EXPECT_EQ(chatters[1]->user(), nullptr);
  const auto lookups = requests_to("/helix/users");
  ASSERT_EQ(lookups.size(), 2u);
  EXPECT_EQ(lookups[0].query, "login=viewer9");
  EXPECT_EQ(lookups[0].headers.find("Authorization"), std::string("Bearer ") + TOKEN);
  // The chatter list's own client still reaches the chatters service.
  EXPECT_EQ(facade.api->base_url, tmi.base_url());
  facade.chatters("star");
  EXPECT_EQ(requests_to(tmi.chatters_path("star")).size(), 2u);
}

TEST_F(ChattersTest, UserChattersUseTheUsersClientSettings) {
  helix.add_user(sandbox::makeUser("1", "star"));
  tmi.set_chatters("star", sandbox::makeChattersAnswer({{"broadcaster", {"star"}}}));
  const auto star = client(false).user("star");
  const Chatters chatters = star->chatters();
  EXPECT_EQ(chatters[0]->type, "broadcaster");
  const auto sent = requests_to(tmi.chatters_path("star"));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].headers.find("Authorization"), std::string("Bearer ") + TOKEN);
  EXPECT_EQ(star->_api->base_url, helix.base_url());
}

}  // namespace
}  // namespace velorin::apiclient::tmi
