#include "config/settings_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "common/files.h"
#include "config/ini.h"
#include "support/temp_dir.h"

namespace velorin::config {
namespace {

using velorin::testing::TempDir;

std::filesystem::perms modeOf(const std::filesystem::path& file) {
  return std::filesystem::status(file).permissions() & std::filesystem::perms::mask;
}

TEST(SettingsFile, WritesOnlyTheTwoKeysInAnOwnerOnlyFileAndMakesItsFolder) {
  const TempDir dir;
  const auto file = dir.path() / "config" / "config.ini";
  writeCredentials({"abc", "s3cr%t"}, file);
  EXPECT_EQ(common::readWholeFile(file), "[settings]\nclient_id = abc\nsecret = s3cr%t\n\n");
  EXPECT_EQ(modeOf(file), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  const auto read = readCredentials(file);
  EXPECT_EQ(read.clientId, "abc");
  EXPECT_EQ(read.secret, "s3cr%t");
}

TEST(SettingsFile, ReplacesAnEarlierFileWithOtherSectionsAndAnOpenMode) {
  const TempDir dir;
  const auto file = dir.path() / "config.ini";
  common::writeFileAtomically(file, "[other]\nkey = value\n\n[settings]\nclient_id = old\n");
  std::filesystem::permissions(file, std::filesystem::perms::all);
  writeCredentials({"new", "secret"}, file);
  EXPECT_EQ(common::readWholeFile(file), "[settings]\nclient_id = new\nsecret = secret\n\n");
  EXPECT_EQ(modeOf(file), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST(SettingsFile, RefusesACredentialThatCannotBeStoredWithoutRepeatingIt) {
  const TempDir dir;
  const auto file = dir.path() / "config.ini";
  try {
    writeCredentials({"id", "hunter\n2"}, file);
    FAIL() << "expected IniError";
  } catch (const IniError& error) {
    EXPECT_EQ(std::string(error.what()).find("hunter"), std::string::npos) << error.what();
  }
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(SettingsFile, ReadingFailsWithALookupErrorForAMissingFileSectionOrKey) {
  const std::optional<std::string> files[] = {std::nullopt, "[other]\nclient_id = a\n",
                                              "[settings]\nclient_id = a\n",
                                              "[settings]\nsecret = hidden\n"};
  for (const auto& text : files) {
    const TempDir dir;
    const auto file = dir.path() / "config.ini";
    if (text) common::writeFileAtomically(file, *text);
    try {
      readCredentials(file);
      ADD_FAILURE() << "expected IniError for " << text.value_or("(no file)");
    } catch (const IniError& error) {
      EXPECT_EQ(std::string(error.what()).find("hidden"), std::string::npos) << error.what();
    }
  }
}

TEST(SettingsFile, CapitalisedKeysAndEmptyValuesCount) {
  const TempDir dir;
  const auto file = dir.path() / "config.ini";
  common::writeFileAtomically(file, "[settings]\nCLIENT_ID = \nSecret: \n");
  EXPECT_TRUE(hasCredentials(file));
  const auto read = readCredentials(file);
  EXPECT_EQ(read.clientId, "");
  EXPECT_EQ(read.secret, "");
}

}  // namespace
}  // namespace velorin::config
