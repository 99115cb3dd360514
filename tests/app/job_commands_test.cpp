// The clip request and results commands as a page calls them, through the real bridge.
#include "app/job_commands.h"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <boost/json.hpp>

#include <deque>

#include "app/commands.h"
#include "app/upload_commands.h"
#include "common/files.h"
#include "support/chat_files.h"
#include "support/console_capture.h"
#include "support/job_fixture.h"
#include "support/page_client.h"
#include "support/served_commands.h"

namespace velorin::app {
namespace {

namespace json = boost::json;
using velorin::testing::appendBurst;
using velorin::testing::pagesOf;

// The answers are compared as serialized text, so this also fixes the order of the keys. An absent
// optional must leave its key out altogether; writing it as null would fail the comparison.
TEST(JobAnswersTest, RecordsCarryTheirOptionalKeysOnlyWhenTheyHaveThem) {
  using analysis::JobProgress;
  using analysis::JobResult;
  // A zero is a value, not an absence: comments 0, offset 0 and duration 0 are written out, while
  // bytesRead, size and restart vanish when they are nullopt. JobRestart{2, 4} is flattened into
  // three keys of the progress record, whereas a failure stays a nested object with the video's
  // id, channelId and title inside it.
  const std::pair<json::value, const char*> cases[] = {
      {json::value_from(JobResult::failure(404, "Not found")),
       R"({"status":404,"msg":"Not found"})"},
      {json::value_from(JobResult{200, "Done", "1000", 111, std::nullopt}),
       R"({"status":200,"msg":"Done","id":"1000","channelId":111})"},
      {json::value_from(JobResult{404, "Error", std::nullopt, std::nullopt,
                                  analysis::JobFailure{analysis::FailureKind::ReplayRefused, "1000",
                                                       111, "Great stream"}}),
       R"({"status":404,"msg":"Error","failure":{"kind":"replay-refused","id":"1000",)"
       R"("channelId":111,"title":"Great stream"}})"},
      {json::value_from(
           JobProgress{"1000", 111, 10, 109, 3600, std::nullopt, std::nullopt, std::nullopt}),
       R"({"id":"1000","channelId":111,"comments":10,"offset":109,"duration":3600})"},
      {json::value_from(JobProgress{"1000", 111, 10, 109, 0, 512, 2048, std::nullopt}),
       R"({"id":"1000","channelId":111,"comments":10,"offset":109,"duration":0,)"
       R"("bytesRead":512,"size":2048})"},
      {json::value_from(JobProgress{"1000", 111, 0, 0, 3600, std::nullopt, std::nullopt,
                                    analysis::JobRestart{2, 4}}),
       R"({"id":"1000","channelId":111,"comments":0,"offset":0,"duration":3600,)"
       R"("restart":"connection","attempt":2,"attempts":4})"},
  };
  for (const auto& [answer, expected] : cases)
    EXPECT_EQ(json::serialize(answer), expected);
}

// Serves the real command table to a page client over a local port. A command goes out through
// `ask`, its answer is matched by id, and what the program calls on the page in between is queued
// for `notification`. Tests put their files and fake videos in place first, then call `setUp`, and
// the server starts at the first use of `page`.
class JobCommandsTest : public velorin::testing::JobTest {
 protected:
  // The service addresses are filled in before the settings are handed to registerCommands, so the
  // commands are registered against the fixture's services from the start.
  JobCommandsTest() {
    settings.services = services();
    registerCommands(table, bot, settings, pages);
  }

