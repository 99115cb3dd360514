/*
 * Runs the burst search of CategoryThread and BurstDetector over small made-up chats and checks
 * the ranges, counts and failures that come out. chat() turns a compact notation into messages,
 * analyse() feeds them to a worker thread and closes the queue, and spansOf() turns the recorded
 * ranges into seconds after kT for comparison. Results are read once the thread has ended, as the
 * worker records them on its own thread. Some tests drive the worker by hand to try batches, its
 * destructor, or an emote set that changes meanwhile.
 */
#include "analysis/category_thread.h"

#include <fmt/chrono.h>
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/json/value.hpp>

#include <charconv>
#include <utility>
#include <vector>

#include "apiclient/v5/models/comment.h"
#include "models/category.h"

namespace velorin::analysis {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

struct TestMessage {
  std::string created_at;
  struct {
    std::string body;
  } message;
};
static_assert(ChatMessage<TestMessage>);

// Shaped like the chat replay comment: JSON fields.
struct JsonMessage {
  boost::json::value created_at;
  struct {
    boost::json::value body;
  } message;
};
static_assert(ChatMessage<JsonMessage>);
// The chat replay's comments qualify as they are; the jobs hand on views of their texts.
static_assert(ChatMessage<apiclient::v5::Comment>);
static_assert(ChatMessage<MessageText>);

JsonMessage jsonMessage(boost::json::value time, boost::json::value body) {
  JsonMessage message;
  message.created_at = std::move(time);
  message.message.body = std::move(body);
  return message;
}

using Worker = CategoryThread<TestMessage>;
using Span = std::pair<int, int>;  // a range as seconds after kT

// 2020-05-04T12:00:00, the time that every sequence counts from.
constexpr std::int64_t kT = 1588593600;

// Formats whole seconds only; a fraction comes in through the suffix, so timeText(0, ".5Z") gives
// "2020-05-04T12:00:00.5Z".
std::string timeText(int offset, std::string_view suffix = "Z") {
  const std::chrono::sys_seconds time{std::chrono::seconds(kT + offset)};
  return fmt::format("{:%Y-%m-%dT%H:%M:%S}{}", time, suffix);
}

// A chat in a compact notation: words "[count]K@start[/step]", K being E (an emote message),
// O (another message) or W (a text of white space only); `count` messages of that kind at
// start, start + step, ... seconds after kT (step 1 unless given). Texts and fractions of a
// second vary from message to message, which must not matter.
std::vector<TestMessage> chat(std::string_view notation) {
  // Each holds an emote as a word of its own, set off by plain or Unicode spaces; the texts below
  // differ in case, run on or are split into letters, and so match nothing.
  static const std::string_view kEmoteTexts[] = {"KEKW", "lol KEKW", " KEKW\u3000", "xd\u00A0LUL"};
  static const std::string_view kOtherTexts[] = {"kekw", "KEKWW", "hello chat", "K E K W"};
  static const std::string_view kSpaceTexts[] = {"", " ", "\t\u3000\u00A0 \n"};
  static const std::string_view kSuffixes[] = {"Z", ".5Z", ".999Z", ".000001Z"};
  std::vector<TestMessage> messages;
  const auto readNumber = [](std::string_view& text) {
    int value = 0;
    // std::from_chars takes a leading minus, so starts such as -100 work; what it read is cut off
    // to leave the rest of the word.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    EXPECT_EQ(error, std::errc()) << text;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return value;
  };
  while (!notation.empty()) {
    const auto wordEnd = std::min(notation.find(' '), notation.size());
    auto word = notation.substr(0, wordEnd);
    notation.remove_prefix(std::min(wordEnd + 1, notation.size()));
    if (word.empty()) continue;
    const int count = std::isdigit(static_cast<unsigned char>(word[0])) ? readNumber(word) : 1;
    const char kind = word[0];
    EXPECT_EQ(word.substr(1, 1), "@") << word;
    word.remove_prefix(2);
    const int start = readNumber(word);
    int step = 1;
    if (!word.empty()) {
      EXPECT_EQ(word[0], '/') << word;
      word.remove_prefix(1);
      step = readNumber(word);
    }
    for (int i = 0; i < count; ++i) {
      // The running number picks body and suffix, so the eight messages of "8E@0" go twice through
      // the four emote texts.
      const auto n = messages.size();
      const auto body = kind == 'E'   ? kEmoteTexts[n % 4]
                        : kind == 'O' ? kOtherTexts[n % 4]
                                      : kSpaceTexts[n % 3];
      messages.push_back({timeText(start + i * step, kSuffixes[n % 4]), {std::string(body)}});
    }
  }
  return messages;
}

// One emote message and seven others: a burst of no duration that records nothing but
// leaves the worker's fresh state.
constexpr std::string_view kAfterReset = "E@-100 7O@-99 ";

std::vector<Span> spansOf(const std::vector<common::HighlightRange>& ranges) {
  std::vector<Span> spans;
  for (const auto& range : ranges) {
    spans.emplace_back(static_cast<int>(range.start.time_since_epoch().count() - kT),
                       static_cast<int>(range.end.time_since_epoch().count() - kT));
  }
  return spans;
}

std::unique_ptr<models::Category> laughCategory() {
  auto category = std::make_unique<models::Category>("laugh", 1);
  category->addEmote("KEKW");
  category->addEmote("LUL");
  return category;
}

// Runs a worker thread over the messages and the end marker.
template <typename Message>
void analyse(CategoryThread<Message>& worker, const std::vector<Message>& messages) {
  worker.start();
  for (const auto& message : messages)
    worker.addToQueue(std::make_shared<const Message>(message));
  worker.addToQueue(nullptr);
  worker.join();
}

// Seven other messages close a burst, and its range runs from a lead-in before the first emote
// message to the last one. In "8E@0 7O@8" the emote messages stand at 0 to 7, so a lead-in of 10
// gives {-10, 7}. The lead-in grows with the duration: 10 seconds at 29, 15 from 30 to 59 and 20
// at 60, as the duration cases pin on both sides of each step.
TEST(CategoryThread, RecordsTheBurstsOfAChat) {
  // Cases without this prefix test how the very first burst is treated: 100 other messages before
  // it keep it from being recorded, while the same burst at 100 is recorded as {90, 110}.
  const auto afterReset = [](std::string_view rest) {
    return std::string(kAfterReset) + std::string(rest);
  };
  // A second burst at 15 would start its range at 5, inside the first that ends at 7, so both
  // become {-10, 22}; at 20 it starts at 10 and stays apart. A later range that starts earlier is
  // not merged: emote messages at 3 to 81 last 78 seconds, their lead-in of 20 reaches back to
  // -17, before -10, and both ranges stay.
  const struct {
    std::string name;
    std::string chat;
    std::vector<Span> ranges;
  } cases[] = {
      {"burst with lead-in", afterReset("8E@0 7O@8"), {{-10, 7}}},
      {"second burst merges", afterReset("8E@0 7O@8 8E@15 7O@23"), {{-10, 22}}},
      {"second burst apart", afterReset("8E@0 7O@8 8E@20 7O@28"), {{-10, 7}, {10, 27}}},
      {"white-space texts count as other", afterReset("8E@0 7W@8"), {{-10, 7}}},
      {"first burst 6 of 12", "6E@0/2 7O@11", {{-10, 10}}},
      {"first burst 5 of 11", "5E@0/2 7O@9", {}},
      {"first burst after 100 other", "100O@-200 6E@0/2 7O@11", {}},
      {"same burst later, after the reset", "100O@-200 6E@0/2 7O@11 6E@100/2 7O@111", {{90, 110}}},
      {"gap of 30 drops the burst", afterReset("8E@0 E@37 7O@38"), {}},
      {"gap of 29 goes on", afterReset("8E@0 E@36 7O@37"), {{-15, 36}}},
      {"time going back drops the burst", afterReset("8E@0 E@6 7O@8"), {}},
      {"one second apart all along", afterReset("8E@0/0 7O@1"), {}},
      {"duration 29", afterReset("30E@0 7O@30"), {{-10, 29}}},
      {"duration 30", afterReset("31E@0 7O@31"), {{-15, 30}}},
      {"duration 59", afterReset("60E@0 7O@60"), {{-15, 59}}},
      {"duration 60", afterReset("61E@0 7O@61"), {{-20, 60}}},
      {"earlier start keeps both",
       afterReset("E@0 6E@1/0 7O@2/0 40E@3/2 7O@82"),
       {{-17, 81}, {-10, 1}}},
      {"open at the end marker", afterReset("8E@0 6O@8"), {}},
      {"alternating messages close sooner",
       afterReset("8E@0 O@8 E@9 O@10 E@11 6O@12"),
       {{-10, 11}}},
      {"no messages", "", {}},
  };
  // The gaps run from the last emote message at 7: one at 37 is 30 seconds on and drops the burst,
  // one at 36 is 29 on and keeps it. In the alternating chat only six other messages follow the
  // emote message at 11, so those at 8 and 10 must not be forgotten, or the burst would stay open.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto category = laughCategory();
    Worker worker(*category);
    analyse(worker, chat(c.chat));
    EXPECT_TRUE(worker.finished());
    EXPECT_FALSE(worker.failed());
    EXPECT_THAT(spansOf(category->getTimestamps()), ElementsAreArray(c.ranges));
  }
}

