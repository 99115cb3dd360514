#pragma once

#include <memory>

#include "config/services_settings.h"
#include "sandbox/emote_services.h"
#include "sandbox/helix_service.h"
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
// server with a thread of its own; tests may script more answers on top of it.
class SimulatedTwitch {
 public:
  explicit SimulatedTwitch(World world = makeWorld());

  const World& world() const { return *_world; }
  // The addresses of every simulated service, as config/services.ini names them. The live
  // chat server is not simulated: its address is left as it is.
  config::ServiceAddresses addresses() const;

  Server& server() { return _server; }
  HelixService& helix() { return _helix; }
  V5Service& v5() { return _v5; }
  TokenService& tokens() { return _tokens; }

 private:
  void serveChannel(const WorldChannel& channel);
  void serveReplay(const WorldChannel& channel, const WorldVideo& video);
  void servePictures();

  std::shared_ptr<const World> _world;
  Server _server;
  HelixService _helix{_server};
  V5Service _v5{_server};
  TokenService _tokens{_server, _helix};
  TmiService _tmi{_server};
  EmoteServices _emotes{_server};
};

}  // namespace velorin::sandbox