  // Calls a command and answers its JSON-RPC answer; page function calls that arrive first
  // are kept for `notification`.
  json::value ask(const std::string& method, const std::string& params = "[]") {
    // Counting up before use gives the first request id 1 and every later one a fresh id, which is
    // what lets the loop below tell an answer from other messages. `method` and `params` are
    // pasted in unescaped, so `params` has to be valid JSON text already.
    const int id = ++_lastId;
    page().send(fmt::format(R"({{"jsonrpc":"2.0","id":{},"method":"{}","params":{}}})", id, method,
                            params));
    // A job reports from its own course of work, so its page call can arrive before the answer to
    // a command. Messages without an id are kept in arrival order; an answer with a different id
    // is dropped.
    for (;;) {
      json::value message = json::parse(page().receive());
      if (!message.as_object().contains("id")) {
        _notifications.push_back(std::move(message));
        continue;
      }
      if (message.at("id") == id) return message;
    }
  }
  // Throws when the answer is an error, because it then has no "result" key. Tests that expect an
  // error call `ask` and look at the whole answer.
  json::value result(const std::string& method, const std::string& params = "[]") {
    return ask(method, params).at("result");
  }
  // The next page function call.
  json::value notification() {
    // Queued calls come first, so the order of arrival is kept. With an empty queue the next
    // message is taken without looking for an id, which holds because `ask` has already waited for
    // its own answer and left no request open.
    if (_notifications.empty()) return json::parse(page().receive(std::chrono::seconds(20)));
    json::value next = std::move(_notifications.front());
    _notifications.pop_front();
    return next;
  }
  // Not GoogleTest's SetUp hook: it takes the channel list and each test calls it where it needs
  // it, after any step that must run before initDavuDov. An ASSERT failing in here leaves this
  // helper but not the calling test.
  void setUp(const std::string& channelList) {
    writeChannelList(channelList);
    ASSERT_EQ(result("enterCredentials", R"(["fakeclientid","fakesecret"])"), nullptr);
    ASSERT_EQ(result("initDavuDov"), nullptr);
  }

  // Starts the server on first use and connects to it; later calls return the same client. The
  // server has to come first because its port is known only once it exists. The upload handler
  // captures `this` and uses `bot` and `pages`, both of which outlive the server by their place in
  // the class.
  velorin::testing::PageClient& page() {
    if (!_served) {
      _served.emplace(
          table, folder.path() / "web", pages,
          [this](bridge::Upload upload) { return analyseUpload(bot, pages, std::move(upload)); },
          kUploadLimit);
      _page.emplace(_served->port());
    }
    return *_page;
  }

  static constexpr std::uint64_t kUploadLimit = 1024 * 1024;

  // Uploads a file as the channel page does; answers the HTTP status and the JSON answer.
  std::pair<int, json::value> upload(const std::string& name, const std::string& content,
                                     const std::string& query = "channel=111") {
    // The comma operator runs `page()` first and discards its result, so the server has been
    // started by the time `_served` is dereferenced. Without it, an upload as the first step of a
    // test would read an empty optional.
    const auto port = std::to_string((page(), _served->port()));
    // `name` and `query` go into the address as they are, so a name with spaces must arrive
    // percent-encoded. The Origin header repeats the server's own host and port, as a browser
    // would send it from a page served there.
    const auto answer = velorin::testing::httpPost(
        _served->port(), "/upload?" + query + "&name=" + name, content,
        {{"Origin", "http://127.0.0.1:" + port}, {"Content-Type", "application/octet-stream"}});
    // An empty body becomes a JSON null, since parsing an empty string would throw and hide the
    // status from the test.
    return {answer.status, answer.body.empty() ? json::value() : json::parse(answer.body)};
  }

  std::filesystem::path uploads() const { return folder.path() / "uploads"; }
  // A folder that was never created counts as empty. The existence test must stand first, because
  // is_empty throws on a missing path.
  bool noUploadLeft() const {
    return !std::filesystem::exists(uploads()) || std::filesystem::is_empty(uploads());
  }

  // Members are built in this order and destroyed in reverse. The working directory is therefore
  // in place before the bot and the table are constructed, and the page and server below are gone
  // before the table, `pages` and `bot` they use.
  velorin::testing::WorkingDirectory inFolder{folder.path()};
  config::ServicesSettings settings;
  Bot bot;
  // Shared by the registered commands, the server and the upload handler, so a job's call reaches
  // the connected page whichever way the job was started.
  std::shared_ptr<bridge::PageFunctions> pages = std::make_shared<bridge::PageFunctions>();
  bridge::CommandTable table;

