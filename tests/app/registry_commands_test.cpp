/*
 * Drives the bot's registry commands by name, mostly straight through the fixture's call and in
 * the last test as JSON-RPC requests from a connected page. The commands depend on order:
 * enterCredentials stores the settings, a channel list may be written beside them, and initDavuDov
 * then loads both and puts a new bot in place for the others to answer from. Before that load the
 * registry commands throw, and after a failed or empty load they answer false or an empty list.
 */
#include "app/registry_commands.h"

#include <gtest/gtest.h>

#include "support/commands_fixture.h"
#include "support/console_capture.h"

namespace velorin::app {
namespace {

using velorin::testing::askPage;
using velorin::testing::PageClient;
using velorin::testing::ServedCommands;

using RegistryCommandsTest = velorin::testing::CommandsTest;

// checkCredentials is set apart from the loop because it answers false here instead of throwing:
// it does not need the registry.
TEST_F(RegistryCommandsTest, CommandsThatNeedTheRegistryFailBeforeInitDavuDov) {
  for (const auto& [name, params] :
       std::vector<std::pair<std::string, boost::json::array>>{{"validBot", {}},
                                                               {"getChannels", {}},
                                                               {"getChannel", {111}},
                                                               {"getChannelEmotes", {111}},
                                                               {"searchChannel", {"first"}}}) {
    EXPECT_THROW(call(name, params), std::runtime_error) << name;
  }
  EXPECT_EQ(call("checkCredentials"), false);
}

// validBot answering false, where it threw before any load, shows that the new registry was
// already in place when reading the settings failed.
TEST_F(RegistryCommandsTest, InitDavuDovWithoutASettingsFileFailsAndLeavesTheNewRegistry) {
  EXPECT_THROW(call("initDavuDov"), config::IniError);
  EXPECT_EQ(call("validBot"), false);
  EXPECT_EQ(call("getChannels"), boost::json::array());
}

TEST_F(RegistryCommandsTest, EmptyCredentialsWithNoChannelsLoadButTheBotIsNotValid) {
  call("enterCredentials", {"", ""});
  velorin::testing::ConsoleCapture printed;
  call("initDavuDov");
  EXPECT_EQ(printed.text(), "Unable to find credentials\n");
  EXPECT_TRUE(bot.get()->getHasChannels());
  EXPECT_EQ(call("validBot"), false);
}

// getChannel takes 111 and 111.0 alike, but the text "111" finds nothing. For the unknown number
// 222 it answers null, while getChannelEmotes throws for the same number.
TEST_F(RegistryCommandsTest, AnswersTheLoadedChannelsByNumberOnly) {
  addChannelUser(111, "First");
  emotes.set_bttv(111, {{"KEKW", "5e9c6c18"}});
  writeChannelList("[111]\nlaugh = KEKW\n\n");
  call("enterCredentials", {CLIENT_ID, SECRET});
  EXPECT_TRUE(std::filesystem::exists("config/config.ini"));
  call("initDavuDov");
  const auto first = bot.get();
  EXPECT_EQ(call("validBot"), true);
  const boost::json::value info = boost::json::parse(
      R"(["First",111,"Streams every day.",)"
      R"("https://static-cdn.jtvnw.net/jtv_user_pictures/111-profile_image.png"])");
  EXPECT_EQ(call("getChannels"), boost::json::array{info});
  EXPECT_EQ(call("getChannel", {111}), info);
  EXPECT_EQ(call("getChannel", {111.0}), info);
  EXPECT_EQ(call("getChannel", {"111"}), nullptr);
  EXPECT_EQ(call("getChannel", {222}), nullptr);
  EXPECT_EQ(call("getChannelEmotes", {111}),
            boost::json::parse(
                R"({"ffEmotes":[],"bttvEmotes":[{"name":"KEKW",)"
                R"("imageUrl":"https://cdn.bttv.example/emote/5e9c6c18/1x"}],"twitchEmotes":[]})"));
  EXPECT_THROW(call("getChannelEmotes", {222}), std::runtime_error);
  EXPECT_EQ(
      call("searchChannel", {"first"}),
      boost::json::parse(
          R"({"status":200,"id":"111","displayName":"First","desc":"Streams every day.",)"
          R"("imgURL":"https://static-cdn.jtvnw.net/jtv_user_pictures/111-profile_image.png"})"));
  EXPECT_EQ(call("searchChannel", {"nobody"}), boost::json::parse(R"({"status":404})"));

  // Loading again must replace the bot, not add to it: the object differs from the first one and
  // the list still holds one channel.
  call("initDavuDov");
  EXPECT_NE(bot.get(), first);
  EXPECT_EQ(call("getChannels").as_array().size(), 1u);
}

TEST_F(RegistryCommandsTest, APageSetsTheBotUpThroughTheBridge) {
  addChannelUser(111, "First");
  writeChannelList("[111]\n\n");
  const ServedCommands served(table, folder.path() / "web");
  PageClient page(served.port());
  const auto ask = [&page](int id, const std::string& method, const std::string& params) {
    return askPage(page, id, method, params);
  };
  // A command that throws reaches the page as an error with code -32000, so the exception seen in
  // the direct calls becomes an answer here.
  EXPECT_EQ(ask(1, "validBot", "[]").at("error").at("code"), -32000);
  EXPECT_EQ(ask(2, "enterCredentials", R"(["fakeclientid","fakesecret"])").at("result"), nullptr);
  EXPECT_EQ(ask(3, "initDavuDov", "[]").at("result"), nullptr);
  EXPECT_EQ(ask(4, "validBot", "[]").at("result"), true);
  EXPECT_EQ(ask(5, "getChannels", "[]").at("result").at(0).at(1), 111);
  EXPECT_EQ(ask(6, "getChannel", R"(["111"])").at("result"), nullptr);
}

}  // namespace
}  // namespace velorin::app
