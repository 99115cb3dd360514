#include "app/credentials_commands.h"

#include <gtest/gtest.h>

#include "config/ini.h"
#include "support/temp_dir.h"

namespace velorin::app {
namespace {

// The two commands forward to the settings file, whose own tests cover its cases: one
// round trip shows that both reach the file they are given.
TEST(CredentialsCommands, EnteredCredentialsAreFoundInTheGivenFile) {
  const velorin::testing::TempDir dir;
  const auto file = dir.path() / "config" / "config.ini";
  EXPECT_FALSE(checkCredentials(file));
  enterCredentials("abc", "def", file);
  EXPECT_TRUE(checkCredentials(file));
  const auto settings = config::Ini::readFile(file);
  EXPECT_EQ(settings.get("settings", "client_id"), "abc");
  EXPECT_EQ(settings.get("settings", "secret"), "def");
}

}  // namespace
}  // namespace velorin::app