// An analysis job hands its comments over a page at a time; where the batches end must not
// change what is recorded.
TEST(CategoryThread, BatchesRecordWhatMessagesHandedOneByOneRecord) {
  // The chats have 38, 69 and 126 messages. Batches of 7 cut through bursts, while 100 puts each
  // of the first two chats into one batch and parts the third just before its first emote message.
  const std::string chats[] = {
      std::string(kAfterReset) + "8E@0 7O@8 8E@20 7O@28",
      std::string(kAfterReset) + "E@0 6E@1/0 7O@2/0 40E@3/2 7O@82",
      "100O@-200 6E@0/2 7O@11 6E@100/2 7O@111",
  };
  for (const auto& text : chats) {
    const auto messages = chat(text);
    const auto alone = laughCategory();
    Worker oneByOne(*alone);
    analyse(oneByOne, messages);
    for (const std::size_t size : {std::size_t{7}, std::size_t{100}}) {
      SCOPED_TRACE(text + " in batches of " + std::to_string(size));
      const auto category = laughCategory();
      Worker worker(*category);
      worker.start();
      for (std::size_t first = 0; first < messages.size(); first += size) {
        // Each batch is made anew, because the worker may still be reading the one before it.
        auto batch = std::make_shared<MessageBatch<TestMessage>>();
        const auto end =
            messages.begin() + static_cast<std::ptrdiff_t>(std::min(first + size, messages.size()));
        batch->messages.assign(messages.begin() + static_cast<std::ptrdiff_t>(first), end);
        worker.addBatch(std::move(batch));
      }
      worker.addToQueue(nullptr);
      worker.join();
      EXPECT_TRUE(worker.finished());
      EXPECT_EQ(spansOf(category->getTimestamps()), spansOf(alone->getTimestamps()));
    }
  }
}

