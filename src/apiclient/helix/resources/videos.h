#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>
#include "common/mapped_range.h"

#include "apiclient/helix/models/video.h"
#include "apiclient/helix/resources/resource.h"
#include "apiclient/v5/resources/comments.h"

namespace velorin::apiclient::helix {

// A video id as callers give it: a text of decimal digits or a whole number.
using VideoId = std::variant<std::string, std::int64_t>;

// Videos looked up by id, or listed page by page for one user or one game.
//
// Given ids (`video_ids` and the query argument `id`), the videos are downloaded at
// construction: ids found fresh in the shared cache ("helix.video." and the id) cost
// nothing, the rest are asked for in batches of ID_API_LIMIT, bypassing the response cache.
// Without ids, iteration lists the videos of exactly one of `user_id` and `game_id` through
// the response cache. Every video received is kept in the shared cache when the client uses
// it, so a by-id look-up after a listing costs no request.
class Videos : public Resource<Video> {
 public:
  static constexpr std::int64_t ID_API_LIMIT = 100;
  static constexpr std::string_view CACHE_PREFIX = "helix.video.";

  // Throws std::invalid_argument for an id that is not a decimal number, or an `id`
  // argument that is neither a text nor a list. Download failures (HttpStatusError,
  // ConnectError) pass to the caller.
  explicit Videos(std::shared_ptr<API> api, const std::vector<VideoId>& video_ids = {},
                  QueryArgs args = {});

  bool _can_paginate() const override;
  std::vector<Element> _handle_pagination_response(const boost::json::value& answer) override;

  // For each video in iteration order, lazily: the video and its chat replay.
  auto comments() {
    return common::mapRange(*this, [](const Element& video) {
      return std::pair<Element, v5::Comments>(video, video->comments());
    });
  }

 private:
  void download(std::vector<std::int64_t> ids);
};

}  // namespace velorin::apiclient::helix
