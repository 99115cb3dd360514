#pragma once

#include <boost/json/object.hpp>
#include <memory>
#include <string>
#include <vector>

#include "sandbox/server.h"

namespace velorin::sandbox {

// Records shaped like those of Twitch's Helix API.
boost::json::object makeUser(const std::string& id, const std::string& login,
                             const std::string& display_name = "");
boost::json::object makeVideo(const std::string& id, const std::string& user_id,
                              const std::string& title = "A past broadcast",
                              const std::string& created_at = "2020-05-04T12:00:00Z");
boost::json::object makeStream(const std::string& id, const std::string& user_id,
                               const std::string& title = "Live now",
                               const std::string& game_id = "33214");
boost::json::object makeGame(const std::string& id, const std::string& name);
boost::json::object makeFollow(const std::string& from_id, const std::string& from_name,
                               const std::string& to_id, const std::string& to_name);

// The Helix API under {prefix}: `users`, `videos` (a user's filtered by `type` when given),
// `streams` (filtered by `user_id`s and `game_id`s), `games`, `games/top` and
// `users/follows`, answering like Twitch: {"data": [...], "pagination": {"cursor": ...}},
// pages of `first` (20 when absent, at most 100) continued with `after`, rate-limit headers
// on every answer (800 points a minute; 429 when they run out), 400 for a query Twitch
// refuses and 401 when the Authorization header is missing or holds a token the service
// does not accept (any more). Data may be added while clients are served.
class HelixService {
 public:
  static constexpr int POINTS = 800;
  static constexpr int DEFAULT_PAGE_SIZE = 20;
  static constexpr int MAX_PAGE_SIZE = 100;

  explicit HelixService(Server& server, std::string prefix = "/helix");

  // The base address a Helix client should use.
  std::string base_url() const;
  // The path of an endpoint as the server receives it, e.g. "/helix/users".
  std::string path(const std::string& endpoint) const;

  // Requests with "Bearer <token>" are served from now on.
  void accept_token(const std::string& token);
  // Requests with the token get 401 from now on, as with a stale token.
  void revoke_token(const std::string& token);
  // Whether requests without an Authorization header are served (default: 401).
  void allow_anonymous(bool allow);

  void add_user(boost::json::object user);
  // Videos are listed in the order added (the newest first, as Twitch lists them).
  void add_video(boost::json::object video);
  // Lists a video before all others: the newest.
  void add_newest_video(boost::json::object video);
  // The video is deleted after its channel's listings were made: listings still show it,
  // but a lookup by id no longer finds it (404 when it finds nothing else).
  void delete_video(const std::string& id);
  void add_stream(boost::json::object stream);
  // Lists the stream with this id no longer: it has ended.
  void remove_stream(const std::string& id);
  void add_game(boost::json::object game);
  void add_top_game(boost::json::object game);
  void add_follow(boost::json::object follow);
  // Whether follows answers carry `total` (default: true).
  void send_follow_total(bool send);

  struct State;

 private:
  void add(std::vector<boost::json::object> State::*list, boost::json::object record);

  Server& _server;
  std::shared_ptr<State> _state;
  std::string _prefix;
};

}  // namespace velorin::sandbox