// The worker counts as emote messages exactly those that its detector takes for them,
// each at the offset that its batch gives.
TEST(CategoryThread, CountsEachEmoteMessageAtItsBatchOffset) {
  const auto category = laughCategory();
  // The deleter does nothing, because the unique_ptr owns the category; the shared pointer is only
  // the form that ActivityCounter takes.
  const std::shared_ptr<const EmoteCategory> counted(category.get(), [](auto*) {});
  ActivityCounter activity({counted}, 30);
  Worker worker(*category);
  worker.countEmoteMessages(activity.categoryCounts(0));
  worker.start();
  // The times lie within 0 to 4 seconds, while the offsets at the end spread over three buckets of
  // 10, so {1, 1, 1} can come only from the offsets 5, 12 and 25. The first text names its emote
  // twice and counts once; "kekw" at 6 and "KEKWLUL" at 13 do not count.
  worker.addBatch(std::make_shared<const MessageBatch<TestMessage>>(
      MessageBatch<TestMessage>{nullptr,
                                {
                                    {timeText(0), {"KEKW KEKW"}},
                                    {timeText(1), {"kekw"}},
                                    {timeText(2), {"xd\u00A0LUL"}},
                                    {timeText(3), {"KEKWLUL"}},
                                    {timeText(4), {"LUL"}},
                                },
                                {5, 6, 12, 13, 25}}));
  worker.addToQueue(nullptr);
  worker.join();
  ASSERT_TRUE(worker.finished());
  EXPECT_EQ(activity.activity({counted}).categories,
            (std::vector<std::pair<std::string, std::vector<std::int64_t>>>{{"laugh", {1, 1, 1}}}));
}

