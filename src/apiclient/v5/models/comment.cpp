#include "apiclient/v5/models/comment.h"

#include "apiclient/helix/helix.h"
#include "apiclient/whole_number.h"

#include <stdexcept>
#include <string>

namespace velorin::apiclient::v5 {

namespace detail {

// Looks the keys of one object up in the order in which a record reads them. Twitch sends
// a comment's keys in that same order, so each lookup first tries the entry after the last
// one found, and searches the object only when that entry holds another key.
class KeyCursor {
 public:
  explicit KeyCursor(const boost::json::object& object) : _object(object) {}

  const boost::json::object& object() const { return _object; }

  // The value of `key`, or null when absent.
  const boost::json::value* find(std::string_view key) {
    if (_next < _object.size()) {
      const auto& entry = _object.begin()[_next];
      if (entry.key() == key) {
        ++_next;
        return &entry.value();
      }
    }
    const auto found = _object.find(key);
    if (found == _object.end()) return nullptr;
    _next = static_cast<std::size_t>(found - _object.begin()) + 1;
    return &found->value();
  }

 private:
  const boost::json::object& _object;
  std::size_t _next = 0;
};

}  // namespace detail

namespace {

using detail::KeyCursor;

// The value of `key`, or null when absent.
const boost::json::value& member(KeyCursor& keys, std::string_view key) {
  static const boost::json::value absent;
  const auto* value = keys.find(key);
  return value != nullptr ? *value : absent;
}

const boost::json::object& requiredObject(KeyCursor& keys, std::string_view key) {
  const auto* value = keys.find(key);
  if (value == nullptr || !value->is_object()) {
    throw std::runtime_error("chat replay comment without a " + std::string(key) + " object");
  }
  return value->get_object();
}

// One record per element of the array under `key`; none when the key is absent or null.
template <typename Record>
std::vector<Record> records(KeyCursor& keys, std::string_view key) {
  std::vector<Record> result;
  const auto* value = keys.find(key);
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

std::optional<Emoticon> fragmentEmoticon(KeyCursor& keys) {
  const auto* value = keys.find("emoticon");
  if (value == nullptr || !value->is_object() || value->get_object().empty()) return std::nullopt;
  return std::optional<Emoticon>(std::in_place, value->get_object());
}

}  // namespace

Emoticon::Emoticon(const boost::json::object& source) : Emoticon(KeyCursor(source)) {}

Emoticon::Emoticon(KeyCursor&& keys)
    : data(keys.object()),
      id(member(keys, "_id")),
      begin(member(keys, "begin")),
      end(member(keys, "end")),
      emoticon_id(member(keys, "emoticon_id")),
      emoticon_set_id(member(keys, "emoticon_set_id")) {}

Fragment::Fragment(const boost::json::object& source) : Fragment(KeyCursor(source)) {}

Fragment::Fragment(KeyCursor&& keys)
    : data(keys.object()), text(member(keys, "text")), emoticon(fragmentEmoticon(keys)) {}

UserBadge::UserBadge(const boost::json::object& source) : UserBadge(KeyCursor(source)) {}

UserBadge::UserBadge(KeyCursor&& keys)
    : data(keys.object()), id(member(keys, "_id")), version(member(keys, "version")) {}

Commenter::Commenter(const boost::json::object& source) : Commenter(KeyCursor(source)) {}

Commenter::Commenter(KeyCursor&& keys)
    : data(keys.object()),
      display_name(member(keys, "display_name")),
      id(member(keys, "_id")),
      name(member(keys, "name")),
      type(member(keys, "type")),
      bio(member(keys, "bio")),
      created_at(member(keys, "created_at")),
      updated_at(member(keys, "updated_at")),
      logo(member(keys, "logo")) {}

Message::Message(const boost::json::object& source) : Message(KeyCursor(source)) {}

Message::Message(KeyCursor&& keys)
    : data(keys.object()),
      body(member(keys, "body")),
      emoticons(records<Emoticon>(keys, "emoticons")),
      fragments(records<Fragment>(keys, "fragments")),
      is_action(member(keys, "is_action")),
      user_badges(records<UserBadge>(keys, "user_badges")),
      user_color(member(keys, "user_color")) {}

Comment::Comment(std::shared_ptr<API> api, Cache::Value answer, const boost::json::object& data)
    : Comment(std::move(api), std::move(answer), KeyCursor(data)) {}

Comment::Comment(std::shared_ptr<API> api, Cache::Value answer, KeyCursor&& keys)
    : Model(std::move(api), std::move(answer), keys.object()),
      id(member(keys, "_id")),
      created_at(member(keys, "created_at")),
      updated_at(member(keys, "updated_at")),
      channel_id(member(keys, "channel_id")),
      content_type(member(keys, "content_type")),
      content_id(member(keys, "content_id")),
      content_offset_seconds(member(keys, "content_offset_seconds")),
      commenter(requiredObject(keys, "commenter")),
      source(member(keys, "source")),
      state(member(keys, "state")),
      message(requiredObject(keys, "message")),
      more_replies(member(keys, "more_replies")) {}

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
