#pragma once

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <memory>
#include <optional>
#include <vector>

#include "apiclient/v5/models/model.h"

namespace velorin::apiclient::helix {
class User;
}

namespace velorin::apiclient::v5 {

namespace detail {
class KeyCursor;
}

// The records of a chat replay comment. Each keeps its raw JSON object `data` (inside the
// answer that the Comment keeps alive) and typed fields that are the JSON values of their
// keys inside `data`, unchanged (null when a key is absent). Referring into the immutable
// answer instead of copying it keeps building a record cheap, which the replay walk does
// for every comment. Records are never changed after construction. The nested records live
// only inside their Comment, so they cannot be copied out of it (they refer into the answer).

struct Emoticon {
  explicit Emoticon(const boost::json::object& source);
  Emoticon(const Emoticon&) = delete;
  Emoticon(Emoticon&&) noexcept = default;

  const boost::json::object& data;
  const boost::json::value& id;  // _id
  const boost::json::value& begin;
  const boost::json::value& end;
  const boost::json::value& emoticon_id;
  const boost::json::value& emoticon_set_id;

 private:
  explicit Emoticon(detail::KeyCursor&& keys);
};

struct Fragment {
  explicit Fragment(const boost::json::object& source);
  Fragment(const Fragment&) = delete;
  Fragment(Fragment&&) noexcept = default;

  const boost::json::object& data;
  const boost::json::value& text;
  std::optional<Emoticon> emoticon;  // none unless `emoticon` holds a non-empty object

 private:
  explicit Fragment(detail::KeyCursor&& keys);
};

struct UserBadge {
  explicit UserBadge(const boost::json::object& source);
  UserBadge(const UserBadge&) = delete;
  UserBadge(UserBadge&&) noexcept = default;

  const boost::json::object& data;
  const boost::json::value& id;  // _id
  const boost::json::value& version;

 private:
  explicit UserBadge(detail::KeyCursor&& keys);
};

struct Commenter {
  explicit Commenter(const boost::json::object& source);
  Commenter(const Commenter&) = delete;

  const boost::json::object& data;
  const boost::json::value& display_name;
  const boost::json::value& id;  // _id: the commenter's Twitch user id
  const boost::json::value& name;
  const boost::json::value& type;
  const boost::json::value& bio;
  const boost::json::value& created_at;
  const boost::json::value& updated_at;
  const boost::json::value& logo;

 private:
  explicit Commenter(detail::KeyCursor&& keys);
};

struct Message {
  explicit Message(const boost::json::object& source);
  Message(const Message&) = delete;

  const boost::json::object& data;
  const boost::json::value& body;  // the chat message as posted
  std::vector<Emoticon> emoticons;
  std::vector<Fragment> fragments;
  const boost::json::value& is_action;
  std::vector<UserBadge> user_badges;
  const boost::json::value& user_color;

 private:
  explicit Message(detail::KeyCursor&& keys);
};

// One comment of a chat replay, built from the object `data` inside `answer`. Throws
// std::runtime_error when the object lacks a `commenter` or a `message` object.
class Comment : public Model {
 public:
  Comment(std::shared_ptr<API> api, Cache::Value answer, const boost::json::object& data);

  // A comment built from an object of its own (outside any answer).
  static std::shared_ptr<const Comment> from_object(std::shared_ptr<API> api,
                                                    boost::json::object object);

  const boost::json::value& id;          // _id
  const boost::json::value& created_at;  // ISO 8601 time text of the post
  const boost::json::value& updated_at;
  const boost::json::value& channel_id;
  const boost::json::value& content_type;
  const boost::json::value& content_id;
  const boost::json::value& content_offset_seconds;
  Commenter commenter;
  const boost::json::value& source;
  const boost::json::value& state;
  Message message;
  const boost::json::value& more_replies;

  // The commenter as a Helix user, or null when Twitch knows no such user. Asked for through
  // a new Helix facade with this comment's client ID alone (no secret, token or cache).
  std::shared_ptr<const helix::User> user() const;

 private:
  Comment(std::shared_ptr<API> api, Cache::Value answer, detail::KeyCursor&& keys);
};

}  // namespace velorin::apiclient::v5
