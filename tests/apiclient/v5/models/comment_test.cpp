#include "apiclient/v5/models/comment.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <utility>

#include "apiclient/v5/models/comment_page.h"
#include "fake_twitch/replay_pages.h"
#include "sandbox/v5_service.h"

namespace velorin::apiclient::v5 {

// A record must hold what a plain reading of its JSON object gives: each typed field the
// value of its key (null when absent), each list one record per element, and the raw object.
void expectRecordOf(const Comment& comment, const boost::json::object& object);

namespace {

namespace json = boost::json;
using testing::fake_twitch::replayPages;

const json::value& member(const json::object& object, std::string_view key) {
  static const json::value absent;
  const auto* value = object.if_contains(key);
  return value != nullptr ? *value : absent;
}

template <typename Record>
void expectFields(const Record& record, const json::object& object,
                  std::initializer_list<std::pair<const char*, JsonView Record::*>> fields) {
  for (const auto& [key, field] : fields) {
    EXPECT_EQ((record.*field).value(), member(object, key)) << key;
  }
}

void expectEmoticon(const Emoticon& emoticon, const json::object& object) {
  EXPECT_EQ(emoticon.data(), object);
  expectFields(emoticon, object,
               {{"_id", &Emoticon::id},
                {"begin", &Emoticon::begin},
                {"end", &Emoticon::end},
                {"emoticon_id", &Emoticon::emoticon_id},
                {"emoticon_set_id", &Emoticon::emoticon_set_id}});
}

// The elements of a list key: none when absent or null.
const json::array& elements(const json::object& object, std::string_view key) {
  static const json::array none;
  const auto& value = member(object, key);
  return value.is_null() ? none : value.as_array();
}

template <typename Record, typename Expect>
void expectList(std::span<const Record> records, const json::array& expected, Expect expect) {
  ASSERT_EQ(records.size(), expected.size());
  for (std::size_t i = 0; i < records.size(); ++i)
    expect(records[i], expected[i].as_object());
}

void expectMessage(const Message& message, const json::object& object) {
  EXPECT_EQ(message.data(), object);
  expectFields(message, object,
               {{"body", &Message::body},
                {"is_action", &Message::is_action},
                {"user_color", &Message::user_color}});
  if (message.body.is_string()) {
    EXPECT_EQ(message.body.as_string(), std::string_view(object.at("body").as_string()));
  }
  expectList(message.emoticons, elements(object, "emoticons"), expectEmoticon);
  expectList(message.fragments, elements(object, "fragments"),
             [](const Fragment& fragment, const json::object& expected) {
               EXPECT_EQ(fragment.data(), expected);
               EXPECT_EQ(fragment.text.value(), member(expected, "text"));
               const auto* emoticon = member(expected, "emoticon").if_object();
               ASSERT_EQ(fragment.emoticon.has_value(), emoticon != nullptr && !emoticon->empty());
               if (fragment.emoticon) expectEmoticon(*fragment.emoticon, *emoticon);
             });
  expectList(
      message.user_badges, elements(object, "user_badges"),
      [](const UserBadge& badge, const json::object& expected) {
        EXPECT_EQ(badge.data(), expected);
        expectFields(badge, expected, {{"_id", &UserBadge::id}, {"version", &UserBadge::version}});
      });
}

}  // namespace

void expectRecordOf(const Comment& comment, const json::object& object) {
  EXPECT_EQ(comment.data(), object);
  expectFields(comment, object,
               {{"_id", &Comment::id},
                {"created_at", &Comment::created_at},
                {"updated_at", &Comment::updated_at},
                {"channel_id", &Comment::channel_id},
                {"content_type", &Comment::content_type},
                {"content_id", &Comment::content_id},
                {"content_offset_seconds", &Comment::content_offset_seconds},
                {"source", &Comment::source},
                {"state", &Comment::state},
                {"more_replies", &Comment::more_replies}});
  const auto& commenter = object.at("commenter").as_object();
  EXPECT_EQ(comment.commenter.data(), commenter);
  expectFields(comment.commenter, commenter,
               {{"display_name", &Commenter::display_name},
                {"_id", &Commenter::id},
                {"name", &Commenter::name},
                {"type", &Commenter::type},
                {"bio", &Commenter::bio},
                {"created_at", &Commenter::created_at},
                {"updated_at", &Commenter::updated_at},
                {"logo", &Commenter::logo}});
  expectMessage(comment.message, object.at("message").as_object());
}

namespace {

// Every fixture page, read as a page and comment by comment from each comment's own text.
TEST(Comment, RecordsOfEveryFixturePageHoldTheirObjectsValues) {
  for (std::size_t p = 0; p < replayPages().size(); ++p) {
    SCOPED_TRACE(::testing::Message() << "page " << p);
    const std::string_view text = replayPages()[p];
    const auto page = CommentPage::parse(nullptr, common::PaddedText::copy(text));
    const json::object expected = json::parse(text).as_object();
    const json::array& comments = expected.at("comments").as_array();
    ASSERT_EQ(page->comments().size(), comments.size());
    for (std::size_t i = 0; i < comments.size(); ++i) {
      SCOPED_TRACE(::testing::Message() << "comment " << i);
      expectRecordOf(page->comments()[i], comments[i].as_object());
      expectRecordOf(*Comment::from_json(nullptr, json::serialize(comments[i])),
                     comments[i].as_object());
    }
    const auto* next = expected.if_contains("_next");
    EXPECT_EQ(page->next(), next ? std::optional<std::string>(next->as_string()) : std::nullopt);
    EXPECT_FALSE(page->failure());
  }
}

TEST(Comment, TypedFieldsHoldTheValuesOfTheirKeys) {
  const json::object source = sandbox::makeComment(7, "KEKW", "2020-05-04T12:00:01.5Z", "Viewer");
  const auto api = std::make_shared<API>("https://x");
  const auto record = Comment::from_object(api, source);
  const Comment& comment = *record;

  EXPECT_EQ(comment._api, api);
  EXPECT_EQ(comment.data(), source);
  EXPECT_EQ(comment.data().begin()->key(), "_id") << "member order is kept";
  EXPECT_EQ(comment.id, source.at("_id"));
  EXPECT_EQ(comment.created_at, "2020-05-04T12:00:01.5Z");
  EXPECT_EQ(comment.content_offset_seconds, source.at("content_offset_seconds"));
  EXPECT_EQ(comment.more_replies, false);
  EXPECT_EQ(comment.commenter.display_name, "Viewer");
  EXPECT_EQ(comment.commenter.id, source.at("commenter").at("_id"));
  EXPECT_EQ(comment.commenter.data(), source.at("commenter"));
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

TEST(Comment, NumbersReadAsInTheRawObject) {
  for (const char* number :
       {"150", "-7", "1.5", "1.5e2", "2E-3", "1e-0300", "18446744073709551616"}) {
    const auto comment = Comment::from_json(
        nullptr,
        fmt::format(R"({{"commenter":{{}},"message":{{}},"content_offset_seconds":{}}})", number));
    EXPECT_EQ(comment->content_offset_seconds, comment->data().at("content_offset_seconds"))
        << number;
  }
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
  for (const JsonView* field :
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

// An escape may lie anywhere in a text, or just after it in the page.
TEST(Comment, EscapesInKeysAndTextsReadAsTheirCharacters) {
  const auto keys = Comment::from_json(
      nullptr,
      R"({"\u005fid":"1","commenter":{"display_\u006eame":"V"},"message":{"b\u006fdy":"x"}})");
  EXPECT_EQ(keys->id, "1");
  EXPECT_EQ(keys->commenter.display_name, "V");
  EXPECT_EQ(keys->message.body, "x");
  for (std::size_t length = 0; length <= 17; ++length) {
    const std::string plain(length, 'a');
    const auto after = Comment::from_json(
        nullptr, R"({"commenter":{},"message":{"body":")" + plain + R"(","user_color":"\n"}})");
    EXPECT_EQ(after->message.body, plain) << length;
    EXPECT_EQ(after->message.user_color, "\n") << length;
    for (std::size_t at = 0; at <= length; ++at) {
      std::string escaped = plain;
      escaped.insert(at, "\\\"");
      std::string expected = plain;
      expected.insert(at, "\"");
      const auto inside =
          Comment::from_json(nullptr, R"({"commenter":{},"message":{"body":")" + escaped + "\"}}");
      EXPECT_EQ(inside->message.body, expected) << length << " " << at;
    }
  }
}

TEST(Comment, ARepeatedKeyReadsAsItsLastValue) {
  const auto record = Comment::from_json(nullptr, R"({"_id":"1","_id":"2",
      "commenter":{"display_name":"a","logo":"l"},"commenter":{"display_name":"b"},
      "message":{"body":"x","fragments":[{"text":"x"}]},"message":{"body":"y"}})");
  EXPECT_EQ(record->id, "2");
  EXPECT_EQ(record->commenter.display_name, "b");
  EXPECT_TRUE(record->commenter.logo.is_null());
  EXPECT_EQ(record->message.body, "y");
  EXPECT_TRUE(record->message.fragments.empty());
  EXPECT_EQ(record->commenter.data(), json::parse(R"({"display_name":"b"})"));
}

TEST(Comment, CommentWithoutCommenterOrMessageObjectCannotBeBuilt) {
  for (const char* text :
       {R"({"message":{}})", R"({"commenter":{}})", R"({"commenter":null,"message":{}})",
        R"({"commenter":{},"message":"x"})"}) {
    EXPECT_THROW(Comment::from_object(nullptr, json::parse(text).as_object()), std::runtime_error)
        << text;
  }
}

TEST(Comment, RecordKeepsItsPageAliveAndCopiesOfItsFieldsAreTheirOwn) {
  std::shared_ptr<const Comment> comment;
  json::value copied;
  {
    const auto page = CommentPage::parse(nullptr, common::PaddedText::copy(R"({"comments":[
        {"commenter":{"display_name":"a long display name here"},
         "message":{"body":"a long message body here"}}]})"));
    comment = page->share(0);
  }
  copied = comment->message.body.value();
  EXPECT_EQ(comment->data().at("message").at("body"), "a long message body here");
  EXPECT_EQ(comment->commenter.display_name, "a long display name here");
  comment.reset();
  EXPECT_EQ(copied, "a long message body here");
}

// Brackets that never close walk the parser up to the end of the text, where the byte that
// follows it decides what comes next; the memory there may hold any earlier text.
TEST(Comment, UnclosedBracketsAreRefusedWhateverMemoryFollowedTheText) {
  for (std::size_t opens = 1; opens <= 200; ++opens) {
    common::PaddedText::copy(std::string(4096, '['));  // gone at once: its memory is reused
    EXPECT_THROW(CommentPage::parse(nullptr, common::PaddedText::copy(std::string(opens, '['))),
                 std::runtime_error)
        << opens;
  }
}

TEST(Comment, TextThatIsNotJsonIsRefused) {
  for (const char* text :
       {R"({"commenter":{},"message":{}} x)", R"({"commenter":{},"message":{},"a":tru})",
        R"({"commenter":{},"message":{"body":"\x"}})", R"({"commenter":{},"message":{},"\x":1})",
        R"({"commenter":{},"message":{}})"
        R"(})",
        R"({"commenter":{},"message":{},"a":[1,]})",
        // A colon after a text value: each would otherwise close an object early, which the
        // closing brace added after it balances.
        R"({"commenter":{},"message":{"body":"a":"b"}},"x":1})",
        R"({"commenter":{},"message":{},"a":"b":"c"},"x":1})",
        // An exponent beyond what the raw object's reader holds.
        R"({"commenter":{},"message":{},"a":1e-99999999999})", R"({"commenter":{},"message":)"}) {
    EXPECT_THROW(Comment::from_json(nullptr, text), std::runtime_error) << text;
  }
}

}  // namespace
}  // namespace velorin::apiclient::v5
