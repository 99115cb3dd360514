#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "sandbox/server.h"

namespace velorin::sandbox {

// The three emote services a channel's catalogue comes from, answering like them:
// BetterTTV GET {bttv}3/cached/users/twitch/{id} -> {"id": ..., "channelEmotes": [],
// "sharedEmotes": [{"id", "code", "imageType", ...}]}; the subscriber-emote service GET
// {subs}api/v4/channels/{id} -> {"channel_id": ..., "emotes": [{"code", "id", ...}]};
// FrankerFaceZ GET {ffz}v1/room/{login} -> {"room": {"set": N, ...}, "sets": {"N":
// {"emoticons": [{"name", "urls": {"1": ...}}]}}}. A channel that a service does not know
// gets 404. Other answers (error statuses, delays for time-outs) are scripted on the server
// with the paths below.
class EmoteServices {
 public:
  // BetterTTV emote: its code and id.
  using BttvEmote = std::pair<std::string, std::string>;
  // Subscriber emote: its code and Twitch's id of it.
  using SubEmote = std::pair<std::string, std::string>;
  // FrankerFaceZ emote: its name and the address of its small image.
  using FfzEmote = std::pair<std::string, std::string>;

  explicit EmoteServices(Server& server);

  // Base addresses, each ending in "/". The CDN is only named in image addresses.
  std::string bttv_api_url() const;
  std::string bttv_cdn_url() const;
  std::string sub_emotes_url() const;
  std::string ffz_api_url() const;

  std::string bttv_path(std::int64_t channel_id) const;
  std::string sub_emotes_path(std::int64_t channel_id) const;
  std::string ffz_path(const std::string& login) const;

  void set_bttv(std::int64_t channel_id, const std::vector<BttvEmote>& shared_emotes);
  // Ids are made up from each code's place.
  void set_sub_emotes(std::int64_t channel_id, const std::vector<std::string>& codes);
  void set_sub_emotes_with_ids(std::int64_t channel_id, const std::vector<SubEmote>& emotes);
  // The room's emote set `set_id` holds the emotes; another set is served beside it.
  void set_ffz(const std::string& login, std::int64_t set_id, const std::vector<FfzEmote>& emotes);
  // All three services know the channel and offer no emotes.
  void set_none(std::int64_t channel_id, const std::string& login);

 private:
  Server& _server;
};

}  // namespace velorin::sandbox