// The category's own list stays empty here, so workers on one category need not mix their ranges.
TEST(CategoryThread, RecordsIntoItsOwnRangeListWhenGivenOne) {
  const auto category = laughCategory();
  analysis::RangeList ranges;
  Worker worker(*category, ranges);
  analyse(worker, chat(std::string(kAfterReset) + "8E@0 7O@8"));
  EXPECT_THAT(spansOf(ranges.getTimestamps()), ElementsAreArray(std::vector<Span>{{-10, 7}}));
  EXPECT_TRUE(category->getTimestamps().empty());
}

// Here the detector runs without a thread, which shows the moment of recording: six other messages
// leave the list empty, and the seventh at 14 closes the burst. Its time does not move the range,
// which ends with the last emote message at 7.
TEST(BurstDetector, RecordsWhenTheSeventhOtherMessageArrives) {
  const auto category = laughCategory();
  BurstDetector detector(*category);
  for (const auto& message : chat(std::string(kAfterReset) + "8E@0 6O@8"))
    ASSERT_TRUE(detector.handle(message.created_at, message.message.body));
  EXPECT_THAT(category->getTimestamps(), IsEmpty());
  ASSERT_TRUE(detector.handle(timeText(14), "gg"));
  EXPECT_THAT(spansOf(category->getTimestamps()), ElementsAre(Span{-10, 7}));
}