 private:
  // Empty until `page()` is first called. The client is declared after the server so that it is
  // destroyed before it.
  std::optional<velorin::testing::ServedCommands> _served;
  std::optional<velorin::testing::PageClient> _page;
  std::deque<json::value> _notifications;
  int _lastId = 0;
};

// Each burst yields one range for laugh: the one at second 100 gives 0h1m30s to 0h1m47s, that is
// seconds 90 to 107, and the one at 200 gives 190 to 207. Nothing in the bursts counts for hype,
// whose list is present but empty.
TEST_F(JobCommandsTest, AClipRequestRunsFromEndToEnd) {
  json::array comments;
  appendBurst(comments, 100);
  appendBurst(comments, 200);
  addVideo("1000", pagesOf(comments));
  setUp("[111]\nlaugh = KEKW\nhype = PogChamp\n");
  // The null result says that the request was taken, not how it ended. The outcome comes as a
  // videoHandler call, and the results may be read only after waiting for it.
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
  // The listing accepts spaces around the channel name and answers the ids as numbers, although
  // requests pass them as strings. Progress is null again once the job has finished.
  EXPECT_EQ(result("getUserVideos", R"([" Streamer "])"), json::parse("[1000]"));
  EXPECT_EQ(result("getVideoProgress", R"([111,"1000"])"), nullptr);

  // The finished job stays findable: cancelling it changes nothing.
  EXPECT_EQ(result("cancelVideo", R"([111,"1000"])"), json::parse(R"({"status":200})"));
  EXPECT_EQ(result("getVideoResults", R"([111,"1000"])"), ranges);
  // Capturing starts right before the cancel that fails, so nothing printed earlier can stand in
  // front of the expected message. An unknown video gives status 400, the finished one above gave
  // 200.
  velorin::testing::ConsoleCapture printed;
  EXPECT_EQ(result("cancelVideo", R"([111,"2000"])"), json::parse(R"({"status":400})"));
  EXPECT_TRUE(printed.text().starts_with("Unable to cancel video\n"));

  // The id is accepted with spaces around it. The second removal finds nothing left to delete, and
  // the results then read as those of a video that was never processed.
  EXPECT_EQ(result("removeVideo", R"(["Streamer"," 1000 "])"),
            json::parse(R"({"success":"Video was successfully deleted"})"));
  EXPECT_EQ(result("removeVideo", R"(["Streamer","1000"])"),
            json::parse(R"({"error":"Video file not found"})"));
  EXPECT_EQ(result("getVideoResults", R"([111,"1000"])"),
            json::parse(R"({"error":"Video was not processed"})"));
}

// Empty credentials are no error for either command, and clipVideo is answered with null as usual.
// The page learns that nothing could be run from a videoHandler call whose single parameter is
// null.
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
  // Two refusals are told apart. A missing, null or empty id and a channel that is not in the
  // list, such as 0 or 222, make the request itself unusable. With channel 111 and some id, the
  // request is understood but no results are found, and ".." or an id containing a slash ends
  // there too.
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
  // Results laid out by hand for one of the two categories. Hype has no folder and reads as an
  // empty object; laugh has an empty file and reads as an empty list.
  const auto video = folder.path() / "data" / "channels" / NAME / "1000";
  std::filesystem::create_directories(video / "laugh");
  common::writeFileAtomically(video / "laugh" / "timestamps.txt", "");
  EXPECT_EQ(result("getVideoResults", R"([111,"1000"])"), json::parse(R"({"hype":{},"laugh":[]})"));
  // Both ranges are well formed, but a carriage return and a blank line lie between them. The
  // whole answer becomes an error; no partial list with the readable ranges is given.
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
    // These commands answer with a JSON-RPC error rather than a result holding an "error" key, so
    // the test asks for the whole message: `result` would throw here.
    EXPECT_TRUE(ask(method, params).as_object().contains("error")) << method;
  }
  EXPECT_EQ(result("getUserVideos", R"(["Streamer"])"), json::array());
  EXPECT_EQ(result("removeVideo", R"(["Streamer","1000"])"),
            json::parse(R"({"error":"Video file not found"})"));
}

