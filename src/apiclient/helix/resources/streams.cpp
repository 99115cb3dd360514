/*
 * Makes the look-up in the constructor, so a Streams object that exists holds at least one record.
 */
#include "apiclient/helix/resources/streams.h"

namespace velorin::apiclient::helix {

Streams::Streams(std::shared_ptr<API> api, QueryArgs args)
    : Resource<Stream>("streams", std::move(api), {}, std::move(args)) {
  _data = _handle_pagination_response(*_api->get(_path, _kwargs));
  if (_data.empty()) throw StreamNotFound();
}

}  // namespace velorin::apiclient::helix
