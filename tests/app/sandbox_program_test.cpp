// `velorin --sandbox`: the program on the simulated Twitch, in sandbox/ under the folder it
// starts from, leaving that folder's own settings and results as they were; and the program
// as the package installs it, which keeps its files in the user's XDG folders.
#include <gtest/gtest.h>
#include <signal.h>

#include <fmt/format.h>

#include <algorithm>
#include <boost/json.hpp>
#include <cstdlib>
#include <map>
#include <regex>

#include "common/files.h"
#include "config/ini.h"
#include "sandbox/world.h"
#include "support/page_client.h"
#include "support/program_process.h"
#include "support/temp_dir.h"
#include "test_paths.h"

namespace velorin::app {
namespace {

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

// Every file and folder under `folder`, by its path relative to it.
std::vector<std::string> namesUnder(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    names.push_back(entry.path().lexically_relative(folder).string());
  std::sort(names.begin(), names.end());
  return names;
}

// A run of `velorin --sandbox` driven as its start page would: analyses the newest VOD of
// the preloaded channel.
class SandboxRun {
 public:
  // Starts the program, reads its first lines and connects a page.
  SandboxRun(const std::filesystem::path& programFile, const std::filesystem::path& folder,
             const testing::EnvironmentChanges& environment = {}) {
    program.emplace(programFile, folder, std::vector<std::string>{"--sandbox"}, environment);
    consoleStart = program->line().value_or("");
    const auto line = program->line().value_or("");
    const std::string prefix = "Velorin is running at http://127.0.0.1:";
    if (!line.starts_with(prefix))
      throw std::runtime_error("no start line: " + consoleStart + line);
    port = static_cast<std::uint16_t>(std::stoi(line.substr(prefix.size())));
    page.emplace(port);
  }

  // The next message from the program that `wanted` accepts. The sandbox's live stream is
  // recorded from the start, so the program's calls of liveChanged and liveRange come between.
  template <typename Wanted>
  boost::json::value next(std::chrono::seconds timeout, Wanted wanted) {
    for (;;) {
      auto message = boost::json::parse(page->receive(timeout));
      if (wanted(message.as_object())) return message;
    }
  }

  boost::json::value ask(const std::string& method, const std::string& params) {
    page->send(fmt::format(R"({{"jsonrpc":"2.0","id":{},"method":"{}","params":{}}})", ++id, method,
                           params));
    const auto asked = id;
    return next(std::chrono::seconds(30),
                [asked](const boost::json::object& message) {
                  const auto* answered = message.if_contains("id");
                  return answered && answered->is_int64() && answered->as_int64() == asked;
                })
        .at("result");
  }

  // Analyses the newest VOD of the preloaded channel from the start page on; answers its id.
  std::string analyseNewest(const sandbox::World& world) {
    const auto& channel = world.preloadedChannel();
    EXPECT_NE(testing::httpGet(port, "/templates/index.html").body.find(kBadge), std::string::npos);
    EXPECT_EQ(ask("checkCredentials", "[]"), true);
    EXPECT_EQ(ask("initDavuDov", "[]"), nullptr);
    EXPECT_EQ(ask("validBot", "[]"), true);
    const auto channels = ask("getChannels", "[]").as_array();
    EXPECT_EQ(channels.size(), 1u);
    EXPECT_EQ(channels.at(0).at(0), channel.displayName.c_str());
    EXPECT_EQ(channels.at(0).at(1), channel.id);
    EXPECT_EQ(ask("getCategories", fmt::format("[{}]", channel.id)).as_array().size(), 2u);

    const std::string& newest = channel.videos.front().id;
    EXPECT_EQ(ask("clipVideo", fmt::format(R"([{},"{}"])", channel.id, newest)), nullptr);
    const auto call = next(std::chrono::seconds(60), [](const boost::json::object& message) {
      const auto* method = message.if_contains("method");
      return method && *method == "videoHandler";
    });
    EXPECT_EQ(call.at("params").at(0).at("status"), 200) << call;
    const auto results = ask("getVideoResults", fmt::format(R"([{},"{}"])", channel.id, newest));
    EXPECT_FALSE(results.at("laughter").as_array().empty() && results.at("hype").as_array().empty())
        << results;
    return newest;
  }

  // Ends the program as Ctrl-C would; answers its exit code.
  int stop() {
    program->signal(SIGTERM);
    return program->wait();
  }

  static constexpr std::string_view kBadge = "sandbox: simulated Twitch data";
  std::optional<testing::ProgramProcess> program;
  std::optional<testing::PageClient> page;
  std::string consoleStart;
  std::uint16_t port = 0;
  int id = 0;
};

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

