/*
 * Holds one game's fields and starts video listings filtered by its id, leaving paging to the
 * returned collection.
 */
#include "apiclient/helix/models/game.h"

#include "apiclient/helix/resources/videos.h"

namespace velorin::apiclient::helix {

Game::Game(std::shared_ptr<API> api, const boost::json::object& data_)
    : Model(std::move(api), data_),
      id(field("id")),
      name(field("name")),
      box_art_url(field("box_art_url")) {}

std::string Game::str() const {
  return displayText(name);
}

Videos Game::videos(const QueryArgs& args) const {
  QueryArgs query{{"game_id", queryValue(id)}};
  // Set after the id, so a `game_id` in `args` replaces this game's own.
  for (const auto& [key, value] : args)
    query.set(key, value);
  return Videos(_api, {}, std::move(query));
}

}  // namespace velorin::apiclient::helix
