#include "chatfile/chat_page.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <boost/json/serialize.hpp>

#include <stdexcept>
#include <string>

#include "apiclient/v5/models/comment_page.h"

namespace velorin::chatfile {
namespace {

// What a page read as a chat file's page, or as a chat replay page, holds: each comment's
// fields that a chat file's comments keep, then why the page ends early, or why it failed.
template <typename Parse>
std::string pageOutcome(const std::string& text, Parse parse) {
  try {
    const auto page = parse(common::PaddedText::copy(text));
    std::string outcome;
    for (const auto& comment : page->comments()) {
      for (const auto* field : {&comment.created_at, &comment.channel_id, &comment.content_id,
                                &comment.content_offset_seconds, &comment.commenter.display_name,
                                &comment.message.body})
        outcome += boost::json::serialize(field->value()) + " ";
      outcome += "\n";
    }
    if (page->failure()) {
      try {
        std::rethrow_exception(page->failure());
      } catch (const std::runtime_error& error) {
        outcome += fmt::format("ends: {}", error.what());
      }
    }
    return outcome;
  } catch (const std::runtime_error&) {
    return "not JSON";
  }
}

std::shared_ptr<const apiclient::v5::CommentPage> replayPage(
    std::shared_ptr<const common::PaddedText> text) {
  return apiclient::v5::CommentPage::parse(nullptr, std::move(text));
}

// A chat file's page keeps fewer fields, but takes and refuses what a chat replay page does,
// with the same reasons.
TEST(ChatPage, ReadsAndRefusesWhatAChatReplayPageDoes) {
  const std::string good =
      R"({"_id":"a","created_at":"2020-05-04T12:00:05Z","channel_id":"1001","content_id":"555",)"
      R"("content_offset_seconds":5.5,"commenter":{"display_name":"Oak\u00e9","_id":"7"},)"
      R"("message":{"body":"hi \"there\"","emoticons":null,"fragments":[{"text":"hi",)"
      R"("emoticon":{"emoticon_id":"1"}}],"user_badges":[{"_id":"vip","version":"1"}]}})";
  const std::string comments[] = {
      good,
      R"({"content_offset_seconds":1,"commenter":{"display_name":"A"},"message":{"body":"b"}})",
      // The last commenter and message count, and a repeated field's last value.
      R"({"commenter":{"display_name":"A"},"commenter":{"_id":"1"},"message":{"body":"x"},)"
      R"("message":{"is_action":true},"created_at":"1","created_at":2})",
      R"({"commenter":{"display_name":"A"},"commenter":null,"message":{"body":"x"}})",
      R"({"commenter":{},"message":{"body":"x"},"message":7})",
      R"({"message":{"body":"x"}})",
      R"({"commenter":{}})",
      R"({"commenter":{},"message":{"fragments":{}}})",
      R"({"commenter":{},"message":{"user_badges":[1],"emoticons":[{},"x"],"fragments":7}})",
      R"({"commenter":[],"message":{"user_badges":"x"}})",
      R"({"commenter":{},"message":{"emoticons":[],"fragments":[],"user_badges":[]}})",
      R"("a comment")",
      R"({"commenter":{},"message":{"body":"x"},"other":{"deep":[1,{"a":null}]}})",
      // Not JSON, also where no field is kept.
      R"({"commenter":{},"message":{"body":"x"},"other":[tru]})",
      R"({"commenter":{"bio":"\x"},"message":{}})",
      R"({"commenter":{},"message":{"fragments":[{"text":1e999999}]}})",
      R"({"commenter":{},"message":{}, "skipped": -})",
  };
  for (const auto& comment : comments) {
    for (const auto& text : {"{\"comments\":[" + comment + "," + good + "]}",
                             "{\"comments\":[" + good + "," + comment + "]}"}) {
      EXPECT_EQ(pageOutcome(text, &ChatPage::parse), pageOutcome(text, replayPage)) << text;
    }
  }
}

}  // namespace
}  // namespace velorin::chatfile
