/*
 * Holds five JSON pages of chat comments as string constants and hands them out as one list,
 * oldest first. The pages are raw strings, so a backslash in them reaches the JSON parser as
 * written, and a text containing a closing parenthesis followed by a quote would end its literal
 * early. Each page has two comments, and its own channel_id and content_id. Where a message has
 * fragments, their texts joined in order give its body, a rule to keep when editing one. Emoticon
 * positions count code points with `end` included: in PAGE_2018 "KEKW" stands at 7 to 10, with the
 * emoji before it counted as one.
 */
#include "fake_twitch/replay_pages.h"

namespace velorin::testing::fake_twitch {

namespace {

// 2016: a plain page; commenter bio null, no user_notice_params.
constexpr std::string_view PAGE_2016 =
    R"({"comments":[{"_id":"b3b5e6c1-1c1f-4f2a-9a36-0b9e2f1f4a01","created_at":"2016-09-22T19:51:32.421Z","updated_at":"2016-09-22T19:51:32.421Z","channel_id":"23161357","content_type":"video","content_id":"89001234","content_offset_seconds":12.754,"commenter":{"display_name":"Kappa_Fan","_id":"41245072","name":"kappa_fan","type":"user","bio":null,"created_at":"2013-03-02T17:35:11.902Z","updated_at":"2016-08-30T10:01:22.108Z","logo":"https://static-cdn.jtvnw.net/jtv_user_pictures/kappa_fan-profile_image-1e3d8b3f8a2c4d7e-300x300.png"},"source":"chat","state":"published","message":{"body":"Kappa 123","emoticons":[{"_id":"25","begin":0,"end":4}],"fragments":[{"text":"Kappa","emoticon":{"emoticon_id":"25","emoticon_set_id":""}},{"text":" 123"}],"is_action":false,"user_badges":[{"_id":"subscriber","version":"3"}],"user_color":"#FF7F50"},"more_replies":false},
{"_id":"b3b5e6c1-1c1f-4f2a-9a36-0b9e2f1f4a02","created_at":"2016-09-22T19:51:33.009Z","updated_at":"2016-09-22T19:51:33.009Z","channel_id":"23161357","content_type":"video","content_id":"89001234","content_offset_seconds":13.342,"commenter":{"display_name":"nightowl","_id":"53001122","name":"nightowl","type":"user","bio":"I stream sometimes.","created_at":"2015-11-12T08:00:01Z","updated_at":"2016-09-01T00:00:00Z","logo":null},"source":"chat","state":"published","message":{"body":"LUL","emoticons":[],"fragments":[{"text":"LUL"}],"is_action":false,"user_color":"#1E90FF"},"more_replies":false}],"_next":"eyJpZCI6IjIwMTcifQ"})";

// 2017: a "/me" action, a cheer with bits, badges with several versions, whole offsets.
constexpr std::string_view PAGE_2017 =
    R"({"comments":[{"_id":"8c1f9d6a-77aa-4bde-8e5b-2f0c11a20b01","created_at":"2017-06-14T21:03:10.5Z","updated_at":"2017-06-14T21:03:10.5Z","channel_id":"71092938","content_type":"video","content_id":"151234567","content_offset_seconds":3721,"commenter":{"display_name":"ShroudFan2017","_id":"120345678","name":"shroudfan2017","type":"user","bio":"","created_at":"2016-01-10T12:12:12.000Z","updated_at":"2017-06-01T09:09:09.000Z","logo":"https://static-cdn.jtvnw.net/user-default-pictures/4cbf10f1-bb9f-4f57-90e1-15bf06cfe6f5-profile_image-300x300.jpg"},"source":"chat","state":"published","message":{"body":"dances wildly","emoticons":[],"fragments":[{"text":"dances wildly"}],"is_action":true,"user_badges":[{"_id":"moderator","version":"1"},{"_id":"subscriber","version":"12"},{"_id":"bits","version":"1000"}],"user_color":"#8A2BE2"},"more_replies":false},
{"_id":"8c1f9d6a-77aa-4bde-8e5b-2f0c11a20b02","created_at":"2017-06-14T21:03:11.25Z","updated_at":"2017-06-14T21:03:11.25Z","channel_id":"71092938","content_type":"video","content_id":"151234567","content_offset_seconds":3721.75,"commenter":{"display_name":"BitsBoss","_id":"98765432","name":"bitsboss","type":"user","bio":"cheers","created_at":"2014-05-05T05:05:05.000Z","updated_at":"2017-06-10T10:10:10.000Z","logo":"https://static-cdn.jtvnw.net/jtv_user_pictures/bitsboss-profile_image-300x300.png"},"source":"chat","state":"published","message":{"body":"cheer100 PogChamp","bits_spent":100,"emoticons":[{"_id":"88","begin":9,"end":16}],"fragments":[{"text":"cheer100 "},{"text":"PogChamp","emoticon":{"emoticon_id":"88","emoticon_set_id":"0"}}],"is_action":false,"user_badges":[{"_id":"bits","version":"100"}],"user_color":null},"more_replies":false}],"_next":"eyJpZCI6IjIwMTgifQ"})";

