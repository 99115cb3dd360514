/*
 * Runs game look-ups through the inherited page hook: the constructor stores the records, while
 * top() hands them straight to its caller.
 */
#include "apiclient/helix/resources/games.h"

namespace velorin::apiclient::helix {

Games::Games(std::shared_ptr<API> api, QueryArgs args)
    : Resource<Game>("games", std::move(api), {}, std::move(args)) {
  if (!_kwargs.empty()) _data = _handle_pagination_response(*_api->get(_path, _kwargs));
}

std::vector<Games::Element> Games::top(const QueryArgs& args) {
  return _handle_pagination_response(*_api->get(TOP_PATH, args));
}

}  // namespace velorin::apiclient::helix
