#pragma once

#include <memory>

namespace velorin::apiclient::helix {

class Helix;

// A Helix client shared by its users; replaced whole when the app access token is renewed.
using HelixClient = std::shared_ptr<const Helix>;

// Whoever holds the current Helix client and can renew the app access token behind it (the
// registry, for its channels and its analysis jobs).
class HelixOwner {
 public:
  // Asks for a new app access token; on success the current Helix client is replaced.
  // Failures are printed by the owner and leave the current client in place.
  virtual void refreshToken() = 0;
  // The current Helix client, or null.
  virtual HelixClient getHelix() const = 0;

 protected:
  ~HelixOwner() = default;
};

}  // namespace velorin::apiclient::helix
