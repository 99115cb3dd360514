#pragma once

#include <memory>
#include <optional>

#include "config/services_settings.h"
#include "sandbox/chat_service.h"
#include "sandbox/emote_services.h"
#include "sandbox/helix_service.h"
#include "sandbox/live_stream.h"
#include "sandbox/server.h"
#include "sandbox/tmi_service.h"
#include "sandbox/token_service.h"
#include "sandbox/v5_service.h"
#include "sandbox/world.h"

namespace velorin::sandbox {

// The sample world served on loopback as Twitch would serve it: the token service (which
// takes the world's credentials), Helix users and videos, the v5 chat replays (generated
// page by page), the TMI chatter lists, the three emote services, and the pictures:
// emote images, VOD thumbnails and profile pictures. Everything runs on one local HTTP
// server with a thread of its own; tests may script more answers on top of it. With
// `live`, the preloaded channel is live from the start (see LiveStream), and a chat server
// on loopback sends its chat.
class SimulatedTwitch {
 public:
  explicit SimulatedTwitch(World world = makeWorld(),
                           std::optional<LiveOptions> live = std::nullopt);

  const World& world() const { return *_world; }
  // The addresses of every simulated service, as config/services.ini names them. Without a
  // live stream the chat server is not simulated: its address is left as it is.
  config::ServiceAddresses addresses() const;

  // The live stream and the VOD it becomes, when there is one.
  const LiveStream* live() const { return _live.get(); }
  const WorldVideo* liveVideo() const { return _liveVideo.get(); }
  ChatService* chat() { return _chat.get(); }

  Server& server() { return _server; }
  HelixService& helix() { return _helix; }
  V5Service& v5() { return _v5; }
  TokenService& tokens() { return _tokens; }

 private:
  void serveChannel(const WorldChannel& channel);
  void serveReplay(const WorldChannel& channel, const WorldVideo& video);
  void servePictures();
  void startLive(LiveOptions options);
  // The Helix record of a video; `rank` 0 for the newest of its channel.
  boost::json::object videoRecord(const WorldChannel& channel, const WorldVideo& video,
                                  std::size_t rank) const;

  std::shared_ptr<const World> _world;
  // Made before the routes are served, never changed, and kept until the server has ended.
  std::unique_ptr<const WorldVideo> _liveVideo;
  Server _server;
  HelixService _helix{_server};
  V5Service _v5{_server};
  TokenService _tokens{_server, _helix};
  TmiService _tmi{_server};
  EmoteServices _emotes{_server};
  std::unique_ptr<ChatService> _chat;
  std::unique_ptr<LiveStream> _live;  // ends first: it uses the services above
};

}  // namespace velorin::sandbox
