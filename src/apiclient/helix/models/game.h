#pragma once

#include <memory>
#include <string>

#include "apiclient/helix/models/model.h"
#include "apiclient/query.h"

namespace velorin::apiclient::helix {

class Videos;

// A game (a category of streams and videos), from one element of a `games` answer.
class Game : public Model {
 public:
  Game(std::shared_ptr<API> api, const boost::json::object& data);

  const boost::json::value id;
  const boost::json::value name;
  const boost::json::value box_art_url;

  // The string form: the name.
  std::string str() const;
  // A listing of the game's videos: `game_id` = the id as held, followed by `args`.
  Videos videos(const QueryArgs& args = {}) const;
};

}  // namespace velorin::apiclient::helix
