/*
 * Checks how a Helix client is set up: the headers it sends, its base address, its starting rate
 * limit and the error raised for a bad token. The fixture supplies a fake Twitch server and the
 * service addresses that lead to it, so the requests can be read back.
 */
#include "apiclient/helix/helix.h"

#include <gtest/gtest.h>

#include "apiclient/errors.h"
#include "apiclient/service_addresses.h"
#include "support/twitch_fixture.h"

namespace velorin::apiclient::helix {
namespace {

namespace sandbox = velorin::sandbox;

class HelixTest : public velorin::testing::TwitchTest {};

TEST_F(HelixTest, SendsClientIdAndTheTokenGivenInAnyForm) {
  helix.add_user(sandbox::makeUser("5", "five"));
  // Case, extra spaces and an existing "Bearer" do not matter: all three forms end up as one
  // "Bearer" and the token in lower case.
  for (const std::string token :
       {"FAKE0access1TOKEN", "Bearer fake0access1token", "  bEARER   fake0access1token "}) {
    HelixOptions options;
    options.bearer_token = token;
    // A new client each time, so no cached user saves a request and three are counted below.
    ASSERT_NE(Helix(CLIENT_ID, options).user(UserId{5}), nullptr) << token;
  }
  for (const auto& request : requests_to("/helix/users")) {
    EXPECT_EQ(request.headers.find("Authorization"), "Bearer fake0access1token");
    EXPECT_EQ(request.headers.find("Client-ID"), CLIENT_ID);
  }
  EXPECT_EQ(requests_to("/helix/users").size(), 3u);
}

TEST_F(HelixTest, MissingOrStaleTokenRaisesStatus401) {
  // Returns 0 when the call raises no HttpStatusError, so a missing error fails the comparison
  // with 401.
  const auto statusOf = [](const Helix& client) {
    try {
      client.user("someone");
    } catch (const HttpStatusError& error) {
      return error.status();
    }
    return 0;
  };
  EXPECT_EQ(statusOf(Helix(CLIENT_ID)), 401);
  const Helix withToken = client(false);
  // Revoked after the client was made: the 401 comes from the request, not from building the
  // client.
  helix.revoke_token(TOKEN);
  EXPECT_EQ(statusOf(withToken), 401);
}

TEST_F(HelixTest, BaseAddressComesFromTheSettingsUnlessGiven) {
  EXPECT_EQ(Helix(CLIENT_ID).api->base_url, helix.base_url());
  HelixOptions options;
  options.base_url = "https://elsewhere.example/helix";
  EXPECT_EQ(Helix(CLIENT_ID, options).api->base_url, options.base_url);
  // Stands last because the first check needs the fixture's addresses. Without any set, the public
  // Twitch address applies.
  setServiceAddresses({});
  EXPECT_EQ(Helix::BASE_URL(), "https://api.twitch.tv/helix");
}

TEST_F(HelixTest, StartsWithTheFullRateLimitOfATokenClient) {
  // No request has been sent yet, so these are the starting values.
  EXPECT_EQ(client().api->rate_limit().remaining, API::POINTS_WITH_TOKEN);
  EXPECT_EQ(Helix(CLIENT_ID).api->rate_limit().remaining, API::POINTS_WITHOUT_TOKEN);
}

}  // namespace
}  // namespace velorin::apiclient::helix
