// The program while it records a live chat: it outlives its last page and ends cleanly.
#include <gtest/gtest.h>
#include <signal.h>

#include <optional>

#include "common/files.h"
#include "support/live_fixture.h"
#include "support/page_client.h"
#include "support/program_process.h"
#include "support/wait_until.h"
#include "test_paths.h"

namespace velorin::app {
namespace {

namespace fs = std::filesystem;
using velorin::testing::lineCount;

class ProgramLiveTest : public velorin::testing::LiveProgramTest {
 protected:
  // Channel list and watch list are in place before any program is started in this folder, so
  // recording needs no request from a page.
  ProgramLiveTest() {
    writeChannelList("[100]\nlaughter = LUL\n");
    common::writeFileAtomically(folder.path() / "config" / "live.ini",
                                "[watch]\n100 = mossykettle\n");
  }

  // Reads the program's lines until one equals `wanted`; false when its output ends first.
  bool printsLine(velorin::testing::ProgramProcess& program, const std::string& wanted) {
    // Lines that do not match are consumed, so expected lines must be asked for in the order they
    // are printed. `line` keeps the newline, hence the one added here.
    while (const auto line = program.line())
      if (*line == wanted + "\n") return true;
    return false;
  }
};

TEST_F(ProgramLiveTest, OutlivesItsLastPageWhileRecordingAndEndsCleanlyOnCtrlC) {
  velorin::testing::ProgramProcess program(VELORIN_PROGRAM, folder.path());
  program.line();  // where the folders are
  const auto start = program.line();
  const std::string prefix = "Velorin is running at http://127.0.0.1:";
  ASSERT_TRUE(start && start->starts_with(prefix));
  const auto port = static_cast<std::uint16_t>(std::stoi(start->substr(prefix.size())));
  {
    // The block closes the page at its end. The join is awaited inside it, so that the program is
    // already in the chat when its last page goes.
    velorin::testing::PageClient page(port);
    velorin::testing::askPage(page, 1, "initDavuDov", "[]");
    ASSERT_TRUE(chat.waitForJoins("mossykettle"));
  }
  sendChat(0, 10);
  const auto file = chatFile();
  // All ten lines must be on disk before the signal, or the count after the end would depend on
  // timing.
  ASSERT_TRUE(velorin::testing::waitUntil([&] { return lineCount(file) == 10; }));
  ASSERT_TRUE(printsLine(program,
                         "The last page has closed; Velorin keeps running while it records live "
                         "chat (Ctrl-C ends the recordings and the program)"));
  program.signal(SIGINT);
  EXPECT_TRUE(printsLine(program, "Recording of MossyKettle ended: the program ends (" +
                                      fs::path("data/channels/MossyKettle/live/4711").string() +
                                      ")"));
  EXPECT_EQ(program.wait(), 0);
  // Ending the recording neither loses nor adds a line.
  EXPECT_EQ(lineCount(file), 10u);
}

}  // namespace
}  // namespace velorin::app
