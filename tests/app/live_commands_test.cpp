/*
 * Runs the live recording commands directly on the command table and reads back the file they
 * write. `call` returns a command's answer or lets its exception through. The watcher and the
 * commands share one list file, so a change made by setLiveRecording shows both on disk and in
 * getLiveState.
 */
#include "app/live_commands.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>

#include "common/files.h"
#include "support/commands_fixture.h"

namespace velorin::app {
namespace {

namespace json = boost::json;

class LiveCommandsTest : public velorin::testing::CommandsTest {
 protected:
  LiveCommandsTest() {
    watcher = std::make_unique<live::Watcher>(watcherOptions(settings, bot, file, pages));
    registerLiveCommands(table, bot, *watcher, file);
  }

  config::LiveListFile file{"config/live.ini"};
  std::shared_ptr<bridge::PageFunctions> pages = std::make_shared<bridge::PageFunctions>();
  // Declared last so that it is destroyed first, before the file and page functions it was built
  // with.
  std::unique_ptr<live::Watcher> watcher;
};

TEST_F(LiveCommandsTest, TheWatchListHoldsRegisteredChannelsByNameOrLogin) {
  addChannelUser(111, "First");
  addChannelUser(222, "Second");
  writeSettings();
  writeChannelList("[111]\n\n[222]\n\n");
  call("initDavuDov");
  EXPECT_EQ(call("setLiveRecording", {"FIRST", true}), nullptr);
  EXPECT_EQ(call("setLiveRecording", {"second", true}), nullptr);
  EXPECT_EQ(common::readWholeFile("config/live.ini"), "[watch]\n111 = first\n222 = second\n\n");
  EXPECT_EQ(call("setLiveRecording", {"Second", false}), nullptr);
  EXPECT_EQ(call("getLiveState"), json::parse(R"({"watched": [{"name": "first",
      "displayName": "First", "channelId": "111", "live": false}], "recordings": []})"));
  try {
    call("setLiveRecording", {"nobody", true});
    ADD_FAILURE() << "watched";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Unknown channel.");
  }
  // Switching 222 off removed its line, and the refused name left the file as it was.
  EXPECT_EQ(common::readWholeFile("config/live.ini"), "[watch]\n111 = first\n\n");
}

}  // namespace
}  // namespace velorin::app
