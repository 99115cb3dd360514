/*
 * Checks that the list of watched channels survives on disk under [watch], with the channel id as
 * key and the name as value, and that set() reports whether it changed anything.
 */
#include "config/live_list_file.h"

#include <gtest/gtest.h>

#include "common/files.h"
#include "support/temp_dir.h"

namespace velorin::config {
namespace {

TEST(LiveListFileTest, AddsRenamesAndRemovesChannelsKeepingTheOrder) {
  const velorin::testing::TempDir dir;
  const LiveListFile file(dir.path() / "config" / "live.ini");
  EXPECT_TRUE(file.read().empty());
  EXPECT_TRUE(file.set({"100", "mossykettle"}, true));
  EXPECT_TRUE(file.set({"200", "quietlantern"}, true));
  EXPECT_FALSE(file.set({"100", "mossykettle"}, true));
  // A new name for a known id counts as a change and keeps the entry's place.
  EXPECT_TRUE(file.set({"100", "mossy"}, true));
  EXPECT_EQ(file.read(), (std::vector<WatchedEntry>{{"100", "mossy"}, {"200", "quietlantern"}}));
  // Removal goes by the id alone, so the name may be empty.
  EXPECT_TRUE(file.set({"100", ""}, false));
  EXPECT_FALSE(file.set({"100", ""}, false));
  EXPECT_EQ(file.read(), (std::vector<WatchedEntry>{{"200", "quietlantern"}}));
  EXPECT_EQ(common::readWholeFile(file.path()), "[watch]\n200 = quietlantern\n\n");
}

}  // namespace
}  // namespace velorin::config
