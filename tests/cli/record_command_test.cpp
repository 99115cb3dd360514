// `velorin record` as a user runs it from a terminal, against the fake Twitch.
#include <gtest/gtest.h>
#include <signal.h>

#include <boost/json.hpp>
#include <fstream>

#include "support/live_fixture.h"
#include "support/program_process.h"
#include "support/wait_until.h"
#include "test_paths.h"

namespace velorin::cli {
namespace {

namespace fs = std::filesystem;
namespace json = boost::json;
using velorin::testing::ProgramProcess;
using velorin::testing::waitUntil;

// The whole lines of a file; every one must read as a JSON object. The program appends to
// the file while the test reads it, and a reader can see part of one write: a last line
// without its line break is still being written and is left out.
std::vector<json::object> recordLines(const fs::path& file) {
  std::ifstream in(file);
  std::vector<json::object> lines;
  for (std::string line; std::getline(in, line) && !in.eof();)
    lines.push_back(json::parse(line).as_object());
  return lines;
}

class RecordTest : public velorin::testing::LiveProgramTest {
 protected:
  std::unique_ptr<ProgramProcess> record() {
    return std::make_unique<ProgramProcess>(
        VELORIN_PROGRAM, folder.path(),
        std::vector<std::string>{"record", "--json", "--category", "laughter=LUL", "mossykettle"});
  }
};

TEST_F(RecordTest, AKilledRecordingKeepsItsFileAndARestartContinuesIt) {
  auto program = record();
  ASSERT_TRUE(chat.waitForJoins("mossykettle"));
  sendChat(0, 30);
  // Written within a second, without the program ending.
  ASSERT_TRUE(
      waitUntil([&] { return fs::exists(chatFile()) && recordLines(chatFile()).size() == 30; }));
  const auto range = program->line();
  ASSERT_TRUE(range);
  EXPECT_EQ(json::parse(*range), json::parse(R"({"channel":"MossyKettle","streamId":"4711",
                                                "category":"laughter","start":10,"end":27})"));
  program->signal(SIGKILL);
  EXPECT_EQ(program->wait(), -1);

  program = record();
  ASSERT_TRUE(chat.waitForJoins("mossykettle", 2));
  sendChat(30, 40);
  ASSERT_TRUE(waitUntil([&] { return recordLines(chatFile()).size() == 40; }));
  program->signal(SIGINT);
  EXPECT_EQ(program->wait(), 0);
  const auto lines = recordLines(chatFile());
  ASSERT_EQ(lines.size(), 40u);
  EXPECT_EQ(lines.front().at("_id"), "id-0");
  EXPECT_EQ(lines.back().at("_id"), "id-39");
}

TEST_F(RecordTest, ExplainsItselfAndRefusesACommandLineWithoutChannels) {
  ProgramProcess help(VELORIN_PROGRAM, folder.path(), {"record", "--help"});
  const auto first = help.line();
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, "Usage: velorin record [options] CHANNEL...\n");
  EXPECT_EQ(help.wait(), 0);
  ProgramProcess none(VELORIN_PROGRAM, folder.path(), {"record", "--json"});
  EXPECT_EQ(none.wait(), 2);
}

}  // namespace
}  // namespace velorin::cli
