/*
 * Checks which browser is chosen and what command line it gets, without starting a real one. Each
 * test puts shell scripts named like browsers into its own folder, and passes that folder as the
 * search path to get_preferred_mode or WindowLauncher. A started script leaves its arguments in a
 * file beside itself, which the test reads back and compares.
 */
#include "bridge/window.h"

#include <gtest/gtest.h>

#include <thread>

#include "common/files.h"
#include "support/temp_dir.h"

namespace velorin::bridge {
namespace {

using config::WindowMode;

// A folder of stand-in browsers: each writes its arguments to "<name>.args".
class FakeBrowsers {
 public:
  void install(const std::string& name, int exitCode = 0) const {
    const auto program = folder() / name;
    // The arguments go to a temporary name first and mv then renames the file, so a polling reader
    // never sees half of them. printf puts each argument on its own line, which shows where one
    // ends.
    common::writeFileAtomically(program,
                                "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args.tmp\"\nmv "
                                "\"$0.args.tmp\" \"$0.args\"\nexit " +
                                    std::to_string(exitCode) + "\n");
    // The script needs the execute bit before it can be started.
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  }
  std::filesystem::path folder() const { return dir_.path(); }
  std::vector<std::filesystem::path> folders() const { return {folder()}; }

  // The arguments a stand-in was started with, once it has written them.
  std::optional<std::string> argumentsOf(const std::string& name) const {
    // The script runs as a separate process and may finish after open() returns, so this polls 500
    // times at 10 ms, about five seconds, before giving up.
    for (int i = 0; i < 500; ++i) {
      if (auto text = common::readWholeFile(folder() / (name + ".args"))) return text;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
  }

 private:
  velorin::testing::TempDir dir_;
};

TEST(WindowLauncher, PrefersChromeThenEdgeThenTheDefaultBrowser) {
  const struct {
    std::vector<std::string> installed;
    WindowMode mode;
  } cases[] = {
      {{}, WindowMode::Default},
      {{"microsoft-edge"}, WindowMode::Edge},
      {{"chromium"}, WindowMode::Chrome},
      {{"google-chrome", "microsoft-edge"}, WindowMode::Chrome},
  };
  // A new folder for each case keeps the scripts of one case from affecting the next.
  for (const auto& c : cases) {
    const FakeBrowsers browsers;
    for (const auto& name : c.installed)
      browsers.install(name);
    EXPECT_EQ(get_preferred_mode(browsers.folders()), c.mode);
  }
}

TEST(WindowLauncher, OpensChromeInAppModeWithItsOwnProfile) {
  const FakeBrowsers browsers;
  browsers.install("google-chrome");
  const WindowLauncher launcher(browsers.folders(), browsers.folder() / "profile");
  ASSERT_TRUE(launcher.open("http://127.0.0.1:5/templates/index.html", WindowMode::Auto));
  // An empty optional never equals a string, so a script that did not run fails this check.
  EXPECT_EQ(browsers.argumentsOf("google-chrome"),
            "--app=http://127.0.0.1:5/templates/index.html\n--user-data-dir=" +
                (browsers.folder() / "profile").string() +
                "\n--no-first-run\n--no-default-browser-check\n");
}

TEST(WindowLauncher, OpensTheDefaultBrowserThroughTheOpener) {
  const FakeBrowsers browsers;
  browsers.install("xdg-open");
  const WindowLauncher launcher(browsers.folders(), browsers.folder() / "profile");
  ASSERT_TRUE(launcher.open("http://127.0.0.1:5/", WindowMode::Default));
  // The opener gets the address alone, with none of the profile or first-run switches that Chrome
  // gets.
  EXPECT_EQ(browsers.argumentsOf("xdg-open"), "http://127.0.0.1:5/\n");
}

TEST(WindowLauncher, AMissingOrBrokenBrowserIsNoError) {
  const FakeBrowsers browsers;
  const WindowLauncher launcher(browsers.folders(), browsers.folder() / "profile");
  // The folder is still empty, so neither Edge nor the opener can be found; None also reports
  // false.
  EXPECT_FALSE(launcher.open("http://127.0.0.1:5/", WindowMode::Edge));
  EXPECT_FALSE(launcher.open("http://127.0.0.1:5/", WindowMode::Default));
  EXPECT_FALSE(launcher.open("http://127.0.0.1:5/", WindowMode::None));
  // This file is found by name and marked executable, but it has neither a #! line nor a binary
  // header, so the system cannot execute it. The failed start must come back as false.
  common::writeFileAtomically(browsers.folder() / "chromium", "not a program");
  std::filesystem::permissions(browsers.folder() / "chromium", std::filesystem::perms::owner_all);
  EXPECT_FALSE(launcher.open("http://127.0.0.1:5/", WindowMode::Chrome));
}

}  // namespace
}  // namespace velorin::bridge
