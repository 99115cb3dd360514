#pragma once

#include "apiclient/helix/models/model.h"

namespace velorin::apiclient::helix {

// A clip: no typed fields, only the raw object.
class Clip : public Model {
 public:
  using Model::Model;
};

}  // namespace velorin::apiclient::helix
