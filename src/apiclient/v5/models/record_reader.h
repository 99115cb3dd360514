/*
 * Turns the JSON text of a chat replay page, or of one comment, into the flat record vectors of a
 * CommentPage. The parser only moves forward, so the readers hand `members` a switch that consumes
 * every member as it comes by, with `read`, `skip` or a nested reader. The list records of all
 * comments share one vector per kind, which can move while it grows, so until the text is done a
 * comment's lists are known only by index and count. `placeLists` turns those into pointers and
 * has to run after the last append.
 */
#pragma once

#include <simdjson.h>
#include <boost/json/parse.hpp>

#include <cstddef>
#include <exception>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "apiclient/v5/models/comment.h"
#include "apiclient/v5/models/comment_page.h"
#include "apiclient/v5/models/key_order.h"
#include "apiclient/v5/models/value_reader.h"

namespace velorin::apiclient::v5::detail {

// The keys each record reads, in the order Twitch sends them.
constexpr KeyOrder<12> COMMENT_KEYS({"_id", "created_at", "updated_at", "channel_id",
                                     "content_type", "content_id", "content_offset_seconds",
                                     "commenter", "source", "state", "message", "more_replies"});
// A key's place here is its case label in the matching switch, so the two change together: "bio"
// is 4 and case 4 fills `commenter.bio`. A key not listed gets NONE, here 8, and lands in
// `default`.
constexpr KeyOrder<8> COMMENTER_KEYS({"display_name", "_id", "name", "type", "bio", "created_at",
                                      "updated_at", "logo"});
constexpr KeyOrder<6> MESSAGE_KEYS({"body", "emoticons", "fragments", "is_action", "user_badges",
                                    "user_color"});
constexpr KeyOrder<2> FRAGMENT_KEYS({"text", "emoticon"});
constexpr KeyOrder<5> EMOTICON_KEYS({"_id", "begin", "end", "emoticon_id", "emoticon_set_id"});
constexpr KeyOrder<2> BADGE_KEYS({"_id", "version"});

// How many records of each kind a page held.
struct PageSizes {
  // Sizes of the storage vectors, so records that no message refers to count too. All zeros
  // reserve nothing.
  std::size_t comments = 0, emoticons = 0, fragments = 0, badges = 0;
};

// Reads the records of a chat replay page, or of one comment, out of its text in one pass.
class RecordReader : private ValueReader {
 public:
  // `likely` is the size of a page read before, which the storage is sized for at once (the
  // pages of a replay are alike); `readPage` sets it to this page's.
  RecordReader(CommentPage& page, od::document& document, PageSizes& likely)
      : ValueReader(document, *page._text, page._unescaped), _page(page), _likely(likely) {}

  // Faults of the JSON itself are thrown as they are met; the shape of the page is judged only
  // after the whole text has been passed.
  void readPage() {
    od::value root;
    // On-Demand gives no value for a document whose root is a scalar, such as `42`, so that case
    // is told apart from broken JSON by its error code.
    if (const auto error = _document.get_value().get(root)) {
      if (error != simdjson::SCALAR_DOCUMENT_AS_VALUE) refuse(error);
      boost::json::parse(_page._text->view());  // throws for a scalar that is not JSON
      throw std::runtime_error("chat replay page without a comments array");
    }
    bool hasComments = false;
    // Starts as null, so a page without `_next` ends up like one with `"_next": null`: no cursor
    // and no error.
    JsonView next;
    if (type(root) == od::json_type::object) {
      for (auto element : take(root.get_object())) {
        od::field& field = taken(element);
        const std::string_view key = keyOf(field);
        od::value value = std::move(field).value();
        if (key == "comments" && type(value) == od::json_type::array) {
          reserve();
          readComments(value, _page._failure, [this](od::value& item) { readComment(item); });
          hasComments = true;
        } else if (key == "comments") {
          skip(value);
          // A later `comments` that is not an array undoes an earlier one: `{"comments": [],
          // "comments": 3}` is refused below.
          hasComments = false;
        } else if (key == "_next") {
          // Only a view is kept here, and a repeated key overwrites it; its kind is checked after
          // the end of the text.
          next = read(value);
        } else {
          skip(value);
        }
      }
    } else {
      skip(root);
    }
    // Must follow the complete read of the root: whatever token is left then, as in `{} 1`, makes
    // the text invalid.
    expectEnd();
    if (!hasComments) throw std::runtime_error("chat replay page without a comments array");
    // An empty text fits neither branch and leaves the cursor unset, while a number, boolean,
    // object or array throws.
    if (next.is_string() && !next.as_string().empty()) {
      _page._next.emplace(next.as_string());
    } else if (!next.is_null() && !next.is_string()) {
      throw std::runtime_error("chat replay page with an invalid _next");
    }
    placeLists();
    // Reached only when the page was read without a throw, so a refused page leaves the earlier
    // sizes in place.
    _likely = {_page._comments.size(), _page._emoticons.size(), _page._fragments.size(),
               _page._user_badges.size()};
  }

