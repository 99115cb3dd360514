/*
 * Pages through follow relations and turns them into users. The direction in `follow_type` affects
 * only users(); the request itself is filtered by the query arguments, so the two must agree.
 */
#include "apiclient/helix/resources/follows.h"

#include "apiclient/helix/resources/users.h"
#include "apiclient/whole_number.h"

namespace velorin::apiclient::helix {

Follows::Follows(std::shared_ptr<API> api, std::string follow_type_, QueryArgs args)
    : Resource<Follow>("users/follows", std::move(api), {}, std::move(args)),
      follow_type(std::move(follow_type_)) {}

std::vector<Follows::Element> Follows::_handle_pagination_response(
    const boost::json::value& answer) {
  const auto* object = answer.if_object();
  const auto* data = object ? object->if_contains("data") : nullptr;
  // Checked before the base hook, which would throw here; an empty page lets the iteration go on
  // to the next cursor or end.
  if (data == nullptr || !data->is_array()) return {};
  return Resource<Follow>::_handle_pagination_response(answer);
}

std::int64_t Follows::total() const {
  // A copy, so setting `first` leaves the collection's own paging state alone.
  QueryArgs query = _kwargs;
  query.set("first", FIRST_API_LIMIT);
  const Cache::Value answer = _api->get(_path, query);
  const auto* object = answer->if_object();
  const auto* total = object ? object->if_contains("total") : nullptr;
  return total ? wholeNumber(*total) : -1;
}

Users Follows::users() {
  const bool followers = follow_type == FOLLOWERS;
  std::vector<UserRefArg> ids;
  // Any other `follow_type` leaves `ids` empty, and Users then sends no request.
  if (followers || follow_type == FOLLOWING) {
    for (const auto& follow : *this)
      ids.emplace_back(UserId{wholeNumber(followers ? follow->from_id : follow->to_id)});
  }
  return Users(_api, ids);
}

}  // namespace velorin::apiclient::helix
