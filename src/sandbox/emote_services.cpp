/*
 * Turns lists of emotes into the JSON bodies of three emote services and scripts each body on the
 * shared server as the answer to one GET path. Base addresses and paths are built from the same
 * prefixes, so a client given a base address asks for the very path that was scripted. Nothing is
 * stored here but the reference to the server, which therefore has to outlive this object.
 */
#include "sandbox/emote_services.h"

#include <fmt/format.h>
#include <boost/json.hpp>

#include "common/text.h"

namespace velorin::sandbox {

namespace json = boost::json;

namespace {

// Each prefix ends in a slash because the path formats append to it directly: channel 42 gives
// "/bttv/3/cached/users/twitch/42".
constexpr std::string_view kBttvPrefix = "/bttv/";
constexpr std::string_view kSubEmotesPrefix = "/subs/";
constexpr std::string_view kFfzPrefix = "/ffz/";

}  // namespace

EmoteServices::EmoteServices(Server& server) : _server(server) {}

std::string EmoteServices::bttv_api_url() const {
  return _server.base_url() + std::string(kBttvPrefix);
}

// This address does not lead to the simulated server, so images named with it are not served here.
std::string EmoteServices::bttv_cdn_url() const {
  return "https://cdn.bttv.example/";
}

std::string EmoteServices::sub_emotes_url() const {
  return _server.base_url() + std::string(kSubEmotesPrefix);
}

std::string EmoteServices::ffz_api_url() const {
  return _server.base_url() + std::string(kFfzPrefix);
}

std::string EmoteServices::bttv_path(std::int64_t channel_id) const {
  return fmt::format("{}3/cached/users/twitch/{}", kBttvPrefix, channel_id);
}

std::string EmoteServices::sub_emotes_path(std::int64_t channel_id) const {
  return fmt::format("{}api/v4/channels/{}", kSubEmotesPrefix, channel_id);
}

std::string EmoteServices::ffz_path(const std::string& login) const {
  return fmt::format("{}v1/room/{}", kFfzPrefix, login);
}

void EmoteServices::set_bttv(std::int64_t channel_id, const std::vector<BttvEmote>& shared_emotes) {
  json::array emotes;
  for (const auto& [code, id] : shared_emotes)
    emotes.push_back(json::object{
        {"id", id}, {"code", code}, {"imageType", "png"}, {"userId", "5f1b0186cf6d2c6a8b7e8f1a"}});
  const json::object answer{{"id", "5f1b0186cf6d2c6a8b7e8f1a"},
                            {"bots", json::array{}},
                            {"channelEmotes", json::array{}},
                            {"sharedEmotes", std::move(emotes)}};
  _server.script("GET", bttv_path(channel_id), {Reply::json(json::serialize(answer))});
}

// The code at index 0 gets id "300000", the next one "300001"; a repeated code still gets an id of
// its own.
void EmoteServices::set_sub_emotes(std::int64_t channel_id, const std::vector<std::string>& codes) {
  std::vector<SubEmote> emotes;
  for (std::size_t i = 0; i < codes.size(); ++i)
    emotes.emplace_back(codes[i], std::to_string(300000 + i));
  set_sub_emotes_with_ids(channel_id, emotes);
}

void EmoteServices::set_sub_emotes_with_ids(std::int64_t channel_id,
                                            const std::vector<SubEmote>& sub_emotes) {
  json::array emotes;
  for (const auto& [code, id] : sub_emotes) {
    // The service gives numeric ids as numbers.
    const auto number = common::parseWholeNumber(id);
    // Channel 42 gets emoticon_set 1042. An id that does not parse as a whole number is sent as
    // the string it is.
    emotes.push_back(json::object{{"code", code},
                                  {"emoticon_set", 1000 + channel_id},
                                  {"id", number ? json::value(*number) : json::value(id)}});
  }
  const json::object answer{{"channel_name", "channel"},
                            {"channel_id", std::to_string(channel_id)},
                            {"emotes", std::move(emotes)}};
  _server.script("GET", sub_emotes_path(channel_id), {Reply::json(json::serialize(answer))});
}

// `room.set` tells the client which entry of `sets` belongs to the room; the entries are keyed by
// the id as text.
void EmoteServices::set_ffz(const std::string& login, std::int64_t set_id,
                            const std::vector<FfzEmote>& emotes) {
  json::array emoticons;
  for (const auto& [name, url] : emotes)
    emoticons.push_back(
        json::object{{"name", name}, {"height", 28}, {"urls", json::object{{"1", url}}}});
  json::object sets;
  sets[std::to_string(set_id)] = json::object{{"id", set_id}, {"emoticons", std::move(emoticons)}};
  // With `set_id` 1 this is set "2". A client that collects every set instead of following
  // `room.set` would wrongly offer NotThisRoom.
  sets[std::to_string(set_id + 1)] = json::object{
      {"id", set_id + 1},
      {"emoticons", json::array{json::object{{"name", "NotThisRoom"},
                                             {"urls", json::object{{"1", "//other/1"}}}}}}};
  const json::object answer{{"room", json::object{{"id", login}, {"set", set_id}}},
                            {"sets", std::move(sets)}};
  _server.script("GET", ffz_path(login), {Reply::json(json::serialize(answer))});
}

// The FrankerFaceZ answer still carries the neighbouring set "2" with its one emote; the room's
// own set "1" is empty.
void EmoteServices::set_none(std::int64_t channel_id, const std::string& login) {
  set_bttv(channel_id, {});
  set_sub_emotes(channel_id, {});
  set_ffz(login, 1, {});
}

}  // namespace velorin::sandbox
