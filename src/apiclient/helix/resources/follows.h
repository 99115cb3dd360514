#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "apiclient/helix/models/follow.h"
#include "apiclient/helix/resources/resource.h"

namespace velorin::apiclient::helix {

class Users;

// Follow relations of one user, listed page by page through the response cache while the
// collection is iterated. Nothing is requested at construction.
class Follows : public Resource<Follow> {
 public:
  static constexpr std::string_view FOLLOWING = "following";  // the follows a user made
  static constexpr std::string_view FOLLOWERS = "followers";  // the follows a user receives

  Follows(std::shared_ptr<API> api, std::string follow_type, QueryArgs args);

  const std::string follow_type;

  // One follow per element of the page's `data`; none when the page has no `data`.
  std::vector<Element> _handle_pagination_response(const boost::json::value& answer) override;

  // The number of follows Twitch reports for the query as it stands (with `first` 100, the
  // same request as the first page), or -1 when the answer gives none.
  std::int64_t total() const;

  // The users on the other side of every follow: the followers of a "followers" collection,
  // the followed users of a "following" one. Walks all pages, then asks for the users in
  // one request (less those the per-user cache holds).
  Users users();
};

}  // namespace velorin::apiclient::helix
