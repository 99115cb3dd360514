#include "apiclient/emotes/emote_services.h"

#include <fmt/format.h>
#include <boost/json.hpp>

#include <stdexcept>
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
  if (value.is_uint64()) return std::to_string(value.get_uint64());
  throw std::runtime_error("Expected a text or a whole number in the emote service's answer");
}

}  // namespace

EmoteServices::EmoteServices(EmoteServiceAddresses addresses, http::Timeouts limits)
    : _addresses(std::move(addresses)), _limits(limits) {}

std::string EmoteServices::get(const std::string& url) const {
  http::Request request;
  request.url = url;
  request.timeouts = _limits;
  http::Response response = _client.send(request);
  if (response.status != 200)
    throw HttpStatusError(response.status, fmt::format("HTTP status {} for GET {}", response.status,
                                                       http::addressForMessages(url)));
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
  for (const auto& element : answer.as_object().at("emotes").as_array())
    emotes.push_back({jsonText(element.as_object().at("code")), ""});
  return emotes;
}

std::vector<ServiceEmote> EmoteServices::ffz(const std::string& login) const {
  const json::value answer =
      json::parse(get(_addresses.ffzApi + "v1/room/" + http::encodePath(login)));
  const auto& root = answer.as_object();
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
