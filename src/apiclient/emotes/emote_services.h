#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "apiclient/http/client.h"
#include "apiclient/http/request.h"

namespace velorin::apiclient::emotes {

// The base addresses of the three emote services, each ending in "/".
struct EmoteServiceAddresses {
  std::string bttvApi = "https://api.betterttv.net/";
  std::string bttvCdn = "https://cdn.betterttv.net/";
  std::string subEmotes = "https://api.twitchemotes.com/";
  std::string ffzApi = "https://api.frankerfacez.com/";
  // Twitch's emote pictures, which the subscriber-emote service names only by id.
  std::string twitchEmoteCdn = "https://static-cdn.jtvnw.net/";
};

// One emote as a service lists it: its code as typed in chat and the address of a small
// image (empty when the service gives none).
struct ServiceEmote {
  std::string code;
  std::string imageUrl;
};

// The emote lists of BetterTTV, the subscriber-emote service and FrankerFaceZ for one
// channel. Each call is one GET within `limits`. Throws RequestTimeout when a limit runs
// out, ConnectError when the service cannot be reached, HttpStatusError for an answer other
// than 200, and std::exception for an answer that is not the expected JSON.
// May be used from several threads at once.
class EmoteServices {
 public:
  EmoteServices(EmoteServiceAddresses addresses, http::Timeouts limits);

  // The channel's shared BetterTTV emotes, each with its 1x image.
  std::vector<ServiceEmote> bttv(std::int64_t channelId) const;
  // The channel's subscriber emotes, each with its 1x picture on Twitch's emote CDN when
  // the service gives an id that can be part of an address (else no image).
  std::vector<ServiceEmote> subscriber(std::int64_t channelId) const;
  // The emotes of the FrankerFaceZ room of the channel's login, each with its 1x image.
  std::vector<ServiceEmote> ffz(const std::string& login) const;

 private:
  std::string get(const std::string& url) const;

  EmoteServiceAddresses _addresses;
  http::Timeouts _limits;
  http::Client _client;
};

}  // namespace velorin::apiclient::emotes
