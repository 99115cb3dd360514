// Every form of chat file that people's downloaders write, each a twin of the same chat
// (tests/chatfile/forms/): analysed, each gives the ranges and activity of the
// TwitchDownloader file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "analysis/chat_message.h"
#include "analysis/file_job.h"
#include "chatfile/chat_file_reader.h"
#include "chatfile/chat_form.h"
#include "common/files.h"
#include "models/category.h"
#include "support/chat_files.h"
#include "support/console_capture.h"
#include "support/temp_dir.h"
#include "test_paths.h"

namespace velorin::chatfile {
namespace {

using ::testing::HasSubstr;

constexpr common::ChannelId kChannel = 71390042;
// The forms are read from the source tree, not copied next to the test program.
const std::filesystem::path kForms =
    std::filesystem::path(VELORIN_SOURCE_DIR) / "tests/chatfile/forms";

// 2026-03-14T18:00:00Z, when the twins' video began.
common::LocalTime videoStart() {
  using namespace std::chrono;
  // Carries no time zone; the tests treat it as UTC, so 5 seconds into the video reads 18:00:05Z.
  return local_days(year(2026) / March / 14) + hours(18);
}

std::string readForm(const std::string& file) {
  return common::readWholeFile(kForms / file).value();
}

struct Analysed {
  analysis::FileJobResult result;
  results::VideoActivity activity;
};

// The activity less the empty buckets at its end: a file that does not give the video's
// length ends it at its last message.
results::VideoActivity trimmed(results::VideoActivity activity) {
  // Only zeros at the end go, because a bucket's position is its time: 0, 2, 0, 0 becomes 0, 2. A
  // list of nothing but zeros becomes empty.
  const auto trim = [](std::vector<std::int64_t>& counts) {
    while (!counts.empty() && counts.back() == 0)
      counts.pop_back();
  };
  trim(activity.total);
  for (auto& [type, counts] : activity.categories)
    trim(counts);
  // Zeroed on both sides of a comparison, so that files which give different lengths, or none, can
  // still be equal.
  activity.duration = 0;
  return activity;
}

// Runs one file through the whole analysis with a store of its own, so no run sees another's
// results, then reads the activity back from that store.
Analysed analyse(const std::filesystem::path& file, const KnownVideo& video) {
  const testing::TempDir data;
  const results::ResultsStore store(data.path());
  analysis::FileJobOptions options;
  // Supplies one fixed category whatever channel is asked for, so ranges depend only on the two
  // emotes in the chat.
  options.categories = [](std::optional<common::ChannelId>) {
    auto laughter = std::make_shared<models::Category>("laughter", kChannel);
    laughter->addEmote("LUL");
    laughter->addEmote("KEKW");
    return analysis::EmoteCategories{laughter};
  };
  options.channelName = "QuietLantern";
  options.channelId = kChannel;
  options.callersChannel = true;
  options.video = video;
  // The activity starts empty because looking it up needs the video id that the analysis settles
  // on.
  Analysed analysed{analysis::analyseChatFile(file, file.filename().string(), options, store), {}};
  analysed.activity =
      trimmed(store.getVideoActivity("QuietLantern", analysed.result.videoId).value());
  return analysed;
}

// One run of the comparison: the file, the form it must be detected as, and how it is handed over.
struct Twin {
  std::string file;
  ChatForm form;
  bool gzip = false;
  bool startKnown = false;  // analysed as for a VOD whose start the caller knows
};

TEST(ChatFormsTest, EveryFormGivesTheRangesAndActivityOfItsTwitchDownloaderTwin) {
  KnownVideo vod;
  vod.id = "2048001337";
  vod.start = videoStart();
  // The reference run is told nothing about the video, so the id checked below comes from the
  // file.
  const Analysed twin = analyse(kForms / "twitchdownloader.json", {});
  // Pins the reference to one real range first; otherwise twins that all found nothing would agree
  // with it.
  ASSERT_EQ(twin.result.ranges.size(), 1u);
  ASSERT_EQ(twin.result.ranges[0].second, std::vector<std::string>{"0h1m50s-0h2m6s"});
  EXPECT_EQ(twin.result.videoId, "2048001337");

  // After the form come gzip and startKnown, both false when left out. Some files appear twice, to
  // show that a known start, or compression, leaves the result unchanged.
  const std::vector<Twin> twins = {
      {"twitchdownloader.json", ChatForm::twitchDownloaderJson, true},
      {"twitchdownloader-older.json", ChatForm::twitchDownloaderJson},
      {"twitchdownloader-part.json", ChatForm::twitchDownloaderJson},
      {"v5-dump.json", ChatForm::twitchDownloaderJson},
      {"chat-downloader.json", ChatForm::chatDownloaderJson},
      {"chat-downloader.json", ChatForm::chatDownloaderJson, false, true},
      {"live-chat.jsonl", ChatForm::jsonLines, false, true},
      {"text-relative.txt", ChatForm::relativeTextLog},
      {"text-relative.txt", ChatForm::relativeTextLog, true, true},
      {"text-utc.txt", ChatForm::utcTextLog, false, true},
  };
  for (const auto& [file, form, gzip, startKnown] : twins) {
    // Names the file and its flags in a failure, since the file name alone does not tell two rows
    // apart.
    SCOPED_TRACE(file + (gzip ? " (gzip)" : "") + (startKnown ? " (start known)" : ""));
    const std::string text = readForm(file);
    // Detection is checked on the plain text even for gzip rows; the compressed bytes are
    // exercised by the analysis below.
    EXPECT_EQ(detectChatForm(text), form);
    const testing::TempDir folder;
    // The copy keeps its name even when compressed, so the ending gives no hint of gzip.
    const auto path = folder.path() / file;
    testing::writeBytes(path, gzip ? testing::gzipped(text) : text);
    testing::ConsoleCapture console;
    // The id is known either way; only the start differs between the two cases.
    const Analysed analysed = analyse(path, startKnown ? vod : KnownVideo{vod.id, {}, {}, {}});
    EXPECT_EQ(analysed.result.ranges, twin.result.ranges);
    EXPECT_EQ(analysed.activity, twin.activity);
    // Catches messages lost outside the range, which equal ranges alone would not show.
    EXPECT_EQ(analysed.result.comments, 20);
  }
}

TEST(ChatFormsTest, TheFormIsToldFromTheFirstBytes) {
  // Text that fits no form, even an empty one, falls back to twitchDownloaderJson, as does a dated
  // log line without UTC. A byte order mark or blank line in front does not matter, and a
  // "comments" key quoted inside a message body does not make the file a TwitchDownloader one.
  const std::vector<std::pair<std::string, ChatForm>> heads = {
      {"", ChatForm::twitchDownloaderJson},
      {"hello", ChatForm::twitchDownloaderJson},
      {R"({"x": {"comments": 1}, "streamer": {)", ChatForm::twitchDownloaderJson},
      {"\xEF\xBB\xBF [ {\"message\": {\"body\": \"LUL\"}, \"commenter\"",
       ChatForm::twitchDownloaderJson},
      {"[]", ChatForm::twitchDownloaderJson},
      {R"([{"author": {"_id": 1}, "message": "LUL")", ChatForm::chatDownloaderJson},
      {R"({"message": {"body": "{\"comments\":"}, "_id": "a"})", ChatForm::jsonLines},
      {"{\"x\": 1}\n{\"x\": 2}\n", ChatForm::jsonLines},
      {"\n[12:00:05] Name: LUL", ChatForm::relativeTextLog},
      {"[2026-03-14 18:00:05 UTC] Name: LUL", ChatForm::utcTextLog},
      {"[2026-03-14 18:00:05] Name: LUL", ChatForm::twitchDownloaderJson},
      {"Name: LUL\n", ChatForm::untimedTextLog},
  };
  for (const auto& [head, form] : heads)
    EXPECT_EQ(detectChatForm(head), form) << head;
}

TEST(ChatFormsTest, OlderDumpsNameTheirChannelAndLengthInTheVideo) {
  analysis::FileJobOptions options;
  options.categories = [](std::optional<common::ChannelId> channel) {
    // The options name no channel, so this id must have been read from the file.
    EXPECT_EQ(channel, kChannel);
    return analysis::EmoteCategories{};
  };
  const testing::TempDir data;
  const auto result = analysis::analyseChatFile(kForms / "v5-dump.json", "v5-dump.json", options,
                                                results::ResultsStore(data.path()));
  EXPECT_EQ(result.channelName, "QuietLantern");
  EXPECT_EQ(result.videoId, "2048001337");
  EXPECT_EQ(result.length, 160);
}

TEST(ChatFormsTest, TimesOfTextLogsFollowTheStartThatIsKnown) {
  const testing::TempDir folder;
  const auto path = folder.path() / "2048001337.txt";
  // Covers a text that itself contains a colon and space, a blank line to skip, and a Windows line
  // ending that must not end up in the message.
  testing::writeBytes(path, "[0:00:05] Oakleaf: hi: there\n\n[10:00:00] Brindle: LUL\r\n");
  const auto times = [&](std::optional<common::LocalTime> start) {
    ChatFileReader reader(path, "chat.txt", {std::nullopt, start, std::nullopt, std::nullopt});
    std::vector<std::string> read;
    while (const auto comment = reader.next())
      read.push_back(std::string(analysis::textOf(comment->created_at)) + " " +
                     std::string(analysis::textOf(comment->message.body)));
    // Stands in the list as its last entry, so one comparison covers both the times and the start.
    read.push_back(reader.facts().createdAt.value_or("no start"));
    return read;
  };
  // Ten hours after 18:00 is 04:00 on the next day, so the date has to roll over too.
  EXPECT_THAT(times(videoStart()),
              ::testing::ElementsAre("2026-03-14T18:00:05Z hi: there", "2026-03-15T04:00:00Z LUL",
                                     "2026-03-14T18:00:00Z"));
  // Without a start, times count from the Unix epoch, while createdAt stays empty so that the
  // placeholder date is not taken for a real one.
  EXPECT_THAT(times(std::nullopt), ::testing::ElementsAre("1970-01-01T00:00:05Z hi: there",
                                                          "1970-01-01T10:00:00Z LUL", "no start"));
}

// A recording stopped mid-write leaves its last line cut short; when it goes on after a
// restart, that line stays on a line of its own.
TEST(ChatFormsTest, LinesOfJsonLinesCutShortAreSkippedWithANote) {
  std::string text = readForm("live-chat.jsonl");
  const auto secondLine = text.find('\n') + 1;
  text.insert(secondLine, text.substr(secondLine, 40) + "\n");
  const testing::TempDir folder;
  testing::writeBytes(folder.path() / "chat.jsonl", text);

  testing::ConsoleCapture console;
  const testing::TempDir data;
  analysis::FileJobOptions options;
  options.categories = [](std::optional<common::ChannelId>) { return analysis::EmoteCategories{}; };
  options.channelName = "QuietLantern";
  options.video.id = "2048001337";
  const auto result = analysis::analyseChatFile(folder.path() / "chat.jsonl", "chat.jsonl", options,
                                                results::ResultsStore(data.path()));
  EXPECT_EQ(result.comments, 20);
  const std::string notes = console.text();
  EXPECT_THAT(notes, HasSubstr("chat.jsonl: line 2 is cut short"));
  EXPECT_THAT(notes, HasSubstr("chat.jsonl: line 22 is cut short"));
}

TEST(ChatFormsTest, AFileOfAnotherVideoThanTheKnownOneFails) {
  analysis::FileJobOptions options;
  options.categories = [](std::optional<common::ChannelId>) { return analysis::EmoteCategories{}; };
  // Differs on purpose from the id the file carries; the mismatch must stop the analysis rather
  // than let either id win.
  options.video.id = "99";
  const testing::TempDir data;
  try {
    analysis::analyseChatFile(kForms / "twitchdownloader.json", "chat.json", options,
                              results::ResultsStore(data.path()));
    FAIL() << "analysed";
  } catch (const ChatFileError& error) {
    EXPECT_THAT(error.what(), HasSubstr("the file is of video 2048001337, not of video 99"));
  }
}

}  // namespace
}  // namespace velorin::chatfile