  // Shares `readComment` with the page, but reserves nothing and leaves `_likely` alone.
  void readSingle() {
    od::value root;
    if (const auto error = _document.get_value().get(root)) {
      if (error != simdjson::SCALAR_DOCUMENT_AS_VALUE) refuse(error);
      boost::json::parse(_page._text->view());
      throw std::runtime_error("chat replay comment is not an object");
    }
    readComment(root);
    expectEnd();
    // Comes after `expectEnd`, so text that is not JSON is reported ahead of a comment that cannot
    // be built.
    if (_page._failure) std::rethrow_exception(_page._failure);
    placeLists();
  }

 private:
  // Where each comment's lists lie in the page's list storage, which may move while it grows.
  struct ListPlaces {
    // With 5 fragments already stored and 3 in this comment, `fragments` is 5 and `fragmentCount`
    // 3. The zeros stand for an empty list, which is what a message without the key gets.
    std::size_t emoticons = 0, emoticonCount = 0;
    std::size_t fragments = 0, fragmentCount = 0;
    std::size_t badges = 0, badgeCount = 0;
  };

  // The sizes are only a guess: a larger page makes the vectors grow and move, which is allowed
  // because nothing points into them before `placeLists`.
  void reserve() {
    _places.reserve(_likely.comments);
    _page._comments.reserve(_likely.comments);
    _page._emoticons.reserve(_likely.emoticons);
    _page._fragments.reserve(_likely.fragments);
    _page._user_badges.reserve(_likely.badges);
  }

  void readComment(od::value& value) {
    // Built in place; taken out again when it cannot be built.
    Comment& comment = _page._comments.emplace_back(_page._api, std::string_view());
    ListPlaces places;
    // `readCommentFields` sets the page's failure when it answers false, and from then on
    // `readComments` only checks the remaining items.
    const bool built = readCommentFields(value, _page._failure, [&](od::value& object) {
      return readFields(object, comment, places);
    });
    if (built) {
      // Pushed only for a comment that stays, so `_places[i]` always belongs to `_comments[i]`.
      _places.push_back(places);
    } else {
      // List records the comment had already appended stay in their vectors, but no place refers
      // to them.
      _page._comments.pop_back();
    }
  }

  CommentParts readFields(od::value& value, Comment& comment, ListPlaces& places) {
    CommentParts parts;
    // A repeated commenter or message key replaces the whole record: the last one wins.
    bool commenterWritten = false;
    bool messageWritten = false;
    comment._json = members(value, COMMENT_KEYS, [&](std::size_t key, od::value& member) {
      switch (key) {
        case 0:
          comment.id = read(member);
          break;
        case 1:
          comment.created_at = read(member);
          break;
        case 2:
          comment.updated_at = read(member);
          break;
        case 3:
          comment.channel_id = read(member);
          break;
        case 4:
          comment.content_type = read(member);
          break;
        case 5:
          comment.content_id = read(member);
          break;
        case 6:
          comment.content_offset_seconds = read(member);
          break;
        case 7:
          // Assigned, not accumulated: an object followed by a repeated `"commenter": null` leaves
          // this false, and the comment is refused.
          parts.commenter = type(member) == od::json_type::object;
          if (parts.commenter) {
            // `exchange` answers the old flag, so the first object skips the reset. Without the
            // reset, `{"name": "a"}` followed by `{"bio": "b"}` would give a commenter with both,
            // since `readCommenter` touches only the keys it meets.
            if (std::exchange(commenterWritten, true)) comment.commenter = {};
            readCommenter(member, comment.commenter);
          } else {
            skip(member);
          }
          break;
        case 8:
          comment.source = read(member);
          break;
        case 9:
          comment.state = read(member);
          break;
        case 10:
          parts.message = type(member) == od::json_type::object;
          if (parts.message) {
            if (std::exchange(messageWritten, true)) {
              comment.message = {};
              // The places live outside the message and need their own reset, or a second message
              // without `fragments` would show the first one's.
              places = {};
            }
            readMessage(member, comment.message, places);
          } else {
            skip(member);
          }
          break;
        case 11:
          comment.more_replies = read(member);
          break;
        default:
          // Even an unknown member has to be consumed, which also checks that its value is valid
          // JSON.
          skip(member);
      }
    });
    return parts;
  }

  // Reads into a record that holds no value yet.
  void readCommenter(od::value& value, Commenter& commenter) {
    commenter.json = members(value, COMMENTER_KEYS, [&](std::size_t key, od::value& member) {
      switch (key) {
        case 0:
          commenter.display_name = read(member);
          break;
        case 1:
          commenter.id = read(member);
          break;
        case 2:
          commenter.name = read(member);
          break;
        case 3:
          commenter.type = read(member);
          break;
        case 4:
          commenter.bio = read(member);
          break;
        case 5:
          commenter.created_at = read(member);
          break;
        case 6:
          commenter.updated_at = read(member);
          break;
        case 7:
          commenter.logo = read(member);
          break;
        default:
          skip(member);
      }
    });
  }

