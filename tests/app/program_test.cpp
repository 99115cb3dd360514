// The program as the user starts it, in a working folder of its own.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include <fmt/format.h>
#include <boost/json.hpp>

#include "common/files.h"
#include "support/job_fixture.h"
#include "support/page_client.h"
#include "support/program_process.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"
#include "test_paths.h"

namespace velorin::app {
namespace {

namespace sandbox = velorin::sandbox;

// The program running in `folder` with its standard output on a pipe.
class Program : public velorin::testing::ProgramProcess {
 public:
  explicit Program(const std::filesystem::path& folder) : ProgramProcess(VELORIN_PROGRAM, folder) {}
};

// Creates the config folder when it is missing, since the program is started in a fresh temporary
// folder.
void writeServices(const std::filesystem::path& folder, const std::string& text) {
  std::filesystem::create_directories(folder / "config");
  common::writeFileAtomically(folder / "config" / "services.ini", text);
}

TEST(Program, StopsAtStartOnAnInvalidSetting) {
  const velorin::testing::TempDir dir;
  writeServices(dir.path(), "[ui]\nwindow = sideways\n");
  Program program(dir.path());
  // The message is the first line of output, printed in place of the usual start lines. It names
  // the file, section, key and value and lists what is allowed.
  EXPECT_EQ(program.line(),
            "config/services.ini: [ui] window = \"sideways\" is not valid; allowed: auto, chrome, "
            "edge, default or none\n");
  // The exit code must be non-zero so that a script starting the program notices the failure.
  EXPECT_NE(program.wait(), 0);
}

TEST(Program, PrintsTheStartPageThenEndsQuietlyOnSigterm) {
  const velorin::testing::TempDir dir;
  writeServices(dir.path(), "[ui]\nwindow = none\n");
  Program program(dir.path());
  EXPECT_EQ(program.line(), "Settings are kept in config/, results in data/\n");
  const auto line = program.line();
  ASSERT_TRUE(line);
  const std::string prefix = "Velorin is running at http://127.0.0.1:";
  ASSERT_TRUE(line->starts_with(prefix)) << *line;
  EXPECT_TRUE(line->ends_with("/templates/index.html\n")) << *line;
  // stoi stops at the first character that is no digit, so the port is read from the text before
  // "/templates/index.html".
  const auto port = static_cast<std::uint16_t>(std::stoi(line->substr(prefix.size())));
  EXPECT_EQ(velorin::testing::httpGet(port, "/NotFound.png").headers.at("content-type"),
            "image/png");
  program.signal(SIGTERM);
  EXPECT_EQ(program.wait(), 0);
  // The output is at its end: after the two start lines nothing more was printed, not even on the
  // signal.
  EXPECT_EQ(program.line(), std::nullopt);
}

// The port of the UI from the program's start line (after the one naming its folders).
std::uint16_t uiPort(Program& program) {
  program.line();  // where the folders are
  const auto line = program.line();
  const std::string prefix = "Velorin is running at http://127.0.0.1:";
  // Throws instead of asserting, because a GoogleTest ASSERT cannot be used in a function that
  // returns a value.
  if (!line || !line->starts_with(prefix)) throw std::runtime_error("no start line");
  return static_cast<std::uint16_t>(std::stoi(line->substr(prefix.size())));
}

// The program in the temporary folder, its services on the fake Twitch, and one channel.
class ProgramJobTest : public velorin::testing::JobTest {
 protected:
  // The program is a separate process, so the fake addresses cannot be passed as objects as in the
  // other job tests; they go through config/services.ini. With window set to none, no browser is
  // opened.
  ProgramJobTest() {
    writeChannelList("[111]\nlaugh = KEKW\n");
    std::filesystem::remove(options().settingsFile);
    const auto addresses = services();
    writeServices(folder.path(),
                  fmt::format("[services]\noauth_url = {}\nhelix_url = {}\nv5_url = {}\n"
                              "bttv_api_url = {}\nbttv_cdn_url = {}\nsub_emotes_url = {}\n"
                              "ffz_api_url = {}\n[ui]\nwindow = none\n",
                              addresses.oauthUrl, addresses.helixUrl, v5.base_url() + "/",
                              addresses.bttvApiUrl, addresses.bttvCdnUrl, addresses.subEmotesUrl,
                              addresses.ffzApiUrl));
  }

