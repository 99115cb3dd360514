#include "apiclient/v5/models/comment.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>

#include "sandbox/v5_service.h"

namespace velorin::apiclient::v5 {
namespace {

namespace json = boost::json;

TEST(Comment, TypedFieldsHoldTheValuesOfTheirKeys) {
  const json::object source = sandbox::makeComment(7, "KEKW", "2020-05-04T12:00:01.5Z", "Viewer");
  const auto api = std::make_shared<API>("https://x");
  const auto record = Comment::from_object(api, source);
  const Comment& comment = *record;

  EXPECT_EQ(comment._api, api);
  EXPECT_EQ(comment.data, source);
  EXPECT_EQ(comment.data.begin()->key(), "_id") << "member order is kept";
  EXPECT_EQ(comment.id, source.at("_id"));
  EXPECT_EQ(comment.created_at, "2020-05-04T12:00:01.5Z");
  EXPECT_EQ(comment.content_offset_seconds, source.at("content_offset_seconds"));
  EXPECT_EQ(comment.more_replies, false);
  EXPECT_EQ(comment.commenter.display_name, "Viewer");
  EXPECT_EQ(comment.commenter.id, source.at("commenter").at("_id"));
  EXPECT_EQ(comment.commenter.data, source.at("commenter"));
  EXPECT_EQ(comment.message.body, "KEKW Kappa");
  EXPECT_EQ(comment.message.is_action, false);
  EXPECT_EQ(comment.message.user_color, "#1E90FF");
  ASSERT_EQ(comment.message.emoticons.size(), 1u);
  EXPECT_EQ(comment.message.emoticons[0].id, "25");
  EXPECT_EQ(comment.message.emoticons[0].begin, 5);
  EXPECT_TRUE(comment.message.emoticons[0].emoticon_set_id.is_null());
  ASSERT_EQ(comment.message.fragments.size(), 2u);
  EXPECT_EQ(comment.message.fragments[0].text, "KEKW");
  EXPECT_FALSE(comment.message.fragments[0].emoticon);
  ASSERT_TRUE(comment.message.fragments[1].emoticon);
  EXPECT_EQ(comment.message.fragments[1].emoticon->emoticon_id, "25");
  EXPECT_TRUE(comment.message.fragments[1].emoticon->id.is_null());
  ASSERT_EQ(comment.message.user_badges.size(), 2u);
  EXPECT_EQ(comment.message.user_badges[0].id, "subscriber");
  EXPECT_EQ(comment.message.user_badges[0].version, "12");
}

// Keys are looked up in the order Twitch sends them first; any other order must give the
// same record.
json::object reordered(const json::object& source) {
  json::object result;
  for (auto it = source.end(); it != source.begin();) {
    --it;
    result[it->key()] =
        it->value().is_object() ? json::value(reordered(it->value().as_object())) : it->value();
  }
  return result;
}

TEST(Comment, KeysInAnyOrderGiveTheSameRecord) {
  const json::object source = sandbox::makeComment(7, "KEKW", "2020-05-04T12:00:01Z");
  const json::object reversed = reordered(source);
  ASSERT_NE(reversed.begin()->key(), source.begin()->key());
  const auto inOrder = Comment::from_object(nullptr, source);
  const auto outOfOrder = Comment::from_object(nullptr, reversed);
  EXPECT_EQ(outOfOrder->id, inOrder->id);
  EXPECT_EQ(outOfOrder->created_at, inOrder->created_at);
  EXPECT_EQ(outOfOrder->more_replies, inOrder->more_replies);
  EXPECT_EQ(outOfOrder->commenter.display_name, inOrder->commenter.display_name);
  EXPECT_EQ(outOfOrder->commenter.logo, inOrder->commenter.logo);
  EXPECT_EQ(outOfOrder->message.body, inOrder->message.body);
  EXPECT_EQ(outOfOrder->message.user_color, inOrder->message.user_color);
  EXPECT_EQ(outOfOrder->message.fragments.size(), inOrder->message.fragments.size());
}

TEST(Comment, MissingKeysGiveNullFieldsAndEmptyLists) {
  const auto record = Comment::from_object(nullptr, json::parse(R"({"commenter":{},"message":{
      "fragments":[{"text":"a","emoticon":null},{"emoticon":{}},{"emoticon":{"_id":"1"}}],
      "emoticons":null}})")
                                                        .as_object());
  const Comment& comment = *record;
  EXPECT_EQ(comment._api, nullptr);
  for (const json::value* field :
       {&comment.id, &comment.created_at, &comment.updated_at, &comment.channel_id,
        &comment.content_type, &comment.content_id, &comment.content_offset_seconds,
        &comment.source, &comment.state, &comment.more_replies, &comment.commenter.display_name,
        &comment.commenter.logo, &comment.message.body, &comment.message.is_action,
        &comment.message.user_color}) {
    EXPECT_TRUE(field->is_null());
  }
  EXPECT_TRUE(comment.message.emoticons.empty());
  EXPECT_TRUE(comment.message.user_badges.empty());
  ASSERT_EQ(comment.message.fragments.size(), 3u);
  EXPECT_FALSE(comment.message.fragments[0].emoticon) << "null emoticon";
  EXPECT_FALSE(comment.message.fragments[1].emoticon) << "empty emoticon";
  EXPECT_TRUE(comment.message.fragments[1].text.is_null());
  ASSERT_TRUE(comment.message.fragments[2].emoticon);
  EXPECT_EQ(comment.message.fragments[2].emoticon->id, "1");
}

TEST(Comment, CommentWithoutCommenterOrMessageObjectCannotBeBuilt) {
  for (const char* text :
       {R"({"message":{}})", R"({"commenter":{}})", R"({"commenter":null,"message":{}})",
        R"({"commenter":{},"message":"x"})"}) {
    EXPECT_THROW(Comment::from_object(nullptr, json::parse(text).as_object()), std::runtime_error)
        << text;
  }
}

TEST(Comment, RecordKeepsItsAnswerAliveAndItsFieldsAreItsOwn) {
  std::shared_ptr<const Comment> comment;
  json::value copied;
  {
    auto answer = std::make_shared<const json::value>(json::parse(
        R"({"comments":[{"commenter":{"display_name":"a long display name here"},
                         "message":{"body":"a long message body here"}}]})"));
    const auto& object = answer->at("comments").at(0).as_object();
    comment = std::make_shared<const Comment>(nullptr, answer, object);
  }
  copied = comment->message.body;
  EXPECT_EQ(comment->data.at("message").at("body"), "a long message body here");
  EXPECT_EQ(comment->commenter.display_name, "a long display name here");
  EXPECT_EQ(&comment->commenter.data, &comment->data.at("commenter").as_object());
  comment.reset();
  EXPECT_EQ(copied, "a long message body here");
}

}  // namespace
}  // namespace velorin::apiclient::v5
