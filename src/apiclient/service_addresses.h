#pragma once

#include <memory>
#include <string>

namespace velorin::apiclient {

// The base addresses of the Twitch web services that the API client reaches. The defaults
// are Twitch's own; the program replaces them once at start from its settings.
struct ServiceAddresses {
  std::string helix = "https://api.twitch.tv/helix";
  std::string v5 = "https://api.twitch.tv/v5";
  std::string tmi = "https://tmi.twitch.tv";
};

// The addresses every facade uses when it is built. Safe to call from any thread; a facade
// reads them once at construction, so a change reaches only facades built afterwards.
std::shared_ptr<const ServiceAddresses> serviceAddresses();

// Replaces the process-wide addresses (at start, and in tests before any facade is built).
void setServiceAddresses(ServiceAddresses addresses);

}  // namespace velorin::apiclient