  // Starts the program and connects a page to it.
  void start() {
    // The program must be running and have printed its start line before the page can connect, as
    // the port is read from that line.
    _program.emplace(folder.path());
    _page.emplace(uiPort(*_program));
  }
  // Takes the very next message as the answer. A page call arriving first would make this throw
  // for want of a "result", so a test has to read such calls itself before it asks again.
  boost::json::value ask(const std::string& method, const std::string& params) {
    _page->send(fmt::format(R"({{"jsonrpc":"2.0","id":{},"method":"{}","params":{}}})", ++_id,
                            method, params));
    return boost::json::parse(_page->receive()).at("result");
  }
  Program& program() { return *_program; }
  velorin::testing::PageClient& page() { return *_page; }

 private:
  std::optional<Program> _program;
  std::optional<velorin::testing::PageClient> _page;
  int _id = 0;
};

TEST_F(ProgramJobTest, AnalysesAVideoAgainstTheFakeTwitch) {
  boost::json::array comments;
  velorin::testing::appendBurst(comments, 100);
  addVideo("1000", velorin::testing::pagesOf(comments));
  start();
  EXPECT_EQ(ask("enterCredentials", R"(["fakeclientid","fakesecret"])"), nullptr);
  EXPECT_EQ(ask("initDavuDov", "[]"), nullptr);
  EXPECT_EQ(ask("validBot", "[]"), true);
  EXPECT_EQ(ask("clipVideo", R"([111,"1000"])"), nullptr);
  // Read directly from the page, since this is a call from the program without a result. It also
  // marks the point from which the results can be asked for.
  const auto call = boost::json::parse(page().receive(std::chrono::seconds(30)));
  EXPECT_EQ(call.at("method"), "videoHandler");
  EXPECT_EQ(call.at("params").at(0).at("status"), 200);
  EXPECT_EQ(ask("getVideoResults", R"([111,"1000"])"),
            boost::json::parse(R"({"laugh":[{"start":"0h1m30s","end":"0h1m47s"}]})"));
  EXPECT_TRUE(std::filesystem::exists(folder.path() / "data/channels/Streamer/1000/laugh"));
}

TEST_F(ProgramJobTest, EndsQuietlyWhileAJobRuns) {
  addVideo("1000", velorin::testing::pagesOf({}));
  // The chat replay trickles in, page after empty page: the job is still reading it when the
  // program ends.
  server.route("GET", v5.comments_path("1000"), [](const auto&) {
    // Every page is empty and points to a next one, so the reading has no end of its own. The job
    // therefore sends no outcome that could get between the questions below.
    auto reply = sandbox::Reply::json(R"({"comments":[],"_next":"again"})");
    reply.delay = std::chrono::milliseconds(20);
    return reply;
  });
  start();
  ask("enterCredentials", R"(["fakeclientid","fakesecret"])");
  ask("initDavuDov", "[]");
  EXPECT_EQ(ask("clipVideo", R"([111,"1000"])"), nullptr);
  // Progress is null while no job is reading, so an object shows that the signal below meets a
  // running job. Signalling right after clipVideo could end the program before the job had begun.
  ASSERT_TRUE(velorin::testing::waitUntil(
      [&] { return ask("getVideoProgress", R"([111,"1000"])").is_object(); }));
  program().signal(SIGTERM);
  EXPECT_EQ(program().wait(), 0);
  // The interrupted job must not leave a folder behind, since its existence would make the video
  // look analysed.
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "data/channels/Streamer/1000"));
}

TEST(ProgramHelp, ListsEveryWayToStart) {
  const velorin::testing::TempDir dir;
  velorin::testing::ProgramProcess help(VELORIN_PROGRAM, dir.path(), {"--help"});
  std::string text;
  // Reads until the output ends, and only then waits for the exit code. The lines keep their
  // newlines, so joining them gives the help text as printed.
  while (const auto line = help.line())
    text += *line;
  EXPECT_EQ(help.wait(), 0);
  // Each way is searched for separately and the whole text is shown on a miss, so the order and
  // wording around the entries may change freely.
  for (const std::string_view way : {"velorin --sandbox", "velorin analyse", "velorin record",
                                     "velorin --home", "velorin --version", "velorin --help"})
    EXPECT_NE(text.find(way), std::string::npos) << way << " in\n" << text;
}

}  // namespace
}  // namespace velorin::app
