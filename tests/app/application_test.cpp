/*
 * Builds an Application from settings that hold three service URLs and checks that facades
 * constructed afterwards carry them as base_url.
 */
#include "app/application.h"

#include <gtest/gtest.h>

#include "apiclient/helix/helix.h"
#include "apiclient/service_addresses.h"
#include "apiclient/tmi/tmi.h"
#include "apiclient/v5/v5.h"

namespace velorin::app {
namespace {

TEST(Application, FacadesUseTheConfiguredServiceAddresses) {
  config::ServicesSettings settings;
  settings.services.helixUrl = "http://127.0.0.1:9/helix/";
  settings.services.v5Url = "http://127.0.0.1:9/v5/";
  settings.services.tmiUrl = "http://127.0.0.1:9/tmi/";
  const Application application(settings);
  EXPECT_EQ(apiclient::helix::Helix("id").api->base_url, "http://127.0.0.1:9/helix/");
  EXPECT_EQ(apiclient::v5::V5("id").api->base_url, "http://127.0.0.1:9/v5/");
  EXPECT_EQ(apiclient::tmi::TMI("id").api->base_url, "http://127.0.0.1:9/tmi/");
  // The addresses outlive the Application, so they are reset here for tests that run later in the
  // same process.
  apiclient::setServiceAddresses({});
}

}  // namespace
}  // namespace velorin::app
