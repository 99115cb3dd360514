// The results commands' answers and console lines, on a store in a temporary folder.
#include "app/results_commands.h"

#include <gtest/gtest.h>
#include <boost/json.hpp>

#include <algorithm>
#include <fstream>

#include "support/console_capture.h"
#include "support/temp_dir.h"

namespace velorin::app {
namespace {

namespace fs = std::filesystem;
namespace json = boost::json;

// Gives each test a store on its own temporary folder and captures the console from the start.
// dir_ must stay declared before store_, because members are built in that order and store_ is
// built from the folder's path.
class ResultsCommandsTest : public ::testing::Test {
 protected:
  void writeFile(const fs::path& relative, std::string_view content) {
    fs::create_directories((dir_.path() / relative).parent_path());
    std::ofstream(dir_.path() / relative) << content;
  }
  json::object resultsOf(std::string_view video, const std::vector<std::string>& types) {
    return videoResults(store_, "Chan", video, types);
  }

  testing::TempDir dir_;
  results::ResultsStore store_{dir_.path()};
  velorin::testing::ConsoleCapture printed_;
};

// The spaces around the channel name are ignored. The ids are sorted before the comparison because
// a folder listing comes in no fixed order.
TEST_F(ResultsCommandsTest, UserVideosAreNumbers) {
  fs::create_directories(dir_.path() / "Chan/123");
  fs::create_directories(dir_.path() / "Chan/456");
  auto ids = getUserVideos(store_, " Chan ");
  std::sort(ids.begin(), ids.end(),
            [](const json::value& a, const json::value& b) { return a.as_int64() < b.as_int64(); });
  EXPECT_EQ(json::serialize(ids), "[123,456]");
  EXPECT_EQ(printed_.text(), "");
}

// One folder name that is not a number empties the whole answer: 123 is not returned on its own,
// and the console line names abc.
TEST_F(ResultsCommandsTest, UserVideosAreEmptyAfterAConsoleLineWhenTheyCannotBeListed) {
  fs::create_directories(dir_.path() / "Chan/123");
  fs::create_directories(dir_.path() / "Chan/abc");
  EXPECT_EQ(getUserVideos(store_, "Nobody"), json::array());
  EXPECT_EQ(printed_.text(), "Channel folder not found\n");
  EXPECT_EQ(getUserVideos(store_, "Chan"), json::array());
  EXPECT_NE(printed_.text().find("abc"), std::string::npos);
}

// The second call asks for the same video, now deleted, so it takes the failure path and prints
// the same text that it answers. The spaces in " 42 " are ignored.
TEST_F(ResultsCommandsTest, RemoveVideoAnswersSuccessThenNotFound) {
  writeFile("Chan/42/laugh/timestamps.txt", "0h0m1s-0h0m2s\n");
  EXPECT_EQ(json::serialize(removeVideo(store_, "Chan", " 42 ")),
            R"({"success":"Video was successfully deleted"})");
  EXPECT_EQ(printed_.text(), "");
  EXPECT_EQ(json::serialize(removeVideo(store_, "Chan", "42")),
            R"({"error":"Video file not found"})");
  EXPECT_EQ(printed_.text(), "Video file not found\n");
}

// A type with no file gives {}, while a file with no lines gives [], so a caller can tell "not
// there" from "nothing found". The first line ends in \r\n and must still give the end 0h12m40s
// without the \r. Video 7 has no folder at all, which is an error for the whole answer.
TEST_F(ResultsCommandsTest, VideoResultsGiveListsForFilesAndEmptyRecordsForMissingFiles) {
  writeFile("Chan/42/laugh/timestamps.txt", "0h12m5s-0h12m40s\r\n1h0m0s-1h0m30s\n");
  writeFile("Chan/42/sad/timestamps.txt", "");
  EXPECT_EQ(json::serialize(resultsOf("42", {"laugh", "new", "sad"})),
            R"({"laugh":[{"start":"0h12m5s","end":"0h12m40s"},{"start":"1h0m0s","end":"1h0m30s"}],)"
            R"("new":{},"sad":[]})");
  EXPECT_EQ(json::serialize(resultsOf("7", {"laugh"})), R"({"error":"Video was not processed"})");
}

// The blank line between two good ones is the unreadable line. It turns the whole answer into an
// error, so the good ranges before and after it are not returned.
TEST_F(ResultsCommandsTest, VideoResultsWithAnUnreadableLineAreAnErrorAfterTwoConsoleLines) {
  writeFile("Chan/42/laugh/timestamps.txt", "0h0m1s-0h0m2s\n\n0h0m3s-0h0m4s\n");
  EXPECT_EQ(json::serialize(resultsOf("42", {"laugh"})), R"({"error":"Unable to read file"})");
  const auto lines = printed_.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].starts_with("[\"")) << lines[0];
  EXPECT_EQ(lines[1], "Exception!");
}

}  // namespace
}  // namespace velorin::app