// 2018: escapes in texts (quotes, a backslash, "<3" and "&" as the encoder wrote them, an
// emoji as a surrogate pair), user_notice_params, an empty fragment emoticon.
constexpr std::string_view PAGE_2018 =
    R"({"comments":[{"_id":"2d7f3a90-0c5e-4e8b-b1d2-6a9e0f3c5d01","created_at":"2018-11-03T02:45:59.123456Z","updated_at":"2018-11-03T02:45:59.123456Z","channel_id":"26301881","content_type":"video","content_id":"331234567","content_offset_seconds":5021.381,"commenter":{"display_name":"Quote\"Man","_id":"200111222","name":"quoteman","type":"user","bio":"says \"hi\" \\o/","created_at":"2017-02-02T02:02:02.002Z","updated_at":"2018-10-10T10:10:10.101Z","logo":"https:\/\/static-cdn.jtvnw.net\/jtv_user_pictures\/quoteman-profile_image-300x300.png"},"source":"chat","state":"published","message":{"body":"\u003c3 this \u0026 that \"quoted\" \\ end \ud83d\ude02","emoticons":[],"fragments":[{"text":"\u003c3 this \u0026 that \"quoted\" \\ end \ud83d\ude02","emoticon":{}}],"is_action":false,"user_badges":[{"_id":"premium","version":"1"}],"user_color":"#00FF7F","user_notice_params":{}},"more_replies":false},
{"_id":"2d7f3a90-0c5e-4e8b-b1d2-6a9e0f3c5d02","created_at":"2018-11-03T02:46:00Z","updated_at":"2018-11-03T02:46:00Z","channel_id":"26301881","content_type":"video","content_id":"331234567","content_offset_seconds":5022,"commenter":{"display_name":"한국시청자","_id":"210333444","name":"koreanviewer","type":"user","bio":"안녕하세요","created_at":"2018-01-01T00:00:00Z","updated_at":"2018-11-01T00:00:00Z","logo":"https://static-cdn.jtvnw.net/jtv_user_pictures/koreanviewer-profile_image-300x300.png"},"source":"chat","state":"published","message":{"body":"ㅋㅋㅋㅋ 😂 KEKW","emoticons":[{"_id":"301590448","begin":7,"end":10}],"fragments":[{"text":"ㅋㅋㅋㅋ 😂 "},{"text":"KEKW","emoticon":{"emoticon_id":"301590448","emoticon_set_id":"19194"}}],"is_action":false,"user_badges":[{"_id":"sub-gifter","version":"5"}],"user_color":"#DAA520","user_notice_params":{"msg-id":null}},"more_replies":false}],"_next":"eyJpZCI6IjIwMTkifQ"})";

