/*
 * Checks the channel list file, an ini file with a section for a channel and a key for a category
 * of emotes. Callers read or rewrite it as a whole Ini value, under a lock that all instances
 * share. The tests also cover the missing folder and the conversion between a category value and
 * its list of emotes.
 */
#include "config/channel_list_file.h"

#include <gtest/gtest.h>

#include "common/files.h"
#include "support/temp_dir.h"

namespace velorin::config {
namespace {

using velorin::testing::TempDir;

TEST(ChannelListFile, AMissingFileReadsAsNoChannels) {
  const TempDir dir;
  const ChannelListFile file(dir.path() / "channels.ini");
  EXPECT_TRUE(file.read().sections().empty());
}

TEST(ChannelListFile, RewritesKeepTheOrderAndReadBackRawValues) {
  const TempDir dir;
  const ChannelListFile file(dir.path() / "channels.ini");
  Ini channels;
  channels.addSection("111");
  channels.set("111", "laugh", "KEKW,100%,%(x)s");
  channels.set("111", "empty", "");
  channels.addSection("222");
  file.rewrite(channels);
  // Removing the section takes its keys along, so only [222] is left in the file.
  channels.removeSection("111");
  file.rewrite(channels);
  EXPECT_EQ(common::readWholeFile(file.path()), "[222]\n\n");
  channels.addSection("333");
  channels.set("333", "Hype", "PogChamp");
  channels.set("333", "laugh", "a,b");
  // Hype and hype are the same key: the value becomes Pog, but the key keeps its place before
  // laugh.
  channels.set("333", "hype", "Pog");
  file.rewrite(channels);
  EXPECT_EQ(common::readWholeFile(file.path()), "[222]\n\n[333]\nhype = Pog\nlaugh = a,b\n\n");
  EXPECT_EQ(file.read(), channels);
}

TEST(ChannelListFile, ReadFailsOnADuplicateSection) {
  const TempDir dir;
  const ChannelListFile file(dir.path() / "channels.ini");
  common::writeFileAtomically(file.path(), "[111]\n[111]\n");
  EXPECT_THROW(file.read(), IniError);
}

TEST(ChannelListFile, AllInstancesShareOneLock) {
  const TempDir dir;
  const ChannelListFile first(dir.path() / "channels.ini");
  const ChannelListFile second(dir.path() / "other.ini");
  // The lock is a temporary that is released at the end of this statement. Kept in a variable, it
  // would block the next line, which locks the same mutex.
  const std::mutex* firstMutex = first.lock().mutex();
  const std::mutex* secondMutex = second.lock().mutex();
  EXPECT_EQ(firstMutex, secondMutex);
}

TEST(ChannelListFile, AnEditOfAMissingFolderStopsUntilTheFolderIsCreated) {
  const TempDir dir;
  const ChannelListFile file(dir.path() / "config" / "channels.ini");
  EXPECT_THROW(static_cast<void>(file.lockExistingFolder()), NoConfigFolder);
  file.createFolder();
  EXPECT_TRUE(file.lockExistingFolder().owns_lock());
}

TEST(ChannelListFile, ACategoryValueSplitsAtEveryCommaAndJoinsBackUnchanged) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"KEKW,LUL", {"KEKW", "LUL"}},
      {"", {""}},
      {"a,,b,", {"a", "", "b", ""}},
      {" KEKW ", {" KEKW "}},
  };
  for (const auto& [value, emotes] : cases) {
    EXPECT_EQ(splitEmotes(value), emotes) << value;
    EXPECT_EQ(joinEmotes(emotes), value) << value;
  }
  // An empty list also joins to "", which splits back into one empty emote, so this case has no
  // round trip.
  EXPECT_EQ(joinEmotes({}), "");
}

}  // namespace
}  // namespace velorin::config
