#pragma once

#include <memory>

#include "apiclient/helix/models/clip.h"
#include "apiclient/helix/resources/resource.h"

namespace velorin::apiclient::helix {

// A clips collection: keeps its query arguments, never sends a request and holds nothing.
class Clips : public Resource<Clip> {
 public:
  Clips(std::shared_ptr<API> api, QueryArgs args = {})
      : Resource<Clip>("clips", std::move(api), {}, std::move(args)) {}

  bool _can_paginate() const override { return false; }
};

}  // namespace velorin::apiclient::helix