// Times are needed when an emote message arrives: its own and, in an open burst, that of the
// message before it. A bad time on another message thus goes unnoticed until an emote message
// follows, as the last case shows by ending without one.
TEST(CategoryThread, UnreadableTimeFailsTheWorkerOnlyWhereATimeIsNeeded) {
  // A quoted time is cut after 32 characters, so 40 nines show as 32 and three dots.
  const struct {
    std::string name;
    std::vector<TestMessage> messages;
    std::string failure;  // empty when the worker must finish
  } cases[] = {
      {"emote message", {{"2020-05-04T12:00:0xZ", {"KEKW"}}}, "\"2020-05-04T12:00:0xZ\""},
      {"emote message without Z", {{"2020-05-04T12:00:00", {"KEKW"}}}, "\"2020-05-04T12:00:00\""},
      {"emote message with empty time", {{"", {"KEKW"}}}, "\"\""},
      {"other message before any burst", {{"never", {"hello"}}, {timeText(1), {"KEKW"}}}, ""},
      {"previous message in an open burst",
       {{timeText(0), {"KEKW"}}, {"2020-13-01T00:00:00Z", {"hi"}}, {timeText(2), {"KEKW"}}},
       "\"2020-13-01T00:00:00\""},
      {"previous message with an overlong time",
       {{timeText(0), {"KEKW"}}, {std::string(40, '9'), {"hi"}}, {timeText(2), {"KEKW"}}},
       "\"" + std::string(32, '9') + "...\""},
      {"other message in an open burst", {{timeText(0), {"KEKW"}}, {"bad", {"hi"}}}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto category = laughCategory();
    Worker worker(*category);
    analyse(worker, c.messages);
    EXPECT_EQ(worker.finished(), c.failure.empty());
    EXPECT_EQ(worker.failed(), !c.failure.empty());
    if (!c.failure.empty()) {
      EXPECT_THAT(worker.failureReason(), HasSubstr(c.failure));
    }
  }
}

TEST(CategoryThread, FailedWorkerNeverHangsItsOwner) {
  const auto category = laughCategory();
  Worker worker(*category);
  worker.start();
  worker.addToQueue(std::make_shared<const TestMessage>(TestMessage{"garbage", {"KEKW"}}));
  // The owner keeps dispatching until it sees the flag; the worker drops what comes after.
  const auto message = std::make_shared<const TestMessage>(TestMessage{timeText(0), {"hi"}});
  // The loop ends only when the worker sets the flag, so a worker that stopped without setting it
  // would hang the test here.
  while (!worker.failed())
    worker.addToQueue(message);
  worker.addToQueue(message);
  worker.addToQueue(nullptr);
  worker.join();
  EXPECT_FALSE(worker.finished());
  EXPECT_THAT(worker.failureReason(), HasSubstr("\"garbage\""));
}

TEST(CategoryThread, WorkerLeftRunningIsEndedByItsDestructor) {
  const auto category = laughCategory();
  {
    Worker worker(*category);
    worker.start();
    for (const auto& message : chat(std::string(kAfterReset) + "8E@0 7O@8"))
      worker.addToQueue(std::make_shared<const TestMessage>(message));
  }
  // Neither end marker nor join came from the owner: the range of the burst still open is
  // recorded only when the destructor sends the marker and waits for the thread.
  EXPECT_THAT(spansOf(category->getTimestamps()), ElementsAre(Span{-10, 7}));
}

TEST(CategoryThread, ReadsJsonFieldsOfChatReplayRecords) {
  const auto category = laughCategory();
  std::vector<JsonMessage> messages;
  for (const auto& message : chat(std::string(kAfterReset) + "8E@0 7O@8"))
    messages.push_back(jsonMessage(boost::json::string(message.created_at),
                                   boost::json::string(message.message.body)));
  CategoryThread<JsonMessage> worker(*category);
  analyse(worker, messages);
  EXPECT_TRUE(worker.finished());
  EXPECT_THAT(spansOf(category->getTimestamps()), ElementsAre(Span{-10, 7}));

  // A time that is not a JSON string, or none at all, reads as an empty text; a body that is
  // not one as no words.
  CategoryThread<JsonMessage> failing(*category);
  analyse(failing, {jsonMessage(nullptr, "KEKW")});
  EXPECT_TRUE(failing.failed());
  CategoryThread<JsonMessage> healthy(*category);
  // No time is needed for "hello", and bodies of 42 and null hold no emote, so none of the three
  // can fail the worker.
  analyse(healthy,
          {jsonMessage(nullptr, "hello"), jsonMessage(boost::json::string(timeText(0)), 42),
           jsonMessage(boost::json::string(timeText(0)), nullptr)});
  EXPECT_TRUE(healthy.finished());
}

TEST(CategoryThread, EmoteSetMayBeReplacedWhileTheWorkerRuns) {
  const auto category = laughCategory();
  const auto messages = chat(std::string(kAfterReset) + "8E@0 7O@8 8E@20 7O@28 8E@40 7O@48");
  Worker worker(*category);
  worker.start();
  std::thread editor([&category] {
    for (int i = 0; i < 200; ++i) {
      category->setEmotes(i % 2 == 0 ? std::vector<std::string>{"KEKW", "LUL"}
                                     : std::vector<std::string>{"OMEGALUL"});
      category->addEmote("LUL");
      category->checkIfEmoteExists("KEKW");
    }
  });
  // Each round takes the times back from 54 to -100; 20 rounds of 53 messages give the worker work
  // to do while the editor changes the set.
  for (int round = 0; round < 20; ++round) {
    for (const auto& message : messages)
      worker.addToQueue(std::make_shared<const TestMessage>(message));
  }
  worker.addToQueue(nullptr);
  editor.join();
  worker.join();
  // Which bursts are recorded depends on how the threads interleave, so only the order of start
  // and end is checked below.
  EXPECT_TRUE(worker.finished());
  for (const auto& [start, end] : spansOf(category->getTimestamps()))
    EXPECT_LT(start, end);
}

}  // namespace
}  // namespace velorin::analysis
