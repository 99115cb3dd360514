#include "apiclient/helix/resources/videos.h"

#include <fmt/format.h>
#include <algorithm>
#include <stdexcept>

#include "apiclient/whole_number.h"

namespace velorin::apiclient::helix {

namespace {

std::int64_t idNumber(const QueryScalar& id) {
  if (const auto* number = std::get_if<std::int64_t>(&id)) return *number;
  if (const auto* text = std::get_if<std::string>(&id)) return wholeNumber(*text);
  throw std::invalid_argument("A video id must be a text or a whole number");
}

std::int64_t idNumber(const VideoId& id) {
  return std::visit([](const auto& held) { return idNumber(QueryScalar(held)); }, id);
}

// The `id` argument as a list: a single text becomes a one-element list.
QueryList idArgument(const QueryArgs& args) {
  const QueryValue* id = args.find("id");
  if (id == nullptr) return {};
  if (const auto* text = std::get_if<std::string>(id)) return {*text};
  if (const auto* list = std::get_if<QueryList>(id)) return *list;
  throw std::invalid_argument("The query argument id must be a text or a list");
}

// The ids of the `id` argument followed by `video_ids`, as numbers, without duplicates,
// in the order first given.
std::vector<std::int64_t> normalisedIds(const QueryArgs& args,
                                        const std::vector<VideoId>& video_ids) {
  std::vector<std::int64_t> ids;
  const auto add = [&ids](std::int64_t id) {
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
  };
  for (const auto& id : idArgument(args))
    add(idNumber(id));
  for (const auto& id : video_ids)
    add(idNumber(id));
  return ids;
}

QueryList queryList(std::vector<std::int64_t>::const_iterator first,
                    std::vector<std::int64_t>::const_iterator last) {
  return QueryList(first, last);
}

std::string cacheKey(std::string_view id) {
  return fmt::format("{}{}", Videos::CACHE_PREFIX, id);
}

}  // namespace

Videos::Videos(std::shared_ptr<API> api, const std::vector<VideoId>& video_ids, QueryArgs args)
    : Resource<Video>("videos", std::move(api), {}, std::move(args)) {
  std::vector<std::int64_t> ids = normalisedIds(_kwargs, video_ids);
  _kwargs.set("id", queryList(ids.begin(), ids.end()));
  if (!ids.empty()) download(std::move(ids));
}

void Videos::download(std::vector<std::int64_t> ids) {
  if (_api->use_cache) {
    std::erase_if(ids, [this](std::int64_t id) {
      const Cache::Value hit = API::SHARED_CACHE.get(cacheKey(std::to_string(id)));
      if (!hit || isEmptyValue(*hit) || !hit->is_object()) return false;
      _data.push_back(std::make_shared<const Video>(_api, hit->get_object()));
      return true;
    });
    _kwargs.set("id", queryList(ids.begin(), ids.end()));
  }
  // Every batch is asked for, even when an earlier one came back short (Twitch leaves out
  // the ids it does not know). A cursor belongs to the batch it came with, so each batch
  // starts without one.
  for (auto first = ids.cbegin(); first != ids.cend();) {
    const auto last = first + std::min<std::ptrdiff_t>(ID_API_LIMIT, ids.cend() - first);
    _kwargs.set("id", queryList(first, last));
    _cursor.reset();
    const Cache::Value answer = _next_page(true);
    for (auto& video : _handle_pagination_response(*answer))
      _data.push_back(std::move(video));
    first = last;
  }
}

bool Videos::_can_paginate() const {
  return _kwargs.contains("user_id") != _kwargs.contains("game_id");
}

std::vector<Videos::Element> Videos::_handle_pagination_response(const boost::json::value& answer) {
  std::vector<Element> videos = Resource<Video>::_handle_pagination_response(answer);
  if (_api->use_cache) {
    for (const auto& video : videos) {
      const std::string id = displayText(video->id);
      if (id.empty()) continue;
      API::SHARED_CACHE.set(cacheKey(id), std::make_shared<const boost::json::value>(video->data));
    }
  }
  return videos;
}

}  // namespace velorin::apiclient::helix
