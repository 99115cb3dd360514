// The clip request and results commands as a page calls them, through the real bridge.
#include "app/job_commands.h"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <boost/json.hpp>

#include <deque>

#include "app/commands.h"
#include "common/files.h"
#include "support/job_fixture.h"
#include "support/page_client.h"
#include "support/served_commands.h"

namespace velorin::app {
namespace {

namespace json = boost::json;
using velorin::testing::appendBurst;
using velorin::testing::pagesOf;

class JobCommandsTest : public velorin::testing::JobTest {
 protected:
  JobCommandsTest() {
    settings.services = services();
    registerCommands(table, bot, settings, pages);
  }

  // Calls a command and answers its JSON-RPC answer; page function calls that arrive first
  // are kept for `notification`.
  json::value ask(const std::string& method, const std::string& params = "[]") {
    const int id = ++_lastId;
    page().send(fmt::format(R"({{"jsonrpc":"2.0","id":{},"method":"{}","params":{}}})", id, method,
                            params));
    for (;;) {
      json::value message = json::parse(page().receive());
      if (!message.as_object().contains("id")) {
        _notifications.push_back(std::move(message));
        continue;
      }
      if (message.at("id") == id) return message;
    }
  }
  json::value result(const std::string& method, const std::string& params = "[]") {
    return ask(method, params).at("result");
  }
  // The next page function call.
  json::value notification() {
    if (_notifications.empty()) return json::parse(page().receive(std::chrono::seconds(20)));
    json::value next = std::move(_notifications.front());
    _notifications.pop_front();
    return next;
  }
  void setUp(const std::string& channelList) {
    writeChannelList(channelList);
    ASSERT_EQ(result("enterCredentials", R"(["fakeclientid","fakesecret"])"), nullptr);
    ASSERT_EQ(result("initDavuDov"), nullptr);
  }

  velorin::testing::PageClient& page() {
    if (!_served) {
      _served.emplace(table, folder.path() / "web", pages);
      _page.emplace(_served->port());
    }
    return *_page;
  }

  velorin::testing::WorkingDirectory inFolder{folder.path()};
  config::ServicesSettings settings;
  Bot bot;
  std::shared_ptr<bridge::PageFunctions> pages = std::make_shared<bridge::PageFunctions>();
  bridge::CommandTable table;

 private:
  std::optional<velorin::testing::ServedCommands> _served;
  std::optional<velorin::testing::PageClient> _page;
  std::deque<json::value> _notifications;
  int _lastId = 0;
};

TEST_F(JobCommandsTest, AClipRequestRunsFromEndToEnd) {
  json::array comments;
  appendBurst(comments, 100);
  appendBurst(comments, 200);
  addVideo("1000", pagesOf(comments));
  setUp("[111]\nlaugh = KEKW\nhype = PogChamp\n");
  EXPECT_EQ(result("clipVideo", R"([111,"1000"])"), nullptr);
  const json::value call = notification();
  EXPECT_EQ(call.at("method"), "videoHandler");
  EXPECT_EQ(call.at("params"),
            json::parse(R"([{"status":200,"msg":"Successfully clipped the video: Great stream )"
                        R"(recorded on 2020-05-04","id":"1000","channelId":111}])"));
  const json::value ranges =
      json::parse(R"({"hype":[],"laugh":[{"start":"0h1m30s","end":"0h1m47s"},)"
                  R"({"start":"0h3m10s","end":"0h3m27s"}]})");
  EXPECT_EQ(result("getVideoResults", R"([111,"1000"])"), ranges);
  EXPECT_EQ(result("getUserVideos", R"([" Streamer "])"), json::parse("[1000]"));
  EXPECT_EQ(result("getVideoProgress", R"([111,"1000"])"), nullptr);

  // The finished job stays findable: cancelling it changes nothing.
  EXPECT_EQ(result("cancelVideo", R"([111,"1000"])"), json::parse(R"({"status":200})"));
  EXPECT_EQ(result("getVideoResults", R"([111,"1000"])"), ranges);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(result("cancelVideo", R"([111,"2000"])"), json::parse(R"({"status":400})"));
  EXPECT_TRUE(::testing::internal::GetCapturedStdout().starts_with("Unable to cancel video\n"));

  EXPECT_EQ(result("removeVideo", R"(["Streamer"," 1000 "])"),
            json::parse(R"({"success":"Video was successfully deleted"})"));
  EXPECT_EQ(result("removeVideo", R"(["Streamer","1000"])"),
            json::parse(R"({"error":"Video file not found"})"));
  EXPECT_EQ(result("getVideoResults", R"([111,"1000"])"),
            json::parse(R"({"error":"Video was not processed"})"));
}

