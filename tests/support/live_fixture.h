// What the live chat tests share: MossyKettle (user 100) live in stream 4711 since
// 2023-11-14T22:13:20Z on the fake Helix, its chat sent by the simulated chat server, and
// the file its recording writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "sandbox/chat_service.h"
#include "sandbox/helix_service.h"
#include "support/registry_fixture.h"

namespace velorin::testing {

inline constexpr std::int64_t LIVE_STREAM_START_MS = 1700000000000;  // 2023-11-14T22:13:20Z

// Lists MossyKettle's stream 4711, "Cosy evening", as live.
void addLiveStream(sandbox::HelixService& helix);

// Sends MossyKettle's chat messages `from` up to `to` (not included), message i at 20 + i
// seconds into the stream: the first eight laugh ("LUL"), the others do not ("hm").
void sendLiveChat(sandbox::ChatService& chat, int from, int to);

// The chat file of the stream's recording in a data folder.
std::filesystem::path liveChatFile(const std::filesystem::path& data);

// The lines of a file; none when it does not exist.
std::size_t lineCount(const std::filesystem::path& file);

// A program folder whose settings reach the fake Twitch and the simulated chat server (plain
// TCP on loopback), with Helix asked every second and no window opened: MossyKettle is
// known to the registry and live.
class LiveProgramTest : public RegistryTest {
 protected:
  LiveProgramTest();

  void sendChat(int from, int to) { sendLiveChat(chat, from, to); }
  std::filesystem::path chatFile() const { return liveChatFile(folder.path() / "data"); }

  sandbox::ChatService chat;
};

}  // namespace velorin::testing
