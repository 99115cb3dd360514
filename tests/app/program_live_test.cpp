// The program while it records a live chat: it outlives its last page and ends cleanly.
#include <gtest/gtest.h>
#include <signal.h>

#include <fmt/format.h>
#include <fstream>
#include <optional>

#include "common/files.h"
#include "sandbox/chat_service.h"
#include "support/commands_fixture.h"
#include "support/page_client.h"
#include "support/program_process.h"
#include "support/registry_fixture.h"
#include "support/wait_until.h"
#include "test_paths.h"

namespace velorin::app {
namespace {

namespace fs = std::filesystem;

std::size_t lineCount(const fs::path& file) {
  std::ifstream in(file);
  std::size_t lines = 0;
  for (std::string line; std::getline(in, line);)
    ++lines;
  return lines;
}

class ProgramLiveTest : public velorin::testing::RegistryTest {
 protected:
  ProgramLiveTest() {
    addChannelUser(100, "MossyKettle");
    writeSettings();
    writeChannelList("[100]\nlaughter = LUL\n");
    common::writeFileAtomically(folder.path() / "config" / "live.ini",
                                "[watch]\n100 = mossykettle\n");
    auto stream = sandbox::makeStream("4711", "100", "Cosy evening");
    stream["user_login"] = "mossykettle";
    stream["user_name"] = "MossyKettle";
    stream["started_at"] = "2023-11-14T22:13:20Z";
    helix.add_stream(std::move(stream));
    const auto addresses = services();
    common::writeFileAtomically(
        folder.path() / "config" / "services.ini",
        fmt::format("[services]\noauth_url = {}\nhelix_url = {}\nbttv_api_url = {}\n"
                    "bttv_cdn_url = {}\nsub_emotes_url = {}\nffz_api_url = {}\n"
                    "chat_host = 127.0.0.1\nchat_port = {}\nchat_tls = false\n"
                    "[ui]\nwindow = none\n[live]\npoll_seconds = 1\n",
                    addresses.oauthUrl, addresses.helixUrl, addresses.bttvApiUrl,
                    addresses.bttvCdnUrl, addresses.subEmotesUrl, addresses.ffzApiUrl,
                    chat.port()));
  }

  // Reads the program's lines until one equals `wanted`; false when its output ends first.
  bool printsLine(velorin::testing::ProgramProcess& program, const std::string& wanted) {
    while (const auto line = program.line())
      if (*line == wanted + "\n") return true;
    return false;
  }

  sandbox::ChatService chat;
};

TEST_F(ProgramLiveTest, OutlivesItsLastPageWhileRecordingAndEndsCleanlyOnCtrlC) {
  velorin::testing::ProgramProcess program(VELORIN_PROGRAM, folder.path());
  program.line();  // where the folders are
  const auto start = program.line();
  const std::string prefix = "Velorin is running at http://127.0.0.1:";
  ASSERT_TRUE(start && start->starts_with(prefix));
  const auto port = static_cast<std::uint16_t>(std::stoi(start->substr(prefix.size())));
  {
    velorin::testing::PageClient page(port);
    velorin::testing::askPage(page, 1, "initDavuDov", "[]");
    ASSERT_TRUE(chat.waitForJoins("mossykettle"));
  }
  for (int i = 0; i < 10; ++i)
    chat.sendToChannel(
        "mossykettle",
        sandbox::privmsgLine({"mossykettle", "100", "viewer", "Viewer", "7",
                              "id-" + std::to_string(i), 1700000000000 + i * 1000, "hm", ""}));
  const auto file = folder.path() / "data/channels/MossyKettle/live/4711/chat.jsonl";
  ASSERT_TRUE(velorin::testing::waitUntil([&] { return lineCount(file) == 10; }));
  ASSERT_TRUE(printsLine(program,
                         "The last page has closed; Velorin keeps running while it records live "
                         "chat (Ctrl-C ends the recordings and the program)"));
  program.signal(SIGINT);
  EXPECT_TRUE(printsLine(program, "Recording of MossyKettle ended: the program ends (" +
                                      fs::path("data/channels/MossyKettle/live/4711").string() +
                                      ")"));
  EXPECT_EQ(program.wait(), 0);
  EXPECT_EQ(lineCount(file), 10u);
}

}  // namespace
}  // namespace velorin::app
