/*
 * Requests a channel's chatter list at construction and splits the answer into seven groups and
 * one joined list. The helpers read the same parsed answer and treat a missing or misshapen part
 * as absent, so a group that is not there is simply empty. A listed name that is not text fails
 * the whole construction instead.
 */
#include "apiclient/tmi/resources/chatters.h"

#include <stdexcept>

#include "apiclient/whole_number.h"
#include "common/files.h"

namespace velorin::apiclient::tmi {

namespace {

std::string filledPath(const std::string& user) {
  // The login becomes one path segment; anything else would reach another address.
  if (!common::isPlainPathComponent(user))
    throw std::invalid_argument("Not a chat name: \"" + user + "\"");
  constexpr std::string_view field = "{user}";
  std::string path(Chatters::PATH_TEMPLATE);
  // For the login `abc` the result is `group/user/abc/chatters`. The template must contain the
  // field, else `find` returns npos and `replace` throws std::out_of_range.
  path.replace(path.find(field), field.size(), user);
  return path;
}

const boost::json::object* chattersObject(const boost::json::value& answer) {
  const auto* object = answer.if_object();
  const auto* chatters = object ? object->if_contains("chatters") : nullptr;
  return chatters ? chatters->if_object() : nullptr;
}

std::int64_t chatterCount(const boost::json::value& answer) {
  const auto* object = answer.if_object();
  const auto* count = object ? object->if_contains("chatter_count") : nullptr;
  // With -1 for an absent count, a reported count of 0 stays distinguishable.
  return count ? wholeNumber(*count) : -1;
}

// Takes the keys as the answer has them, including any for which the class keeps no group list.
std::vector<std::string> groupKeys(const boost::json::value& answer) {
  std::vector<std::string> keys;
  if (const auto* chatters = chattersObject(answer)) {
    for (const auto& member : *chatters)
      keys.emplace_back(member.key());
  }
  return keys;
}

// One chatter per name listed under `key`, in the answer's order.
std::vector<Chatters::Element> group(const std::shared_ptr<API>& api,
                                     const boost::json::value& answer, std::string_view key,
                                     const std::string& chatter_type) {
  std::vector<Chatters::Element> members;
  const auto* chatters = chattersObject(answer);
  const auto* names = chatters ? chatters->if_contains(key) : nullptr;
  // An absent group and one that is not an array both give an empty list.
  if (names == nullptr || !names->is_array()) return members;
  for (const auto& name : names->get_array()) {
    if (!name.is_string()) throw std::runtime_error("chatter list with a name that is not text");
    members.push_back(
        std::make_shared<const Chatter>(api, std::string(name.get_string()), chatter_type));
  }
  return members;
}

}  // namespace

// Members are initialized in the order of their declaration, so `answer` must stay declared before
// the members read from it. The initializers use the base's `_api` because the parameter `api` has
// been moved from by then. The answer's key and the chatter's type can differ: names under `vips`
// get the type `vip`.
Chatters::Chatters(std::shared_ptr<API> api, const std::string& user)
    : BaseResource<Chatter>(std::string(PATH_TEMPLATE), std::move(api)),
      answer(_api->get(filledPath(user))),
      count(chatterCount(*answer)),
      types(groupKeys(*answer)),
      broadcaster(group(_api, *answer, "broadcaster", "broadcaster")),
      vips(group(_api, *answer, "vips", "vip")),
      moderators(group(_api, *answer, "moderators", "moderator")),
      staff(group(_api, *answer, "staff", "staff")),
      admins(group(_api, *answer, "admins", "admin")),
      global_mods(group(_api, *answer, "global_mods", "global_mod")),
      viewers(group(_api, *answer, "viewers", "viewer")) {
  // Joins the groups in the order listed here, which fixes the indexes. The shared pointers are
  // copied, so both lists refer to the same chatters, and a name listed in two groups appears
  // twice.
  for (const auto* members :
       {&broadcaster, &vips, &moderators, &staff, &admins, &global_mods, &viewers})
    _data.insert(_data.end(), members->begin(), members->end());
}

}  // namespace velorin::apiclient::tmi
