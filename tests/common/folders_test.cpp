/*
 * Checks which config, data and sandbox folders chooseFolders picks and what makeConfigFolder then
 * does on disk. The table cases put a fresh temporary folder in place of the current one and a map
 * in place of the environment, then compare the whole Folders value. The plain tests cover the
 * home option, the error without a home, and the private settings folder.
 */
#include "common/folders.h"

#include <gtest/gtest.h>

#include <map>

#include "support/temp_dir.h"

namespace velorin::common {
namespace {

using Environment = std::map<std::string, std::string>;

struct FolderCase {
  const char* what;
  bool installed;
  // A folder created in the current folder before the choice ("" for none).
  const char* present;
  Environment environment;
  Folders expected;
};

class ChooseFoldersTest : public ::testing::TestWithParam<FolderCase> {};

TEST_P(ChooseFoldersTest, ChoosesTheFolders) {
  const FolderCase& param = GetParam();
  SCOPED_TRACE(param.what);
  const testing::TempDir current;
  // The first character decides: for "" it is the terminating null, so nothing is created.
  if (*param.present) std::filesystem::create_directories(current.path() / param.present);
  FolderClues clues;
  clues.current = current.path();
  clues.installed = param.installed;
  // A name that is not in the map reads as unset (nullopt), not as an empty value.
  clues.environment = [&](std::string_view name) -> std::optional<std::string> {
    const auto found = param.environment.find(std::string(name));
    if (found == param.environment.end()) return std::nullopt;
    return found->second;
  };
  EXPECT_EQ(chooseFolders(clues), param.expected);
}

const Folders kCurrent{"config", "data", "sandbox", false};
const Environment kHome{{"HOME", "/home/u"}};

// An absolute XDG_CONFIG_HOME of /c gives /c/velorin, while the relative c falls back to
// /home/u/.config/velorin. Names come from the index because the texts in what hold spaces and
// commas, which gtest does not accept in a test name.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChooseFoldersTest,
    ::testing::Values(
        FolderCase{"build tree", false, "", kHome, kCurrent},
        FolderCase{"installed, config present", true, "config", kHome, kCurrent},
        FolderCase{"installed, data present", true, "data", kHome, kCurrent},
        FolderCase{"installed",
                   true,
                   "",
                   kHome,
                   {"/home/u/.config/velorin", "/home/u/.local/share/velorin/data",
                    "/home/u/.local/share/velorin/sandbox", true}},
        FolderCase{"installed, XDG folders",
                   true,
                   "",
                   {{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "/c"}, {"XDG_DATA_HOME", "/d"}},
                   {"/c/velorin", "/d/velorin/data", "/d/velorin/sandbox", true}},
        FolderCase{"installed, relative XDG folders are ignored",
                   true,
                   "",
                   {{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "c"}, {"XDG_DATA_HOME", "d"}},
                   {"/home/u/.config/velorin", "/home/u/.local/share/velorin/data",
                    "/home/u/.local/share/velorin/sandbox", true}}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(ChooseFolders, HomeOptionWinsOverEverything) {
  FolderClues clues;
  clues.home = "/srv/v";
  clues.current = "/";
  clues.installed = true;
  // Answers /x to whatever name is asked, so a choice made from the environment would show up as a
  // path under /x.
  clues.environment = [](std::string_view) { return std::optional<std::string>("/x"); };
  EXPECT_EQ(chooseFolders(clues),
            (Folders{"/srv/v/config", "/srv/v/data", "/srv/v/sandbox", false}));
}

TEST(ChooseFolders, InstalledWithoutAnyHomeIsAnError) {
  const testing::TempDir current;
  FolderClues clues;
  clues.current = current.path();
  clues.installed = true;
  // No variable is set, HOME included, and the current folder has no config or data to use
  // instead.
  clues.environment = [](std::string_view) { return std::optional<std::string>(); };
  EXPECT_THROW(chooseFolders(clues), FoldersError);
}

TEST(MakeConfigFolder, MakesAPrivateSettingsFolderUserOnly) {
  const testing::TempDir home;
  Folders folders = homeFolders(home.path());
  folders.config = home.path() / ".config/velorin";
  folders.privateConfig = true;
  makeConfigFolder(folders);
  EXPECT_EQ(std::filesystem::status(folders.config).permissions(),
            std::filesystem::perms::owner_all);
  // The flag is not set by hand here, and the call must then leave the folder uncreated.
  makeConfigFolder(homeFolders(home.path()));
  EXPECT_FALSE(std::filesystem::exists(home.path() / "config"));
}

}  // namespace
}  // namespace velorin::common
