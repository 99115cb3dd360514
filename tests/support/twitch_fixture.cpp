/*
 * Points the API clients at the simulated services for one test and resets the process-wide
 * addresses and cache afterwards.
 */
#include "support/twitch_fixture.h"

#include "apiclient/service_addresses.h"

namespace velorin::testing {

TwitchTest::TwitchTest() {
  // The cache is shared by the process, so answers from an earlier test could otherwise turn up in
  // this one.
  apiclient::API::flush_cache();
  apiclient::ServiceAddresses addresses;
  addresses.helix = helix.base_url();
  addresses.v5 = v5.base_url();
  addresses.tmi = tmi.base_url();
  apiclient::setServiceAddresses(std::move(addresses));
  // client sends this token, so Helix has to accept it before the first request.
  helix.accept_token(TOKEN);
}

TwitchTest::~TwitchTest() {
  apiclient::API::flush_cache();
  apiclient::setServiceAddresses({});
}

apiclient::helix::Helix TwitchTest::client(bool use_cache) const {
  apiclient::helix::HelixOptions options;
  options.use_cache = use_cache;
  options.bearer_token = TOKEN;
  return apiclient::helix::Helix(CLIENT_ID, std::move(options));
}

std::vector<sandbox::ReceivedRequest> TwitchTest::requests_to(const std::string& path) const {
  std::vector<sandbox::ReceivedRequest> found;
  for (auto& request : server.requests()) {
    if (request.path == path) found.push_back(std::move(request));
  }
  return found;
}

}  // namespace velorin::testing