  void readMessage(od::value& value, Message& message, ListPlaces& places) {
    message.json = members(value, MESSAGE_KEYS, [&](std::size_t key, od::value& member) {
      switch (key) {
        case 0:
          message.body = read(member);
          break;
        case 1:
          // A repeated key replaces the pair, so the last list counts. A list of the wrong kind
          // does not stop the reading here: its fault is recorded, and `readCommentFields` refuses
          // the comment at the end.
          std::tie(places.emoticons, places.emoticonCount) =
              readList(member, "emoticons", Fault::emoticons, _page._emoticons,
                       [this](od::value& item, auto& record) { readEmoticon(item, record); });
          break;
        case 2:
          std::tie(places.fragments, places.fragmentCount) =
              readList(member, "fragments", Fault::fragments, _page._fragments,
                       [this](od::value& item, auto& record) { readFragment(item, record); });
          break;
        case 3:
          message.is_action = read(member);
          break;
        case 4:
          std::tie(places.badges, places.badgeCount) =
              readList(member, "user_badges", Fault::user_badges, _page._user_badges,
                       [this](od::value& item, auto& record) { readBadge(item, record); });
          break;
        case 5:
          message.user_color = read(member);
          break;
        default:
          skip(member);
      }
    });
  }

  // One record per element of a list (none for null), built in place at the end of `storage`;
  // answers where they lie in it.
  template <typename Record, typename ReadOne>
  std::pair<std::size_t, std::size_t> readList(od::value& value, std::string_view key, Fault fault,
                                               std::vector<Record>& storage, ReadOne&& readOne) {
    // Taken before anything is appended: with 5 records stored, an array of 3 objects answers {5,
    // 3} and null answers {5, 0}.
    const std::size_t first = storage.size();
    readListItems(value, key, fault,
                  [&](od::value& item) { readOne(item, storage.emplace_back()); });
    return {first, storage.size() - first};
  }

  // Serves both the message's list and the emoticon held inside a fragment, so it writes only to
  // the record it is given.
  void readEmoticon(od::value& value, Emoticon& emoticon) {
    emoticon.json = members(value, EMOTICON_KEYS, [&](std::size_t key, od::value& member) {
      switch (key) {
        case 0:
          emoticon.id = read(member);
          break;
        case 1:
          emoticon.begin = read(member);
          break;
        case 2:
          emoticon.end = read(member);
          break;
        case 3:
          emoticon.emoticon_id = read(member);
          break;
        case 4:
          emoticon.emoticon_set_id = read(member);
          break;
        default:
          skip(member);
      }
    });
  }

  void readFragment(od::value& value, Fragment& fragment) {
    fragment.json = members(value, FRAGMENT_KEYS, [&](std::size_t key, od::value& member) {
      switch (key) {
        case 0:
          fragment.text = read(member);
          break;
        case 1:
          // Cleared first so that the last of repeated keys decides: an object followed by null
          // leaves no emoticon.
          fragment.emoticon.reset();
          if (type(member) == od::json_type::object) {
            readEmoticon(member, fragment.emoticon.emplace());
            // `{}` counts as no emoticon. This can be told only after reading, when `json` holds
            // the object's text; `{"x": 1}` has a member and keeps its record.
            if (isEmptyObject(fragment.emoticon->json)) fragment.emoticon.reset();
          } else {
            skip(member);
          }
          break;
        default:
          skip(member);
      }
    });
  }

  // Members other than the two keys are checked but not stored singly; they can still be found in
  // the text kept in `json`.
  void readBadge(od::value& value, UserBadge& badge) {
    badge.json = members(value, BADGE_KEYS, [&](std::size_t key, od::value& member) {
      switch (key) {
        case 0:
          badge.id = read(member);
          break;
        case 1:
          badge.version = read(member);
          break;
        default:
          skip(member);
      }
    });
  }

  // Points each message at its lists, now that the list storage no longer moves.
  void placeLists() {
    for (std::size_t i = 0; i < _page._comments.size(); ++i) {
      Message& message = _page._comments[i].message;
      // Relies on one entry per kept comment, in the same order.
      const ListPlaces& places = _places[i];
      message.emoticons = {_page._emoticons.data() + places.emoticons, places.emoticonCount};
      // Places {5, 3} become a pointer to the sixth stored fragment and a length of 3. An append
      // to the vector after this could move it and leave the pointer dangling.
      message.fragments = {_page._fragments.data() + places.fragments, places.fragmentCount};
      message.user_badges = {_page._user_badges.data() + places.badges, places.badgeCount};
    }
  }

  CommentPage& _page;
  // Belongs to the caller and has to outlive the reader: `reserve` reads it, and the end of
  // `readPage` overwrites it.
  PageSizes& _likely;
  std::vector<ListPlaces> _places;
};

}  // namespace velorin::apiclient::v5::detail
