#include "apiclient/v5/models/comment.h"

#include "apiclient/helix/helix.h"
#include "apiclient/whole_number.h"

#include <stdexcept>
#include <string>

namespace velorin::apiclient::v5 {

namespace {

// The value of `key` inside `object`, or null when absent.
const boost::json::value& member(const boost::json::object& object, std::string_view key) {
  static const boost::json::value absent;
  const auto* value = object.if_contains(key);
  return value != nullptr ? *value : absent;
}

const boost::json::object& requiredObject(const boost::json::object& object, std::string_view key) {
  const auto* value = object.if_contains(key);
  if (value == nullptr || !value->is_object()) {
    throw std::runtime_error("chat replay comment without a " + std::string(key) + " object");
  }
  return value->get_object();
}

// One record per element of the array under `key`; none when the key is absent or null.
template <typename Record>
std::vector<Record> records(const boost::json::object& object, std::string_view key) {
  std::vector<Record> result;
  const auto* value = object.if_contains(key);
  if (value == nullptr || value->is_null()) return result;
  if (!value->is_array())
    throw std::runtime_error("chat replay " + std::string(key) + " is not a list");
  result.reserve(value->get_array().size());
  for (const auto& element : value->get_array()) {
    if (!element.is_object()) {
      throw std::runtime_error("chat replay " + std::string(key) + " element is not an object");
    }
    result.emplace_back(element.get_object());
  }
  return result;
}

std::optional<Emoticon> fragmentEmoticon(const boost::json::object& fragment) {
  const auto* value = fragment.if_contains("emoticon");
  if (value == nullptr || !value->is_object() || value->get_object().empty()) return std::nullopt;
  return std::optional<Emoticon>(std::in_place, value->get_object());
}

}  // namespace

Emoticon::Emoticon(const boost::json::object& source)
    : data(source),
      id(member(data, "_id")),
      begin(member(data, "begin")),
      end(member(data, "end")),
      emoticon_id(member(data, "emoticon_id")),
      emoticon_set_id(member(data, "emoticon_set_id")) {}

Fragment::Fragment(const boost::json::object& source)
    : data(source), text(member(data, "text")), emoticon(fragmentEmoticon(data)) {}

UserBadge::UserBadge(const boost::json::object& source)
    : data(source), id(member(data, "_id")), version(member(data, "version")) {}

Commenter::Commenter(const boost::json::object& source)
    : data(source),
      display_name(member(data, "display_name")),
      id(member(data, "_id")),
      name(member(data, "name")),
      type(member(data, "type")),
      bio(member(data, "bio")),
      created_at(member(data, "created_at")),
      updated_at(member(data, "updated_at")),
      logo(member(data, "logo")) {}

Message::Message(const boost::json::object& source)
    : data(source),
      body(member(data, "body")),
      emoticons(records<Emoticon>(data, "emoticons")),
      fragments(records<Fragment>(data, "fragments")),
      is_action(member(data, "is_action")),
      user_badges(records<UserBadge>(data, "user_badges")),
      user_color(member(data, "user_color")) {}

Comment::Comment(std::shared_ptr<API> api, Cache::Value answer, const boost::json::object& data)
    : Model(std::move(api), std::move(answer), data),
      id(member(data, "_id")),
      created_at(member(data, "created_at")),
      updated_at(member(data, "updated_at")),
      channel_id(member(data, "channel_id")),
      content_type(member(data, "content_type")),
      content_id(member(data, "content_id")),
      content_offset_seconds(member(data, "content_offset_seconds")),
      commenter(requiredObject(data, "commenter")),
      source(member(data, "source")),
      state(member(data, "state")),
      message(requiredObject(data, "message")),
      more_replies(member(data, "more_replies")) {}

std::shared_ptr<const Comment> Comment::from_object(std::shared_ptr<API> api,
                                                    boost::json::object object) {
  auto answer = std::make_shared<const boost::json::value>(std::move(object));
  const auto& data = answer->get_object();
  return std::make_shared<const Comment>(std::move(api), std::move(answer), data);
}

std::shared_ptr<const helix::User> Comment::user() const {
  const helix::Helix facade(_api ? _api->client_id.value_or("") : "");
  return facade.user(helix::UserId{wholeNumber(commenter.id)});
}

}  // namespace velorin::apiclient::v5
