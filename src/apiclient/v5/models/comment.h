#pragma once

#include <boost/json/object.hpp>
#include <boost/json/storage_ptr.hpp>
#include <boost/json/value.hpp>
#include <optional>
#include <vector>

#include "apiclient/v5/models/model.h"

namespace velorin::apiclient::v5 {

// The records of a chat replay comment. Each keeps its raw JSON object `data` and typed
// fields that hold the JSON values of their keys unchanged (null when a key is absent).
// Every record copies what it keeps into the storage it is given, so the records built from
// one page can share one arena. Records are never changed after construction.

struct Emoticon {
  Emoticon(const boost::json::object& source, const boost::json::storage_ptr& storage);

  boost::json::object data;
  boost::json::value id;  // _id
  boost::json::value begin;
  boost::json::value end;
  boost::json::value emoticon_id;
  boost::json::value emoticon_set_id;
};

struct Fragment {
  Fragment(const boost::json::object& source, const boost::json::storage_ptr& storage);

  boost::json::object data;
  boost::json::value text;
  std::optional<Emoticon> emoticon;  // none unless `emoticon` holds a non-empty object
};

struct UserBadge {
  UserBadge(const boost::json::object& source, const boost::json::storage_ptr& storage);

  boost::json::object data;
  boost::json::value id;  // _id
  boost::json::value version;
};

struct Commenter {
  Commenter(const boost::json::object& source, const boost::json::storage_ptr& storage);

  boost::json::object data;
  boost::json::value display_name;
  boost::json::value id;  // _id: the commenter's Twitch user id
  boost::json::value name;
  boost::json::value type;
  boost::json::value bio;
  boost::json::value created_at;
  boost::json::value updated_at;
  boost::json::value logo;
};

struct Message {
  Message(const boost::json::object& source, const boost::json::storage_ptr& storage);

  boost::json::object data;
  boost::json::value body;  // the chat message as posted
  std::vector<Emoticon> emoticons;
  std::vector<Fragment> fragments;
  boost::json::value is_action;
  std::vector<UserBadge> user_badges;
  boost::json::value user_color;
};

// One comment of a chat replay. Throws std::runtime_error when the object lacks a
// `commenter` or a `message` object.
class Comment : public Model {
 public:
  Comment(std::shared_ptr<API> api, const boost::json::object& source,
          const boost::json::storage_ptr& storage = {});

  boost::json::value id;          // _id
  boost::json::value created_at;  // ISO 8601 time text of the post
  boost::json::value updated_at;
  boost::json::value channel_id;
  boost::json::value content_type;
  boost::json::value content_id;
  boost::json::value content_offset_seconds;
  Commenter commenter;
  boost::json::value source;
  boost::json::value state;
  Message message;
  boost::json::value more_replies;
};

}  // namespace velorin::apiclient::v5
