/*
 * Checks how the client id and secret are stored in the [settings] section of an ini file and read
 * back. Writing replaces the whole file, creates its folder when needed and leaves the file open
 * to its owner only. Reading demands both keys, while hasCredentials answers whether both are
 * there. Errors must not repeat a secret, so the tests search the messages for it.
 */
#include "config/settings_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>

#include "common/files.h"
#include "config/ini.h"
#include "support/temp_dir.h"

namespace velorin::config {
namespace {

using velorin::testing::TempDir;

// The mask keeps the set-id and sticky bits besides the usual nine, so a comparison with the
// result is exact.
std::filesystem::perms modeOf(const std::filesystem::path& file) {
  return std::filesystem::status(file).permissions() & std::filesystem::perms::mask;
}

TEST(SettingsFile, WritesOnlyTheTwoKeysInAnOwnerOnlyFileAndMakesItsFolder) {
  const TempDir dir;
  const auto file = dir.path() / "config" / "config.ini";
  // The percent sign must reach the file and come back as it is, without escaping.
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
  // Opens the file to everyone (0777) first, so the check below fails if the new file takes over
  // the mode of the old one.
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
  // The refusal must come before anything is written, so that no partial file is left.
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(SettingsFile, ReadingFailsWithALookupErrorForAMissingFileSectionOrKey) {
  // No file at all, the wrong section, then one key missing at a time. Only the last text holds
  // the word hidden, so the search in the message matters for that case.
  const std::optional<std::string> files[] = {std::nullopt, "[other]\nclient_id = a\n",
                                              "[settings]\nclient_id = a\n",
                                              "[settings]\nsecret = hidden\n"};
  for (const auto& text : files) {
    const TempDir dir;
    const auto file = dir.path() / "config.ini";
    if (text) common::writeFileAtomically(file, *text);
    try {
      readCredentials(file);
      // Does not leave the test, so the remaining texts are still tried.
      ADD_FAILURE() << "expected IniError for " << text.value_or("(no file)");
    } catch (const IniError& error) {
      EXPECT_EQ(std::string(error.what()).find("hidden"), std::string::npos) << error.what();
    }
  }
}

TEST(SettingsFile, CapitalisedKeysAndEmptyValuesCount) {
  const TempDir dir;
  const auto file = dir.path() / "config.ini";
  // Keys match in any case and with either separator. An empty value counts as stored, because
  // only the presence of the key is asked for.
  common::writeFileAtomically(file, "[settings]\nCLIENT_ID = \nSecret: \n");
  EXPECT_TRUE(hasCredentials(file));
  const auto read = readCredentials(file);
  EXPECT_EQ(read.clientId, "");
  EXPECT_EQ(read.secret, "");
}

TEST(SettingsFile, HasCredentialsOnlyWithBothKeysInTheSettingsSection) {
  // An absent file and an empty one both answer false without an error.
  const struct {
    std::optional<std::string> file;
    bool stored;
  } cases[] = {
      {std::nullopt, false},
      {"", false},
      {"[other]\nclient_id = a\nsecret = b\n", false},
      {"[settings]\nclient_id = abc\n", false},
      {"[settings]\nsecret = abc\n", false},
      {"[settings]\nclient_id = \nsecret = \n", true},
      {"[settings]\nclient_id = a%b\nsecret = %(x)s\n", true},
  };
  for (const auto& c : cases) {
    const TempDir dir;
    const auto file = dir.path() / "config.ini";
    if (c.file) common::writeFileAtomically(file, *c.file);
    EXPECT_EQ(hasCredentials(file), c.stored) << c.file.value_or("(no file)");
  }
}

TEST(SettingsFile, HasCredentialsFailsOnAFileThatCannotBeRead) {
  const TempDir dir;
  common::writeFileAtomically(dir.path() / "config.ini", "[settings]\n[settings]\n");
  // A broken file must throw and not answer false, or a caller would take it for one without
  // credentials.
  EXPECT_THROW(hasCredentials(dir.path() / "config.ini"), IniError);
}

TEST(SettingsFile, WritingFailsWithTheFileSystemsErrorWhenTheFolderCannotBeMade) {
  const TempDir dir;
  // A plain file in the folder's place makes the creation fail even for a user whom permissions do
  // not stop.
  common::writeFileAtomically(dir.path() / "config", "a file where the folder should be");
  EXPECT_THROW(writeCredentials({"abc", "def"}, dir.path() / "config" / "config.ini"),
               std::filesystem::filesystem_error);
}

}  // namespace
}  // namespace velorin::config
