// `velorin --sandbox`: the program on the simulated Twitch, in sandbox/ under the folder it
// starts from, leaving that folder's own settings and results as they were.
#include <gtest/gtest.h>
#include <signal.h>

#include <fmt/format.h>

#include <boost/json.hpp>
#include <map>

#include "common/files.h"
#include "config/ini.h"
#include "sandbox/world.h"
#include "support/page_client.h"
#include "support/program_process.h"
#include "support/temp_dir.h"
#include "test_paths.h"

namespace velorin::app {
namespace {

using testing::ProgramProcess;

// Every file and folder under `folder`, but for the sandbox's, with its permissions and
// bytes.
std::map<std::string, std::string> snapshot(const std::filesystem::path& folder) {
  std::map<std::string, std::string> files;
  for (auto it = std::filesystem::recursive_directory_iterator(folder);
       it != std::filesystem::recursive_directory_iterator(); ++it) {
    const auto& entry = *it;
    const auto name = entry.path().lexically_relative(folder).string();
    if (name == "sandbox") {
      it.disable_recursion_pending();
      continue;
    }
    const auto mode = static_cast<int>(entry.status().permissions());
    files[name] = fmt::format("mode {:o}: ", mode) +
                  (entry.is_regular_file() ? common::readWholeFile(entry.path()).value() : "");
  }
  return files;
}

class SandboxProgramTest : public ::testing::Test {
 protected:
  SandboxProgramTest() {
    // The user's own settings, channels and results, which the sandbox must not touch.
    write("config/services.ini", "[ui]\nwindow = none\n");
    write("config/config.ini", "[settings]\nclient_id = mine\nsecret = my secret\n");
    write("config/channels.ini", "[123]\nlaugh = KEKW\n\n");
    write("data/channels/Someone/42/laugh/timestamps.txt", "0h1m0s-0h1m20s\n");
  }

  void write(const std::string& name, const std::string& text) const {
    std::filesystem::create_directories((folder.path() / name).parent_path());
    common::writeFileAtomically(folder.path() / name, text);
  }

  // Starts `velorin --sandbox`, reads its first lines and connects a page.
  void start() {
    program.emplace(VELORIN_PROGRAM, folder.path(), std::vector<std::string>{"--sandbox"});
    consoleStart = program->line().value_or("");
    const auto line = program->line().value_or("");
    const std::string prefix = "Velorin is running at http://127.0.0.1:";
    ASSERT_TRUE(line.starts_with(prefix)) << consoleStart << line;
    port = static_cast<std::uint16_t>(std::stoi(line.substr(prefix.size())));
    page.emplace(port);
  }

  boost::json::value ask(const std::string& method, const std::string& params) {
    page->send(fmt::format(R"({{"jsonrpc":"2.0","id":{},"method":"{}","params":{}}})", ++id, method,
                           params));
    return boost::json::parse(page->receive(std::chrono::seconds(30))).at("result");
  }

  testing::TempDir folder;
  std::optional<ProgramProcess> program;
  std::optional<testing::PageClient> page;
  std::string consoleStart;
  std::uint16_t port = 0;
  int id = 0;
};

TEST_F(SandboxProgramTest, AnalysesThePreloadedChannelAndLeavesTheUsersFilesAsTheyWere) {
  const auto before = snapshot(folder.path());
  start();
  EXPECT_EQ(consoleStart,
            "sandbox: simulated Twitch data (settings and results are kept in sandbox/)\n");
  EXPECT_NE(
      testing::httpGet(port, "/templates/index.html").body.find("sandbox: simulated Twitch data"),
      std::string::npos);

  const sandbox::World world = sandbox::makeWorld();
  const auto& channel = world.preloadedChannel();
  EXPECT_EQ(ask("checkCredentials", "[]"), true);
  EXPECT_EQ(ask("initDavuDov", "[]"), nullptr);
  EXPECT_EQ(ask("validBot", "[]"), true);
  const auto channels = ask("getChannels", "[]").as_array();
  ASSERT_EQ(channels.size(), 1u);
  EXPECT_EQ(channels[0].at(0), channel.displayName.c_str());
  EXPECT_EQ(channels[0].at(1), channel.id);
  EXPECT_EQ(ask("getCategories", fmt::format("[{}]", channel.id)).as_array().size(), 2u);

  const std::string& newest = channel.videos.front().id;
  EXPECT_EQ(ask("clipVideo", fmt::format(R"([{},"{}"])", channel.id, newest)), nullptr);
  const auto call = boost::json::parse(page->receive(std::chrono::seconds(60)));
  EXPECT_EQ(call.at("method"), "videoHandler");
  EXPECT_EQ(call.at("params").at(0).at("status"), 200) << call;
  const auto results = ask("getVideoResults", fmt::format(R"([{},"{}"])", channel.id, newest));
  EXPECT_FALSE(results.at("laughter").as_array().empty() && results.at("hype").as_array().empty())
      << results;

  program->signal(SIGTERM);
  EXPECT_EQ(program->wait(), 0);
  EXPECT_EQ(snapshot(folder.path()), before);
  const auto sandbox = folder.path() / "sandbox";
  EXPECT_TRUE(std::filesystem::exists(sandbox / "data/channels" / channel.displayName / newest /
                                      "laughter/timestamps.txt"));
  const auto services = config::Ini::readFile(sandbox / "config/services.ini");
  EXPECT_EQ(services.get("ui", "window"), "none");
  EXPECT_TRUE(services.get("services", "helix_url").value_or("").starts_with("http://127.0.0.1:"));
  EXPECT_EQ(std::filesystem::status(sandbox / "config/config.ini").permissions() &
                std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

}  // namespace
}  // namespace velorin::app
