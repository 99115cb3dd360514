#pragma once

#include <boost/json/object.hpp>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "apiclient/json_view.h"
#include "apiclient/v5/models/model.h"

namespace velorin::apiclient::helix {
class User;
}

namespace velorin::apiclient::v5 {

// The records of a chat replay comment, read from the comment's JSON text in one pass. Typed
// fields are views of their keys' JSON values inside that text (null when a key is absent),
// and each record keeps its own JSON text, from which `data` builds its raw JSON object only
// when asked for. The text belongs to the page that holds the records (CommentPage), which
// every shared Comment keeps alive; nothing is copied out of it, which keeps building records
// cheap. Records never change after construction and cannot be copied out of their page.

struct Emoticon {
  boost::json::object data() const;

  std::string_view json;  // the object's text
  JsonView id;            // _id
  JsonView begin;
  JsonView end;
  JsonView emoticon_id;
  JsonView emoticon_set_id;
};

struct Fragment {
  boost::json::object data() const;

  std::string_view json;
  JsonView text;
  std::optional<Emoticon> emoticon;  // none unless `emoticon` holds a non-empty object
};

struct UserBadge {
  boost::json::object data() const;

  std::string_view json;
  JsonView id;  // _id
  JsonView version;
};

struct Commenter {
  boost::json::object data() const;

  std::string_view json;
  JsonView display_name;
  JsonView id;  // _id: the commenter's Twitch user id
  JsonView name;
  JsonView type;
  JsonView bio;
  JsonView created_at;
  JsonView updated_at;
  JsonView logo;
};

struct Message {
  boost::json::object data() const;

  std::string_view json;
  JsonView body;  // the chat message as posted
  std::span<const Emoticon> emoticons;
  std::span<const Fragment> fragments;
  JsonView is_action;
  std::span<const UserBadge> user_badges;
  JsonView user_color;
};

// One comment of a chat replay. Comments come from a parsed page (CommentPage) or, one at a
// time, from a comment object's JSON text (`from_json`); both read it with the same code.
class Comment : public Model {
 public:
  Comment(const std::shared_ptr<API>& api, std::string_view json) : Model(api, json) {}

  // A comment read from the JSON text of one comment object (a copy of it is kept). Throws
  // std::runtime_error when the text is not JSON or the object lacks a `commenter` or a
  // `message` object.
  static std::shared_ptr<const Comment> from_json(std::shared_ptr<API> api, std::string_view json);
  static std::shared_ptr<const Comment> from_object(std::shared_ptr<API> api,
                                                    const boost::json::object& object);

  JsonView id;          // _id
  JsonView created_at;  // ISO 8601 time text of the post
  JsonView updated_at;
  JsonView channel_id;
  JsonView content_type;
  JsonView content_id;
  JsonView content_offset_seconds;
  Commenter commenter;
  JsonView source;
  JsonView state;
  Message message;
  JsonView more_replies;

  // The commenter as a Helix user, or null when Twitch knows no such user. Asked for through
  // a new Helix facade with this comment's client ID alone (no secret, token or cache).
  std::shared_ptr<const helix::User> user() const;
};

}  // namespace velorin::apiclient::v5
