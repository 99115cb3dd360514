#pragma once

#include <memory>
#include <stdexcept>
#include <utility>
#include "common/mapped_range.h"

#include "apiclient/helix/models/stream.h"
#include "apiclient/helix/models/user.h"
#include "apiclient/helix/resources/resource.h"

namespace velorin::apiclient::helix {

// No live stream matched a streams look-up.
class StreamNotFound : public std::runtime_error {
 public:
  StreamNotFound() : std::runtime_error("No stream was found") {}
};

// The live streams matching the query arguments, found at construction with one request
// through the response cache. Throws StreamNotFound when none matches. Never pages.
class Streams : public Resource<Stream> {
 public:
  Streams(std::shared_ptr<API> api, QueryArgs args);

  bool _can_paginate() const override { return false; }

  // For each held stream in order, lazily: the stream and its broadcaster (or null).
  auto users() const {
    return common::mapRange(_data, [](const Element& stream) {
      return std::pair<Element, std::shared_ptr<const User>>(stream, stream->user());
    });
  }
};

}  // namespace velorin::apiclient::helix