TEST_F(JobCommandsTest, WithoutAHelixClientVideoHandlerReceivesNull) {
  writeChannelList("");
  ASSERT_EQ(result("enterCredentials", R"(["",""])"), nullptr);
  ASSERT_EQ(result("initDavuDov"), nullptr);
  EXPECT_EQ(result("clipVideo", R"([111,"1000"])"), nullptr);
  const json::value call = notification();
  EXPECT_EQ(call.at("method"), "videoHandler");
  EXPECT_EQ(call.at("params"), json::parse("[null]"));
}

TEST_F(JobCommandsTest, VideoResultsNeedAVideoIdAndARegisteredChannel) {
  setUp("[111]\nhype = PogChamp\nlaugh = KEKW\n");
  const auto unable = json::parse(R"({"error":"Unable to process request"})");
  const auto notProcessed = json::parse(R"({"error":"Video was not processed"})");
  for (const auto& [params, expected] : std::vector<std::pair<std::string, json::value>>{
           {R"([111,""])", unable},
           {R"([111,null])", unable},
           {R"([111])", unable},
           {R"([0,"1000"])", unable},
           {R"([222,"1000"])", unable},
           {R"([111,"1000"])", notProcessed},
           {R"([111,".."])", notProcessed},
           {R"([111,"1000/laugh"])", notProcessed},
       }) {
    EXPECT_EQ(result("getVideoResults", params), expected) << params;
  }
  const auto video = folder.path() / "data" / "channels" / NAME / "1000";
  std::filesystem::create_directories(video / "laugh");
  common::writeFileAtomically(video / "laugh" / "timestamps.txt", "");
  EXPECT_EQ(result("getVideoResults", R"([111,"1000"])"), json::parse(R"({"hype":{},"laugh":[]})"));
  common::writeFileAtomically(video / "laugh" / "timestamps.txt",
                              "0h1m30s-0h1m47s\r\n\n0h3m10s-0h3m27s\n");
  EXPECT_EQ(result("getVideoResults", R"([111,"1000"])"),
            json::parse(R"({"error":"Unable to read file"})"));
}

TEST_F(JobCommandsTest, OnlyTheResultsListingAndDeletionWorkBeforeInitDavuDov) {
  for (const auto& [method, params] :
       std::vector<std::pair<std::string, std::string>>{{"clipVideo", R"([111,"1000"])"},
                                                        {"cancelVideo", R"([111,"1000"])"},
                                                        {"getVideoResults", R"([111,"1000"])"},
                                                        {"getVideoProgress", R"([111,"1000"])"}}) {
    EXPECT_TRUE(ask(method, params).as_object().contains("error")) << method;
  }
  EXPECT_EQ(result("getUserVideos", R"(["Streamer"])"), json::array());
  EXPECT_EQ(result("removeVideo", R"(["Streamer","1000"])"),
            json::parse(R"({"error":"Video file not found"})"));
}

TEST_F(JobCommandsTest, TheActivityOfAnAnalysedVideoBesideUnchangedListings) {
  json::array comments;
  appendBurst(comments, 100);
  addVideo("1000", pagesOf(comments), "2m0s");
  // Like the listing, the activity is read without the registry.
  EXPECT_EQ(result("getVideoActivity", R"(["Streamer","1000"])"), nullptr);
  setUp("[111]\nlaugh = KEKW\n");
  EXPECT_EQ(result("clipVideo", R"([111,"1000"])"), nullptr);
  ASSERT_EQ(notification().at("params").at(0).at("status"), 200);

  const auto activity =
      json::parse(R"({"bucket":10,"duration":120,"total":[0,0,0,0,0,0,0,0,0,0,10,5],)"
                  R"("categories":{"laugh":[0,0,0,0,0,0,0,0,0,0,8,0]}})");
  EXPECT_EQ(result("getVideoActivity", R"(["Streamer","1000"])"), activity);
  EXPECT_EQ(result("getVideoActivity", R"([" Streamer "," 1000 "])"), activity);
  EXPECT_EQ(result("getUserVideos", R"(["Streamer"])"), json::parse("[1000]"));
  EXPECT_EQ(result("getVideoResults", R"([111,"1000"])"),
            json::parse(R"({"laugh":[{"start":"0h1m30s","end":"0h1m47s"}]})"));
  for (const char* params :
       {R"(["Streamer","1001"])", R"(["Streamer",".."])", R"(["Streamer","1000/laugh"])",
        R"(["..","Streamer"])", R"(["Streamer/1000",".."])", R"(["","1000"])"}) {
    EXPECT_EQ(result("getVideoActivity", params), nullptr) << params;
  }
  // A video analysed before the activity was counted has only its ranges.
  std::filesystem::remove(folder.path() / "data" / "channels" / NAME / "1000" / "activity.json");
  EXPECT_EQ(result("getVideoActivity", R"(["Streamer","1000"])"), nullptr);
}

}  // namespace
}  // namespace velorin::app
