#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "apiclient/helix/models/game.h"
#include "apiclient/helix/resources/resource.h"

namespace velorin::apiclient::helix {

// The games matching the query arguments, found at construction with one request through
// the response cache; without arguments nothing is asked for. Never pages.
class Games : public Resource<Game> {
 public:
  static constexpr std::string_view TOP_PATH = "games/top";

  Games(std::shared_ptr<API> api, QueryArgs args = {});

  bool _can_paginate() const override { return false; }

  // The top games (one request with `args`); the collection's own records stay as they are.
  std::vector<Element> top(const QueryArgs& args = {});
};

}  // namespace velorin::apiclient::helix