// 2019: pretty-printed with spaces, keys in another order, lists absent or null, an
// emoticon with a big id and no set.
constexpr std::string_view PAGE_2019 = R"({
  "comments": [
    {
      "commenter": {
        "_id": "400500600", "bio": null, "created_at": "2019-04-04T04:04:04Z",
        "display_name": "Nightbot", "logo": "https://static-cdn.jtvnw.net/jtv_user_pictures/nightbot-profile_image-300x300.png",
        "name": "nightbot", "type": "user", "updated_at": "2019-07-07T07:07:07Z"
      },
      "message": { "user_color": "#7C7CE1", "body": "!uptime is 3h 2m", "is_action": false, "user_badges": null },
      "_id": "5e0a1b2c-3d4e-4f50-8a6b-7c8d9e0f1a01",
      "created_at": "2019-08-19T18:00:01.001Z",
      "updated_at": "2019-08-19T18:00:01.001Z",
      "channel_id": "19571641",
      "content_type": "video",
      "content_id": "469876543",
      "content_offset_seconds": 10921.4,
      "source": "chat",
      "state": "published",
      "more_replies": false
    },
    {
      "_id": "5e0a1b2c-3d4e-4f50-8a6b-7c8d9e0f1a02",
      "created_at": "2019-08-19T18:00:02.5Z",
      "updated_at": "2019-08-19T18:00:02.5Z",
      "channel_id": "19571641",
      "content_type": "video",
      "content_id": "469876543",
      "content_offset_seconds": 10922.9,
      "commenter": { "display_name": "viewer_42", "_id": "42424242", "name": "viewer_42", "type": "user", "bio": "x", "created_at": "2019-01-01T00:00:00Z", "updated_at": "2019-01-01T00:00:00Z", "logo": "" },
      "source": "chat",
      "state": "published",
      "message": {
        "body": "monkaS monkaS",
        "emoticons": [ { "_id": "56", "begin": 0, "end": 5 }, { "_id": "56", "begin": 7, "end": 12 } ],
        "fragments": [ { "text": "monkaS", "emoticon": { "emoticon_id": "56", "emoticon_set_id": null } }, { "text": " " }, { "text": "monkaS", "emoticon": { "emoticon_id": "56" } } ],
        "is_action": false,
        "user_badges": [ { "version": "1", "_id": "glhf-pledge" } ],
        "user_color": "#FF0000"
      },
      "more_replies": false
    }
  ],
  "_prev": "eyJpZCI6IjIwMTgifQ",
  "_next": "eyJpZCI6IjIwMjAifQ"
}
)";

// 2020: the last page; times without fractions, an offset of 0, an empty body, a message
// whose badges and color are absent.
constexpr std::string_view PAGE_2020 =
    R"({"comments":[{"_id":"9f8e7d6c-5b4a-4938-8271-605f4e3d2c01","created_at":"2020-05-04T12:00:00Z","updated_at":"2020-05-04T12:00:00Z","channel_id":"40972890","content_type":"video","content_id":"606123456","content_offset_seconds":0,"commenter":{"display_name":"EarlyBird","_id":"500600700","name":"earlybird","type":"user","bio":"first","created_at":"2020-01-01T00:00:00.000Z","updated_at":"2020-05-01T00:00:00.000Z","logo":"https://static-cdn.jtvnw.net/jtv_user_pictures/earlybird-profile_image-300x300.png"},"source":"chat","state":"published","message":{"body":"","emoticons":[],"fragments":[],"is_action":false},"more_replies":false},
{"_id":"9f8e7d6c-5b4a-4938-8271-605f4e3d2c02","created_at":"2020-05-04T12:00:00.999Z","updated_at":"2020-05-04T12:00:00.999Z","channel_id":"40972890","content_type":"video","content_id":"606123456","content_offset_seconds":0.999,"commenter":{"display_name":"ThirtyChars","_id":"500600701","name":"thirtychars","type":"user","bio":null,"created_at":"2020-02-02T00:00:00.000Z","updated_at":"2020-05-02T00:00:00.000Z","logo":"https://static-cdn.jtvnw.net/jtv_user_pictures/thirtychars-profile_image-300x300.png"},"source":"chat","state":"published","message":{"body":"catJAM catJAM catJAM catJAM ab","emoticons":[],"fragments":[{"text":"catJAM catJAM catJAM catJAM ab"}],"is_action":false,"user_badges":[],"user_color":"#2E8B57"},"more_replies":false}]})";

}  // namespace

// Builds the list on the first call and returns the same one afterwards; C++ makes that first
// initialisation safe when several threads call at once. The views point at string literals, which
// last for the whole program, so a caller may keep a view without copying the text. The texts are
// whole JSON documents and are not parsed here, so a mistake in one shows up first in the code
// that reads it.
const std::vector<std::string_view>& replayPages() {
  // The order carries meaning: the first four pages have a `_next` and PAGE_2020 has none, so a
  // reader following cursors stops there. A page added after it would need PAGE_2020 to gain a
  // `_next`, and one put in between would need the cursors around it to fit. PAGE_2019 also has a
  // `_prev`, the same text as PAGE_2017's `_next`. Offsets do not rise through the list: PAGE_2019
  // ends at 10922.9 seconds and PAGE_2020 starts at 0, so they can be compared within a page but
  // not across pages.
  static const std::vector<std::string_view> pages = {PAGE_2016, PAGE_2017, PAGE_2018, PAGE_2019,
                                                      PAGE_2020};
  // Returned by reference to const: callers share this vector and can't change it for one another.
  // A test that needs other pages has to copy the list first. The index follows the years, so
  // replayPages()[0] is PAGE_2016 and replayPages()[4] is PAGE_2020.
  return pages;
}

}  // namespace velorin::testing::fake_twitch