  testing::TempDir folder;
};

TEST_F(SandboxProgramTest, AnalysesThePreloadedChannelAndLeavesTheUsersFilesAsTheyWere) {
  const auto before = snapshot(folder.path());
  SandboxRun run(VELORIN_PROGRAM, folder.path());
  EXPECT_EQ(run.consoleStart,
            "sandbox: simulated Twitch data (settings and results are kept in sandbox/)\n");
  const sandbox::World world = sandbox::makeWorld();
  const std::string newest = run.analyseNewest(world);
  EXPECT_EQ(run.stop(), 0);

  EXPECT_EQ(snapshot(folder.path()), before);
  const auto sandbox = folder.path() / "sandbox";
  EXPECT_TRUE(std::filesystem::exists(sandbox / "data/channels" /
                                      world.preloadedChannel().displayName / newest /
                                      "laughter/timestamps.txt"));
  const auto services = config::Ini::readFile(sandbox / "config/services.ini");
  EXPECT_EQ(services.get("ui", "window"), "none");
  EXPECT_TRUE(services.get("services", "helix_url").value_or("").starts_with("http://127.0.0.1:"));
  // The chat server of the live channel, which is watched from the first start.
  EXPECT_EQ(services.get("services", "chat_host"), "127.0.0.1");
  EXPECT_NE(services.get("services", "chat_port").value_or("6697"), "6697");
  EXPECT_EQ(services.get("services", "chat_tls"), "false");
  EXPECT_EQ(services.get("sandbox", "live_speed"), "1");
  const auto watched = config::Ini::readFile(sandbox / "config/live.ini");
  EXPECT_EQ(watched.get("watch", std::to_string(world.preloadedChannel().id)),
            world.preloadedChannel().login);
  EXPECT_EQ(std::filesystem::status(sandbox / "config/config.ini").permissions() &
                std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// The program as installed (bin/velorin, its pages in share/velorin/web), started from an
// empty folder with a fresh home folder. The package check names the unpacked package's
// program in VELORIN_INSTALLED_PROGRAM; otherwise this build's program is laid out so.
class InstalledProgramTest : public ::testing::Test {
 protected:
  InstalledProgramTest() {
    if (const char* unpacked = std::getenv("VELORIN_INSTALLED_PROGRAM")) {
      program = unpacked;
      return;
    }
    const std::filesystem::path built(VELORIN_PROGRAM);
    program = root.path() / "usr/bin/velorin";
    std::filesystem::create_directories(program.parent_path());
    std::filesystem::copy_file(built, program);
    const auto web = root.path() / "usr/share/velorin/web";
    std::filesystem::create_directories(web);
    std::filesystem::copy(built.parent_path() / "web", web,
                          std::filesystem::copy_options::recursive);
  }

  testing::EnvironmentChanges environment() const {
    return {"HOME=" + home.path().string(), "XDG_CONFIG_HOME", "XDG_DATA_HOME"};
  }

  // The program's output and exit code for these arguments.
  std::pair<std::string, int> output(const std::vector<std::string>& arguments) const {
    testing::ProgramProcess process(program, started.path(), arguments, environment());
    std::string text;
    while (const auto line = process.line())
      text += *line;
    return {text, process.wait()};
  }

  testing::TempDir root;
  testing::TempDir home;
  testing::TempDir started;
  std::filesystem::path program;
};

TEST_F(InstalledProgramTest, PrintsItsVersionAndTheAnalyseHelp) {
  const auto [version, versionExit] = output({"--version"});
  EXPECT_TRUE(std::regex_match(version, std::regex("velorin [0-9]+\\.[0-9]+\\.[0-9]+\n")))
      << version;
  EXPECT_EQ(versionExit, 0);
  const auto [help, helpExit] = output({"analyse", "--help"});
  EXPECT_TRUE(help.starts_with("Usage: velorin analyse")) << help;
  EXPECT_EQ(helpExit, 0);
  EXPECT_TRUE(namesUnder(home.path()).empty());
  EXPECT_TRUE(namesUnder(started.path()).empty());
}

TEST_F(InstalledProgramTest, KeepsTheSandboxInTheUsersDataFolderAndNothingElsewhere) {
  // The user's own [ui] settings apply in the sandbox too: no window in a test.
  const auto config = home.path() / ".config/velorin";
  std::filesystem::create_directories(config);
  common::writeFileAtomically(config / "services.ini", "[ui]\nwindow = none\n");

  SandboxRun run(program, started.path(), environment());
  const auto sandbox = home.path() / ".local/share/velorin/sandbox";
  EXPECT_EQ(run.consoleStart,
            fmt::format("sandbox: simulated Twitch data (settings and results are kept in {}/)\n",
                        sandbox.string()));
  const sandbox::World world = sandbox::makeWorld();
  const std::string newest = run.analyseNewest(world);
  EXPECT_EQ(run.stop(), 0);

  EXPECT_TRUE(namesUnder(started.path()).empty());
  for (const auto& name : namesUnder(home.path()))
    EXPECT_TRUE(name == ".config" || name.starts_with(".config/velorin") ||
                name.starts_with(".local/share/velorin") || name == ".local/share" ||
                name == ".local")
        << name;
  EXPECT_TRUE(std::filesystem::exists(sandbox / "data/channels" /
                                      world.preloadedChannel().displayName / newest /
                                      "laughter/timestamps.txt"));
  EXPECT_EQ(std::filesystem::status(sandbox / "config/config.ini").permissions() &
                std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

}  // namespace
}  // namespace velorin::app
