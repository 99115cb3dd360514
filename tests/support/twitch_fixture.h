#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apiclient/helix/helix.h"
#include "sandbox/helix_service.h"
#include "sandbox/server.h"
#include "sandbox/tmi_service.h"
#include "sandbox/v5_service.h"

namespace velorin::testing {

// A fake Twitch (Helix, v5 and TMI on one local server) that every facade reaches through
// the process-wide service addresses, and an empty shared cache at the start and the end.
class TwitchTest : public ::testing::Test {
 protected:
  static constexpr const char* CLIENT_ID = "fakeclientid";
  static constexpr const char* TOKEN = "fake0access1token";

  TwitchTest();
  ~TwitchTest() override;

  // A Helix client with the accepted token.
  apiclient::helix::Helix client(bool use_cache = true) const;

  // The requests the fake received on `path`, in order.
  std::vector<sandbox::ReceivedRequest> requests_to(const std::string& path) const;

  sandbox::Server server;
  sandbox::HelixService helix{server};
  sandbox::V5Service v5{server};
  sandbox::TmiService tmi{server};
};

}  // namespace velorin::testing
