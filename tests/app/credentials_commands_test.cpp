#include "app/credentials_commands.h"

#include <gtest/gtest.h>

#include "common/files.h"
#include "config/ini.h"
#include "support/temp_dir.h"

namespace velorin::app {
namespace {

TEST(CheckCredentials, TellsWhetherBothKeysAreStored) {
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
      {"[settings]\nCLIENT_ID = a\nSECRET = b\n", true},
      {"[settings]\nclient_id = a%b\nsecret = %(x)s\n", true},
  };
  for (const auto& c : cases) {
    const velorin::testing::TempDir dir;
    const auto file = dir.path() / "config.ini";
    if (c.file) common::writeFileAtomically(file, *c.file);
    EXPECT_EQ(checkCredentials(file), c.stored) << c.file.value_or("(no file)");
  }
}

TEST(CheckCredentials, FailsOnAFileThatCannotBeRead) {
  const velorin::testing::TempDir dir;
  common::writeFileAtomically(dir.path() / "config.ini", "[settings]\n[settings]\n");
  EXPECT_THROW(checkCredentials(dir.path() / "config.ini"), config::IniError);
}

TEST(EnterCredentials, ReplacesTheFileWholeAndReadsBackAsStored) {
  const velorin::testing::TempDir dir;
  const auto file = dir.path() / "config" / "config.ini";
  std::filesystem::create_directories(file.parent_path());
  common::writeFileAtomically(file, "[other]\nkey = value\n\n[settings]\nclient_id = old\n");
  EXPECT_FALSE(checkCredentials(file));
  enterCredentials("abc", "def", file);
  EXPECT_TRUE(checkCredentials(file));
  const auto settings = config::Ini::readFile(file);
  ASSERT_EQ(settings.sections().size(), 1u);
  EXPECT_EQ(settings.get("settings", "client_id"), "abc");
  EXPECT_EQ(settings.get("settings", "secret"), "def");
}

TEST(EnterCredentials, FailsWithTheFileSystemsErrorWhenTheFolderCannotBeMade) {
  const velorin::testing::TempDir dir;
  common::writeFileAtomically(dir.path() / "config", "a file where the folder should be");
  EXPECT_THROW(enterCredentials("abc", "def", dir.path() / "config" / "config.ini"),
               std::filesystem::filesystem_error);
}

}  // namespace
}  // namespace velorin::app
