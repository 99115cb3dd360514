/*
 * Checks how video listings reach a page: first the conversion of a listing to JSON, then the
 * commands through a served table. A page asks with ids it numbers itself and reads either a
 * result or an error. Listing works only after initDavuDov, which needs the settings and channel
 * list written beforehand.
 */
#include "app/listing_commands.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>

#include "support/commands_fixture.h"

namespace velorin::app {
namespace {

namespace json = boost::json;
namespace sandbox = velorin::sandbox;
using velorin::testing::askPage;
using velorin::testing::PageClient;
using velorin::testing::ServedCommands;

using ListingCommandsTest = velorin::testing::CommandsTest;

TEST(ListingAnswersTest, AFailedListingIsTheErrorRecord) {
  EXPECT_EQ(json::value_from(models::VideoListing::error()),
            json::parse(R"({"error":"An unexpected error occurred."})"));
  EXPECT_EQ(json::value_from(models::VideoListing{}), json::array());
}

TEST_F(ListingCommandsTest, APageListsVideosThroughTheBridge) {
  addChannelUser(111, "First");
  helix.add_video(sandbox::makeVideo("1001", "111", "Newer", "2020-05-05T12:00:00Z"));
  helix.add_video(sandbox::makeVideo("1000", "111", "Older", "2020-05-04T12:00:00Z"));
  writeSettings();
  writeChannelList("[111]\n\n");
  const ServedCommands served(table, folder.path() / "web");
  PageClient page(served.port());
  // Before initDavuDov the command fails with a JSON-RPC error; afterwards the same call answers
  // an empty list.
  EXPECT_EQ(askPage(page, 1, "getProcessingVideos", "[]").at("error").at("code"), -32000);
  EXPECT_EQ(askPage(page, 2, "initDavuDov", "[]").at("result"), nullptr);

  const auto latest = askPage(page, 3, "getVideos", "[111]").at("result");
  ASSERT_EQ(latest.as_array().size(), 2u);
  EXPECT_EQ(latest.at(0).at("title"), "Newer");
  EXPECT_EQ(latest.at(1).at("id"), "1000");
  // A null or empty list of ids means the same as leaving it out: the latest videos.
  EXPECT_EQ(askPage(page, 4, "getVideos", "[111,null]").at("result"), latest);
  EXPECT_EQ(askPage(page, 5, "getVideos", "[111,[]]").at("result"), latest);

  // An empty folder named after the channel and the video id is enough for the listing to report
  // the video as clipped.
  std::filesystem::create_directories("data/channels/First/1000");
  const auto given = askPage(page, 6, "getVideos", R"([111,["1000"]])").at("result");
  ASSERT_EQ(given.as_array().size(), 1u);
  EXPECT_EQ(given.at(0).at("clipped"), true);
  EXPECT_EQ(given.at(0).at("channelId"), 111);

  EXPECT_EQ(askPage(page, 7, "getProcessingVideos", "[]").at("result"), json::array());
  EXPECT_EQ(askPage(page, 8, "getVideos", "[222]").at("error").at("code"), -32000);
}

}  // namespace
}  // namespace velorin::app
