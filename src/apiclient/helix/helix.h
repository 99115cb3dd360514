#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apiclient/api.h"
#include "apiclient/facade_options.h"
#include "apiclient/helix/resources/games.h"
#include "apiclient/helix/resources/streams.h"
#include "apiclient/helix/resources/users.h"
#include "apiclient/helix/resources/videos.h"
#include "apiclient/helix/user_ref.h"

namespace velorin::apiclient::helix {

using HelixOptions = FacadeOptions;

// The client facade of Twitch's Helix API: look-ups of users, videos, streams and games.
// Its request layer is shared by every collection and record made through it. The facade
// never changes after construction and may be used from several threads at once.
class Helix {
 public:
  // The configured Helix API base address.
  static std::string BASE_URL();

  explicit Helix(std::string client_id, HelixOptions options = {});

  const std::shared_ptr<API> api;
  const std::optional<std::string> client_secret;

  Users users(const std::vector<UserRefArg>& refs) const;
  // The user, or null when Twitch knows no such user.
  std::shared_ptr<const User> user(const UserRef& ref) const;

  Videos videos(const std::vector<VideoId>& video_ids, QueryArgs args = {}) const;
  // The video (`id` = `video_id` when one is given, replacing any `id` argument), or null.
  std::shared_ptr<const Video> video(const std::optional<VideoId>& video_id,
                                     QueryArgs args = {}) const;

  Streams streams(QueryArgs args) const;
  // The first matching stream; throws StreamNotFound when none matches.
  std::shared_ptr<const Stream> stream(QueryArgs args) const;

  Games games(QueryArgs args = {}) const;
  // The first matching game, or null.
  std::shared_ptr<const Game> game(QueryArgs args = {}) const;
  std::vector<std::shared_ptr<const Game>> top_games(const QueryArgs& args = {}) const;
  // The first of the top games; throws std::runtime_error when Twitch gives none.
  std::shared_ptr<const Game> top_game() const;
};

}  // namespace velorin::apiclient::helix
