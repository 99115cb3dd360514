/*
 * Implements the facade as thin factories over one shared request layer. The collection methods
 * pass that layer and their arguments to a resource class; the single-record look-ups take the
 * first element of such a collection, so its index operator decides what an empty result gives.
 */
#include "apiclient/helix/helix.h"

#include <stdexcept>

#include "apiclient/service_addresses.h"

namespace velorin::apiclient::helix {

namespace {

// An empty text or the number 0 counts as no id, in which case video leaves any "id" argument of
// the caller in place.
bool isGiven(const VideoId& id) {
  if (const auto* text = std::get_if<std::string>(&id)) return !text->empty();
  return std::get<std::int64_t>(id) != 0;
}

}  // namespace

std::string Helix::BASE_URL() {
  return serviceAddresses()->helix;
}

// The options are copied into the first initialiser, not moved, because the second still takes the
// secret from them. Members are initialised in declaration order, so api must stay declared before
// client_secret.
Helix::Helix(std::string client_id, HelixOptions options)
    : api(makeFacadeApi(BASE_URL(), std::move(client_id), options)),
      client_secret(std::move(options.client_secret)) {}

Users Helix::users(const std::vector<UserRefArg>& refs) const {
  return Users(api, refs);
}

std::shared_ptr<const User> Helix::user(const UserRef& ref) const {
  return users({std::visit([](const auto& held) { return UserRefArg(held); }, ref)})[0];
}

Videos Helix::videos(const std::vector<VideoId>& video_ids, QueryArgs args) const {
  return Videos(api, video_ids, std::move(args));
}

std::shared_ptr<const Video> Helix::video(const std::optional<VideoId>& video_id,
                                          QueryArgs args) const {
  if (video_id && isGiven(*video_id)) {
    args.set("id",
             QueryList{std::visit([](const auto& id) { return QueryScalar(id); }, *video_id)});
  }
  return Videos(api, {}, std::move(args))[0];
}

Streams Helix::streams(QueryArgs args) const {
  return Streams(api, std::move(args));
}

std::shared_ptr<const Stream> Helix::stream(QueryArgs args) const {
  return streams(std::move(args))[0];
}

Games Helix::games(QueryArgs args) const {
  return Games(api, std::move(args));
}

std::shared_ptr<const Game> Helix::game(QueryArgs args) const {
  return games(std::move(args))[0];
}

std::vector<std::shared_ptr<const Game>> Helix::top_games(const QueryArgs& args) const {
  return Games(api).top(args);
}

std::shared_ptr<const Game> Helix::top_game() const {
  auto games = top_games();
  // This is a plain vector, on which front() is undefined when empty, so the check must come
  // first.
  if (games.empty()) throw std::runtime_error("Twitch returned no top game");
  return games.front();
}

}  // namespace velorin::apiclient::helix