// The video lasts 2m0s, so 120 seconds in buckets of 10 make 12 counts. The burst starts at second
// 100 and falls into bucket 100 / 10 = 10, with its tail in bucket 11: 10 and 5 comments in total,
// of which 8 in bucket 10 count for laugh.
TEST_F(JobCommandsTest, TheActivityOfAnAnalysedVideoBesideUnchangedListings) {
  json::array comments;
  appendBurst(comments, 100);
  addVideo("1000", pagesOf(comments), "2m0s");
  // Like the listing, the activity is read without the registry.
  EXPECT_EQ(result("getVideoActivity", R"(["Streamer","1000"])"), nullptr);
  setUp("[111]\nlaugh = KEKW\n");
  EXPECT_EQ(result("clipVideo", R"([111,"1000"])"), nullptr);
  // Waiting for the outcome is needed before the activity is read, since the job is still running
  // when clipVideo returns.
  ASSERT_EQ(notification().at("params").at(0).at("status"), 200);

  const auto activity =
      json::parse(R"({"bucket":10,"duration":120,"total":[0,0,0,0,0,0,0,0,0,0,10,5],)"
                  R"("categories":{"laugh":[0,0,0,0,0,0,0,0,0,0,8,0]}})");
  EXPECT_EQ(result("getVideoActivity", R"(["Streamer","1000"])"), activity);
  EXPECT_EQ(result("getVideoActivity", R"([" Streamer "," 1000 "])"), activity);
  EXPECT_EQ(result("getUserVideos", R"(["Streamer"])"), json::parse("[1000]"));
  EXPECT_EQ(result("getVideoResults", R"([111,"1000"])"),
            json::parse(R"({"laugh":[{"start":"0h1m30s","end":"0h1m47s"}]})"));
  // Id 1001 was never analysed and the empty name is no channel. The other pairs would, joined
  // into a path, step out of or across the results folders. All of them get the same null as a
  // video without activity, not an error.
  for (const char* params :
       {R"(["Streamer","1001"])", R"(["Streamer",".."])", R"(["Streamer","1000/laugh"])",
        R"(["..","Streamer"])", R"(["Streamer/1000",".."])", R"(["","1000"])"}) {
    EXPECT_EQ(result("getVideoActivity", params), nullptr) << params;
  }
  // A video analysed before the activity was counted has only its ranges.
  std::filesystem::remove(folder.path() / "data" / "channels" / NAME / "1000" / "activity.json");
  EXPECT_EQ(result("getVideoActivity", R"(["Streamer","1000"])"), nullptr);
}

// The same chat as a file of the channel: its comments, and its "video" before them.
std::string chatFileOf(const json::array& comments, const std::string& video) {
  // Works on a copy, so the caller's comments keep their own channel. Without channel_id 111 the
  // file would be refused as the chat of another channel. `video` is pasted in as JSON text.
  json::array ofTheChannel = comments;
  for (auto& comment : ofTheChannel)
    comment.as_object()["channel_id"] = "111";
  return fmt::format(R"({{"video":{},"comments":{}}})", video, json::serialize(ofTheChannel));
}

// No video is added to the fake services here, so title, date and length can come only from the
// file's "video" object. The upload is answered at once with the id, and the outcome follows
// through videoHandler just as for a clip request.
TEST_F(JobCommandsTest, AnUploadedChatFileRunsAsAJobAndKeepsWhatItSaysOfItsVideo) {
  json::array comments;
  appendBurst(comments, 100);
  appendBurst(comments, 200);
  // Twitch does not know the video: nothing of it is looked up there.
  setUp("[111]\nlaugh = KEKW\nhype = PogChamp\n");
  const auto [status, answer] =
      upload("chat%20of%201000.json",
             chatFileOf(comments,
                        R"({"id":"1000","title":"Saved chat","created_at":"2020-05-04T12:00:00Z",)"
                        R"("length":3600})"));
  EXPECT_EQ(status, 200);
  EXPECT_EQ(answer, json::parse(R"({"id":"1000"})"));
  const json::value call = notification();
  EXPECT_EQ(call.at("method"), "videoHandler");
  EXPECT_EQ(call.at("params"),
            json::parse(R"([{"status":200,"msg":"Successfully clipped the video: Saved chat )"
                        R"(recorded on 2020-05-04","id":"1000","channelId":111}])"));
  EXPECT_EQ(result("getVideoResults", R"([111,"1000"])"),
            json::parse(R"({"hype":[],"laugh":[{"start":"0h1m30s","end":"0h1m47s"},)"
                        R"({"start":"0h3m10s","end":"0h3m27s"}]})"));
  EXPECT_EQ(result("getVideoProgress", R"([111,"1000"])"), nullptr);
  // The listing is built from what the job stored: length 3600 is shown as 1h0m0s, and the
  // description holds the file name with its %20 decoded to spaces.
  const json::value listed = result("getVideos", R"([111,["1000"]])");
  ASSERT_EQ(listed.as_array().size(), 1U);
  EXPECT_EQ(listed.at(0).at("title"), "Saved chat");
  EXPECT_EQ(listed.at(0).at("duration"), "1h0m0s");
  EXPECT_EQ(listed.at(0).at("clipped"), true);
  EXPECT_EQ(listed.at(0).at("desc"), "Analysed from the chat file chat of 1000.json");
  const json::value activity = result("getVideoActivity", R"(["Streamer","1000"])");
  EXPECT_EQ(activity.at("duration"), 3600);
  // 3600 seconds in buckets of 10 give 360 counts, so the length stated in the file decides the
  // size and not the last comment, which lies shortly after second 200.
  EXPECT_EQ(activity.at("total").as_array().size(), 360U);
  EXPECT_TRUE(noUploadLeft());
}

