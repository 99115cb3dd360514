/*
 * Fetches a channel's emote list from one of three web services and turns the JSON answer into
 * pairs of code and image address. The three list methods take the same path: build the address,
 * fetch the body through get, parse it, then walk the array of emotes. Boost.JSON's checked
 * accessors throw on a missing key or a wrong type, so one malformed entry fails the whole call
 * rather than shortening the list.
 */
#include "apiclient/emotes/emote_services.h"

#include <fmt/format.h>
#include <boost/json.hpp>

#include <algorithm>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "apiclient/errors.h"
#include "apiclient/http/url.h"

namespace velorin::apiclient::emotes {
namespace {

namespace json = boost::json;

// A JSON text as it is, a whole number as its decimal text; anything else is not expected.
std::string jsonText(const json::value& value) {
  if (value.is_string()) return std::string(value.get_string());
  if (value.is_int64()) return std::to_string(value.get_int64());
  // The parser uses the unsigned kind only for integers too large for int64. A number written as
  // 25.0 is a double and is refused.
  if (value.is_uint64()) return std::to_string(value.get_uint64());
  throw std::runtime_error("Expected a text or a whole number in the emote service's answer");
}

// Twitch emote ids are digits, or letters, digits and "_" in the newer form
// ("emotesv2_…"); anything else is not put into an address.
bool isEmoteId(std::string_view id) {
  // An empty id is refused too, which subscriber relies on for emotes without one. "emotesv2_ab1"
  // passes, while "12/3" fails on the slash.
  return !id.empty() && id.size() <= 64 && std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
  });
}

}  // namespace

EmoteServices::EmoteServices(EmoteServiceAddresses addresses, http::Timeouts limits)
    : _addresses(std::move(addresses)), _limits(limits) {}

std::string EmoteServices::get(const std::string& url) const {
  http::Request request;
  request.url = url;
  request.timeouts = _limits;
  http::Response response = _client.send(request);
  // Other success codes, such as 204, throw as well, so callers only ever parse the body of a 200
  // answer.
  if (response.status != 200)
    throw HttpStatusError(response.status, fmt::format("HTTP status {} for GET {}", response.status,
                                                       http::addressForMessages(url)));
  // The body is a member of a local, which a plain return would copy.
  return std::move(response.body);
}

std::vector<ServiceEmote> EmoteServices::bttv(std::int64_t channelId) const {
  const json::value answer =
      json::parse(get(fmt::format("{}3/cached/users/twitch/{}", _addresses.bttvApi, channelId)));
  std::vector<ServiceEmote> emotes;
  for (const auto& element : answer.as_object().at("sharedEmotes").as_array()) {
    const auto& emote = element.as_object();
    emotes.push_back({jsonText(emote.at("code")),
                      _addresses.bttvCdn + "emote/" + jsonText(emote.at("id")) + "/1x"});
  }
  return emotes;
}

std::vector<ServiceEmote> EmoteServices::subscriber(std::int64_t channelId) const {
  const json::value answer =
      json::parse(get(fmt::format("{}api/v4/channels/{}", _addresses.subEmotes, channelId)));
  std::vector<ServiceEmote> emotes;
  for (const auto& element : answer.as_object().at("emotes").as_array()) {
    const auto& emote = element.as_object();
    const auto* id = emote.if_contains("id");
    // A missing or null id becomes an empty text, so the emote keeps its code and gets no image.
    // The number 25 gives the path "emoticons/v2/25/default/dark/1.0"; an id of another type, such
    // as true, still throws.
    const std::string idText = id != nullptr && !id->is_null() ? jsonText(*id) : "";
    emotes.push_back({jsonText(emote.at("code")),
                      isEmoteId(idText) ? fmt::format("{}emoticons/v2/{}/default/dark/1.0",
                                                      _addresses.twitchEmoteCdn, idText)
                                        : ""});
  }
  return emotes;
}

std::vector<ServiceEmote> EmoteServices::ffz(const std::string& login) const {
  // Unlike the numeric channel ids above, the login is free text, so it is encoded before it joins
  // the path.
  const json::value answer =
      json::parse(get(_addresses.ffzApi + "v1/room/" + http::encodePath(login)));
  const auto& root = answer.as_object();
  // The room refers to its set by id, while the sets are keyed by text: the number 4321 has to
  // become "4321" to be found.
  const std::string set = jsonText(root.at("room").as_object().at("set"));
  std::vector<ServiceEmote> emotes;
  for (const auto& element :
       root.at("sets").as_object().at(set).as_object().at("emoticons").as_array()) {
    const auto& emote = element.as_object();
    emotes.push_back({jsonText(emote.at("name")), jsonText(emote.at("urls").as_object().at("1"))});
  }
  return emotes;
}

}  // namespace velorin::apiclient::emotes
