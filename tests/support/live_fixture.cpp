/*
 * Sets up one live stream on the simulated services and the settings file that points the program
 * at them. addLiveStream makes the stream visible in Helix, sendLiveChat feeds its chat, and
 * liveChatFile with lineCount shows a test how much has been recorded. The stream's id, user and
 * start time are repeated across these functions and have to agree.
 */
#include "support/live_fixture.h"

#include <fmt/format.h>

#include <fstream>
#include <string>

#include "common/files.h"

namespace velorin::testing {

void addLiveStream(sandbox::HelixService& helix) {
  auto stream = sandbox::makeStream("4711", "100", "Cosy evening");
  stream["user_login"] = "mossykettle";
  stream["user_name"] = "MossyKettle";
  stream["started_at"] = "2023-11-14T22:13:20Z";
  helix.add_stream(std::move(stream));
}

void sendLiveChat(sandbox::ChatService& chat, int from, int to) {
  // Message 0 is stamped 1700000020000 and message 8, the first "hm", 1700000028000: the stamps
  // come from the index, not from the clock.
  for (int i = from; i < to; ++i)
    chat.sendToChannel(
        "mossykettle",
        sandbox::privmsgLine({"mossykettle", "100", "viewer", "Viewer", "7",
                              "id-" + std::to_string(i), LIVE_STREAM_START_MS + (i + 20) * 1000,
                              i < 8 ? "LUL" : "hm", ""}));
}

std::filesystem::path liveChatFile(const std::filesystem::path& data) {
  return data / "channels/MossyKettle/live/4711/chat.jsonl";
}

std::size_t lineCount(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::size_t lines = 0;
  // A file that cannot be opened fails the first getline, which gives 0; a last line without a
  // line break still counts.
  for (std::string line; std::getline(in, line);)
    ++lines;
  return lines;
}

LiveProgramTest::LiveProgramTest() {
  addChannelUser(100, "MossyKettle");
  // Also creates the config folder that services.ini is written into below.
  writeSettings();
  addLiveStream(helix);
  const auto addresses = services();
  common::writeFileAtomically(
      folder.path() / "config" / "services.ini",
      fmt::format("[services]\noauth_url = {}\nhelix_url = {}\nbttv_api_url = {}\n"
                  "bttv_cdn_url = {}\nsub_emotes_url = {}\nffz_api_url = {}\n"
                  "chat_host = 127.0.0.1\nchat_port = {}\nchat_tls = false\n"
                  "[ui]\nwindow = none\n[live]\npoll_seconds = 1\n",
                  addresses.oauthUrl, addresses.helixUrl, addresses.bttvApiUrl,
                  addresses.bttvCdnUrl, addresses.subEmotesUrl, addresses.ffzApiUrl, chat.port()));
}

}  // namespace velorin::testing