TEST_F(JobCommandsTest, EachBadUploadIsNamedWritesNothingAndLeavesNoFileBehind) {
  setUp("[111]\nlaugh = KEKW\n");
  // Results of another video, planted as a witness: after every bad upload this file must be
  // unchanged and its folder must still be the only one of the channel.
  const auto earlier = results() / NAME / "555" / "laugh" / "timestamps.txt";
  std::filesystem::create_directories(earlier.parent_path());
  common::writeFileAtomically(earlier, "0h0m1s-0h0m2s\n");
  for (const auto& bad : velorin::testing::badChatFiles()) {
    if (bad.kind != velorin::testing::BadChatFile::Kind::file) continue;  // uploads are files
    const auto [status, answer] = upload(bad.name, bad.content);
    EXPECT_EQ(status, 200) << bad.name;
    // One page call is taken per upload. Leaving it unread would make the next round compare its
    // file with the previous file's message.
    const json::value call = notification();
    EXPECT_EQ(call.at("params").at(0).at("status"), 400) << bad.name;
    const std::string msg(call.at("params").at(0).at("msg").as_string());
    EXPECT_TRUE(msg.starts_with(bad.name + ": ")) << msg;
    EXPECT_NE(msg.find(bad.expected), std::string::npos) << msg;
    // The fault was met before the job entered the bookkeeping: the answer says it too.
    EXPECT_EQ(answer, call.at("params").at(0)) << bad.name;
    EXPECT_EQ(common::readWholeFile(earlier), "0h0m1s-0h0m2s\n") << bad.name;
    // The distance between a directory iterator and the end iterator is the number of entries. It
    // must be 1, the folder 555, so a refused file has not even left an empty folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(results() / NAME),
                            std::filesystem::directory_iterator()),
              1)
        << bad.name;
  }
  EXPECT_EQ(result("getProcessingVideos"), json::array());
  EXPECT_TRUE(noUploadLeft());
}

TEST_F(JobCommandsTest, RefusesUploadsThatNameNoRegisteredChannel) {
  const std::string file = "[]";
  // The upload starts the server by itself, so this reaches it with no channels loaded yet and
  // gets 409 whatever the query says.
  EXPECT_EQ(upload("a.json", file).first, 409);  // before initDavuDov
  setUp("[111]\nlaugh = KEKW\n");
  // A well-formed channel that is not registered is 404; a channel that is missing, empty or not a
  // number is 400. In the last case the channel is fine and the video id 12a is what fails.
  // `upload` appends the name to each query.
  const struct {
    std::string query;
    int status;
  } cases[] = {{"channel=222", 404},
               {"channel=abc", 400},
               {"channel=", 400},
               {"x=111", 400},
               {"channel=111&video=12a", 400}};
  for (const auto& c : cases) {
    const auto [status, answer] = upload("a.json", file, c.query);
    EXPECT_EQ(status, c.status) << c.query;
    EXPECT_TRUE(answer.at("error").is_string()) << c.query;
  }
  // A chat of another channel is not analysed with this channel's categories.
  json::array comments;
  appendBurst(comments, 100);
  // The comments are sent as appendBurst made them, without the channel id that chatFileOf sets.
  // The refusal is found in the content, so it arrives as a videoHandler call with status 400.
  upload("other.json", R"({"comments":)" + json::serialize(comments) + "}");
  const json::value call = notification();
  EXPECT_EQ(call.at("params").at(0).at("status"), 400);
  EXPECT_NE(std::string(call.at("params").at(0).at("msg").as_string())
                .find("the comments are of another channel, not of channel Streamer"),
            std::string::npos);
  EXPECT_TRUE(noUploadLeft());
}

