/*
 * Builds a channel from its Twitch id, then manages its emote categories and the emote lists of
 * three services. The constructor looks the user up through Helix and throws when there is no such
 * user or the display name cannot name a folder, so no channel exists without these details.
 * Categories sit in a map keyed by type; `_mutex` guards the map, while each category locks its
 * own contents. The emote lists are fetched by `populateEmotes`, not by the constructor, and
 * `getEmotes` returns sorted copies of them.
 */
#include "models/channel.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "apiclient/errors.h"
#include "apiclient/helix/helix.h"
#include "apiclient/helix/token_retry.h"
#include "common/console.h"
#include "common/error_messages.h"
#include "common/files.h"
#include "common/unicode.h"

namespace velorin::models {
namespace {

namespace emotes = apiclient::emotes;

// The lines an emote service's fetch prints.
struct EmoteService {
  std::string_view statusLine;
  std::string_view timeoutLine;
};

constexpr EmoteService kBttv{"Unable to complete get request for BTTV Emotes",
                             "BTTV Request timed out"};
constexpr EmoteService kTwitchSub{"Unable to complete get request for Twitch Sub Emotes",
                                  "Twitch Sub Emotes Request timed out"};
constexpr EmoteService kFfz{"Unable to complete get request for FrankerFaceZ Emotes",
                            "FFZ Emotes Request timed out"};

emotes::EmoteServiceAddresses emoteServiceAddresses(const config::ServiceAddresses& addresses) {
  // The addresses are matched by position, so their order here must follow that of
  // `EmoteServiceAddresses`.
  return {addresses.bttvApiUrl, addresses.bttvCdnUrl, addresses.subEmotesUrl, addresses.ffzApiUrl,
          addresses.twitchEmoteCdnUrl};
}

// One emote service's list, or an empty list when it answered another status or kept
// running out of time (both printed).
template <typename Fetch>
std::vector<Emote> fetchEmotes(const EmoteService& service, Fetch&& fetch) {
  // Only a timeout leads to another try. An HTTP status error returns an empty list at once, and
  // any other exception passes to the caller.
  for (int attempt = 0; attempt < Channel::kEmoteFetchTries; ++attempt) {
    try {
      // The list belongs to one attempt, so nothing from a failed try can leak into the next.
      std::vector<Emote> emotes;
      for (auto& emote : fetch())
        emotes.push_back({std::move(emote.code), std::move(emote.imageUrl)});
      return emotes;
    } catch (const apiclient::RequestTimeout& timeout) {
      common::printLine(service.timeoutLine);
      common::printLine(common::errorMessageText(timeout));
    } catch (const apiclient::HttpStatusError& error) {
      common::printLine(service.statusLine);
      common::printLine("Error code: {}", error.status());
      return {};
    }
  }
  return {};
}

}  // namespace

Channel::Channel(ChannelId id, ChannelOwner& davuDov, const config::ServiceAddresses& addresses)
    : _id(id),
      _emoteServices(emoteServiceAddresses(addresses),
                     {Channel::kEmoteFetchLimit, Channel::kEmoteFetchLimit}),
      _davuDov(davuDov) {
  // Runs in the body because the lookup needs `_id` and `_davuDov` already initialised; an
  // exception from it means the channel is never constructed.
  lookUpUser();
}

void Channel::lookUpUser() {
  apiclient::helix::TokenRetryPolicy policy;
  policy.retriesOtherStatuses = true;
  policy.onFailure = [](const apiclient::helix::AttemptFailure& failure) {
    if (failure.status == 401)
      common::printLine("401 Unauthorized error, refreshing access token. Videos");
    else
      common::printLine("Other error received: {}", failure.status);
  };
  policy.beforeNextAttempt = [](const apiclient::helix::AttemptFailure& failure,
                                const HelixClient&) {
    // Completes the "refreshing access token" line printed by `onFailure`, hence the same test for
    // 401.
    if (failure.status == 401) common::printLine("Finished");
  };
  const auto user = apiclient::helix::withTokenRetries(
      _davuDov, apiclient::helix::TokenRetryAttempts::kChannelLookup, _davuDov.getHelix(),
      [this](const HelixClient& helix) {
        // The owner may hold no client, so the pointer is tested before it is dereferenced below.
        if (!helix) {
          common::printLine("Helix doesn't exist");
          throw std::runtime_error("No Helix client to look the channel up with.");
        }
        return helix->user(apiclient::helix::UserId{_id});
      },
      policy);
  // The fields below are read through `user`, so an absent one has to end the lookup here.
  if (!user) throw std::runtime_error(fmt::format("No Twitch user has the id {}.", _id));
  _name = apiclient::helix::displayText(user->display_name);
  // The name becomes the channel's folder in the results store.
  if (!common::isPlainPathComponent(_name))
    throw std::runtime_error(
        fmt::format("The display name of channel {} cannot name a folder.", _id));
  _desc = apiclient::helix::displayText(user->description);
  _img = apiclient::helix::displayText(user->profile_image_url);
  // A room is named by the login; a display name in another script is not one.
  _login = apiclient::helix::displayText(user->login);
  // Without a login the lower-cased display name stands in: "SomeName" gives "somename".
  if (_login.empty()) _login = common::toLowerCase(_name);
}

void Channel::addCategory(std::shared_ptr<Category> category) {
  // Read before `_mutex` is taken, so the category's own lock is never held inside the channel's
  // here, and before `category` is moved into the map. The type at this moment becomes the key; a
  // later `setType` does not change it.
  const std::string type = category->getType();
  const std::lock_guard lock(_mutex);
  // The test and the insertion share one hold of the lock, so two threads adding the same type
  // cannot both succeed.
  if (_categories.contains(type)) {
    common::printLine("Type {} already exists!", type);
    throw std::runtime_error("Category type is a duplicate.");
  }
  _categories.emplace(type, std::move(category));
}

void Channel::addCategory(const std::string& type, ChannelId channelId) {
  addCategory(std::make_shared<Category>(type, channelId));
}

void Channel::removeCategory(const std::string& type) {
  const std::lock_guard lock(_mutex);
  // Erasing drops only the map's reference; a category that another holder still shares stays
  // alive.
  if (_categories.erase(type) == 0) {
    common::printLine("Type {} does not exist!", type);
    throw std::runtime_error("Category type does not exist.");
  }
}

std::vector<std::shared_ptr<Category>> Channel::getCategories() const {
  const std::lock_guard lock(_mutex);
  // Copies the pointers under the lock, so callers can walk the list without it, and a category
  // removed meanwhile remains valid for them.
  std::vector<std::shared_ptr<Category>> categories;
  categories.reserve(_categories.size());
  for (const auto& [type, category] : _categories)
    categories.push_back(category);
  return categories;
}

std::vector<std::shared_ptr<const analysis::EmoteCategory>> Channel::getEmoteCategories() const {
  const auto categories = getCategories();
  return {categories.begin(), categories.end()};
}

std::shared_ptr<Category> Channel::getCategory(const std::string& type) const {
  const std::lock_guard lock(_mutex);
  const auto found = _categories.find(type);
  // Null stands for an unknown type, so callers must test the result. `addEmotesToCategory` turns
  // it into an exception, while `replaceCategoryEmotes` prints a line and changes nothing.
  return found == _categories.end() ? nullptr : found->second;
}

void Channel::addEmotesToCategory(const std::string& type, const std::vector<std::string>& emotes) {
  const auto category = getCategory(type);
  if (!category) throw std::out_of_range(type);
  // Each code takes the category's lock on its own, so a detector running meanwhile may see some
  // of the new codes before the rest; `setEmotes` swaps its codes in together.
  for (const auto& emote : emotes)
    category->addEmote(emote);
}

void Channel::replaceCategoryEmotes(const std::string& type,
                                    const std::vector<std::string>& emotes) {
  const auto category = getCategory(type);
  if (!category) {
    common::printLine("Invalid category specified");
    return;
  }
  category->setEmotes(emotes);
}

void Channel::populateEmotes() {
  // Each assignment replaces the previous list, so a service that times out on every try or
  // answers with an error status ends up with an empty one, and the next service is still asked.
  _bttvEmotes = fetchEmotes(kBttv, [&] { return _emoteServices.bttv(_id); });
  _twitchEmotes = fetchEmotes(kTwitchSub, [&] { return _emoteServices.subscriber(_id); });
  // FrankerFaceZ is asked by login, the other two by user id, so this relies on `_login` from
  // `lookUpUser`.
  _ffEmotes = fetchEmotes(kFfz, [&] { return _emoteServices.ffz(_login); });
}

namespace {

std::vector<Emote> sortedByLowerCaseName(const std::vector<Emote>& emotes) {
  // Sorts pointers rather than whole emotes, with each key computed once. They point into
  // `emotes`, which must stay unchanged until the copies are made below.
  std::vector<std::pair<std::u32string, const Emote*>> keyed;
  keyed.reserve(emotes.size());
  for (const auto& emote : emotes)
    keyed.emplace_back(common::lowerCaseKey(emote.name), &emote);
  // A stable sort keeps the service's order for names that differ only in case: "LUL" and "lul"
  // share the key "lul".
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Emote> sorted;
  sorted.reserve(keyed.size());
  for (const auto& [key, emote] : keyed)
    sorted.push_back(*emote);
  return sorted;
}

}  // namespace

EmoteCatalogue Channel::getEmotes() const {
  return {sortedByLowerCaseName(_ffEmotes), sortedByLowerCaseName(_bttvEmotes),
          sortedByLowerCaseName(_twitchEmotes)};
}

}  // namespace velorin::models
