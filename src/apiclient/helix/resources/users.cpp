#include "apiclient/helix/resources/users.h"

#include <algorithm>
#include <string>

#include "apiclient/helix/models/model.h"
#include "apiclient/whole_number.h"

namespace velorin::apiclient::helix {

namespace {

// The ids (decimal texts) and logins of the references, each without duplicates, in the
// order first given.
struct SplitRefs {
  std::vector<std::string> ids;
  std::vector<std::string> logins;

  void add(const UserRef& ref) {
    if (const auto* id = std::get_if<UserId>(&ref)) {
      addOnce(ids, std::to_string(id->value));
    } else {
      addOnce(logins, std::get<std::string>(ref));
    }
  }

  static void addOnce(std::vector<std::string>& list, std::string value) {
    if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(std::move(value));
  }
};

SplitRefs splitRefs(const std::vector<UserRefArg>& refs) {
  SplitRefs split;
  for (const auto& arg : refs) {
    if (const auto* id = std::get_if<UserId>(&arg)) {
      split.add(*id);
    } else if (const auto* login = std::get_if<std::string>(&arg)) {
      split.add(*login);
    } else {
      for (const auto& ref : std::get<std::vector<UserRef>>(arg))
        split.add(ref);
    }
  }
  return split;
}

std::string cacheKey(std::string_view prefix, std::string_view value) {
  std::string key(prefix);
  key += value;
  return key;
}

// Moves the references the shared cache holds out of `list`, appending their users.
void takeCached(std::vector<std::string>& list, std::string_view prefix,
                const std::shared_ptr<API>& api, std::vector<Users::Element>& found) {
  std::erase_if(list, [&](const std::string& value) {
    const Cache::Value hit = API::SHARED_CACHE.get(cacheKey(prefix, value));
    if (!hit || isEmptyValue(*hit) || !hit->is_object()) return false;
    found.push_back(std::make_shared<const User>(api, hit->get_object()));
    return true;
  });
}

// A user without a login or id in its answer cannot be found under it, so none is stored.
void storeInCache(std::string_view prefix, const boost::json::value& key, Cache::Value user) {
  const std::string text = displayText(key);
  if (!text.empty()) API::SHARED_CACHE.set(cacheKey(prefix, text), std::move(user));
}

QueryList queryList(const std::vector<std::string>& values, std::size_t first, std::size_t count) {
  const auto begin = values.begin() + static_cast<std::ptrdiff_t>(first);
  return QueryList(begin, begin + static_cast<std::ptrdiff_t>(count));
}

}  // namespace

Users::Users(std::shared_ptr<API> api, const std::vector<UserRefArg>& refs)
    : Resource<User>("users", std::move(api)) {
  SplitRefs split = splitRefs(refs);
  if (_api->use_cache) {
    takeCached(split.ids, CACHE_PREFIX_ID, _api, _data);
    takeCached(split.logins, CACHE_PREFIX_LOGIN, _api, _data);
  }
  // Twitch answers at most ID_API_LIMIT references per request, so more go out in batches:
  // ids first, then logins, each batch's ids before its logins.
  std::size_t ids = 0;
  std::size_t logins = 0;
  while (ids < split.ids.size() || logins < split.logins.size()) {
    const std::size_t batchIds = std::min(split.ids.size() - ids, ID_API_LIMIT);
    const std::size_t batchLogins = std::min(split.logins.size() - logins, ID_API_LIMIT - batchIds);
    const QueryArgs query{{"id", queryList(split.ids, ids, batchIds)},
                          {"login", queryList(split.logins, logins, batchLogins)}};
    download(query);
    ids += batchIds;
    logins += batchLogins;
  }
}

void Users::download(const QueryArgs& query) {
  const Cache::Value answer = _api->get(_path, query, {}, true);
  for (const auto& entry : pageData(*answer)) {
    if (!entry.is_object()) throw std::runtime_error("users answer entry is not an object");
    auto user = std::make_shared<const User>(_api, entry.get_object());
    if (_api->use_cache) {
      const auto stored = std::make_shared<const boost::json::value>(user->data);
      storeInCache(CACHE_PREFIX_LOGIN, user->login, stored);
      storeInCache(CACHE_PREFIX_ID, user->id, stored);
    }
    _data.push_back(std::move(user));
  }
}

std::shared_ptr<const User> userById(const std::shared_ptr<API>& api,
                                     const boost::json::value& id) {
  return Users(api, {UserId{wholeNumber(id)}})[0];
}

}  // namespace velorin::apiclient::helix