// A refused replay stays listed among the failures, and the chat file that the user then
// gets is analysed as that VOD although the file itself names no video.
TEST_F(JobCommandsTest, ARefusedReplayIsListedAndItsChatFileAnalysedAsThatVod) {
  json::array comments;
  appendBurst(comments, 100);
  addVideo("1000", pagesOf(comments));
  // Set after addVideo, so the video is still known with its title and only the path of its
  // comments answers 404. That is why the failure can carry "Great stream".
  server.fault("GET", v5.comments_path("1000"),
               sandbox::Reply::json(R"({"error":"Not Found","status":404,"message":"The v5 API )"
                                    R"(is deprecated and will be shutdown on February 28, 2022."})",
                                    404),
               1000);
  setUp("[111]\nlaugh = KEKW\n");
  EXPECT_EQ(result("getFailedVideos"), json::array());
  EXPECT_EQ(result("clipVideo", R"([111,"1000"])"), nullptr);
  EXPECT_EQ(notification().at("params"),
            json::parse(R"([{"status":404,"msg":"Error when processing the video, please try )"
                        R"(again.","failure":{"kind":"replay-refused","id":"1000",)"
                        R"("channelId":111,"title":"Great stream"}}])"));
  const json::value failures = result("getFailedVideos");
  ASSERT_EQ(failures.as_array().size(), 1u);
  // A copy, because the time differs on every run: its shape is checked and it is then erased, so
  // the rest can be compared whole. Twenty characters ending in Z fit a form such as
  // 2020-05-04T12:00:00Z.
  json::object failure = failures.at(0).as_object();
  const std::string time(failure.at("time").as_string());
  EXPECT_EQ(time.size(), 20u) << time;
  EXPECT_EQ(time.back(), 'Z') << time;
  failure.erase("time");
  EXPECT_EQ(failure, json::parse(R"({"id":"1000","channelId":111,"channel":"Streamer",)"
                                 R"("title":"Great stream","status":404,"msg":"Error when )"
                                 R"(processing the video, please try again.","kind":)"
                                 R"("replay-refused","reason":"Twitch no longer gives this )"
                                 R"(VOD's chat to applications","retry":false})"));

  // Written as a plain text log: 40 + i puts KEKW at seconds 100 to 107 and, in the second loop,
  // other chat at 108 to 114. The expected range 0h1m30s to 0h1m47s starts 10 seconds before the
  // first KEKW and ends at the last one.
  std::string log;
  for (int i = 0; i < 8; ++i)
    log += fmt::format("[0:01:{}] Viewer{}: KEKW\n", 40 + i, i);
  for (int i = 8; i < 15; ++i)
    log += fmt::format("[0:01:{}] Viewer{}: hello there\n", 40 + i, i);
  // The video id has to be given in the query, since nothing in the log names one; it is what ties
  // the file to the refused VOD.
  const auto [status, answer] = upload("chat.txt", log, "channel=111&video=1000");
  EXPECT_EQ(status, 200);
  EXPECT_EQ(answer, json::parse(R"({"id":"1000"})"));
  const json::value call = notification();
  EXPECT_EQ(call.at("params").at(0).at("status"), 200) << call;
  EXPECT_EQ(call.at("params").at(0).at("id"), "1000");
  EXPECT_EQ(resultsFile("1000", "laugh"), "0h1m30s-0h1m47s\n");
  // The log names no video: the results carry the VOD's title, not the file's name.
  const auto info = common::readWholeFile(results() / NAME / "1000" / "video.json");
  ASSERT_TRUE(info);
  EXPECT_EQ(json::parse(*info).at("title"), "Great stream");
  EXPECT_TRUE(noUploadLeft());
  // The failure stays listed, solved by the file: the pages show it as analysed.
  const json::value solved = result("getFailedVideos");
  ASSERT_EQ(solved.as_array().size(), 1u);
  EXPECT_EQ(solved.at(0).at("kind"), "replay-refused");
  EXPECT_EQ(solved.at(0).at("solved").at("file"), "chat.txt");
  // Times of this fixed form sort as text in the order of time. Equal is allowed because both may
  // fall within the same second.
  EXPECT_GE(std::string(solved.at(0).at("solved").at("time").as_string()), time);
}

// Both slash and backslash separate components, whatever system the name comes from. A name with
// nothing left after the last separator becomes "chat file". In the last case 199 letters and a
// two-byte character make 201 bytes, and the character is dropped whole instead of leaving half of
// it.
TEST(UploadedFileName, KeepsTheLastComponentWithoutControlCharacters) {
  EXPECT_EQ(uploadedFileName("chat.json"), "chat.json");
  EXPECT_EQ(uploadedFileName("../../etc/passwd"), "passwd");
  EXPECT_EQ(uploadedFileName("C:\\chats\\a.json"), "a.json");
  EXPECT_EQ(uploadedFileName("a\nb\x7f.json"), "ab.json");
  EXPECT_EQ(uploadedFileName(""), "chat file");
  EXPECT_EQ(uploadedFileName("dir/"), "chat file");
  EXPECT_EQ(uploadedFileName(std::string(199, 'a') + "\u00e9"), std::string(199, 'a'));
}

}  // namespace
}  // namespace velorin::app
