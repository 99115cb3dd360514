// `velorin analyse` as the user runs it: the program in a working folder of its own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <boost/json.hpp>

#include <map>
#include <sstream>

#include "common/files.h"
#include "support/chat_files.h"
#include "support/job_fixture.h"
#include "test_paths.h"

namespace velorin::cli {
namespace {

using ::testing::HasSubstr;
using velorin::testing::appendBurst;
using velorin::testing::pagesOf;

// What one run leaves behind: the whole text of both redirected streams, and the exit status. The
// status is -1 when a signal ended the program, which matches none of the statuses 0, 1 and 2 that
// the tests expect, so a crash cannot pass for a refusal.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

class AnalyseCommandTest : public velorin::testing::JobTest {
 protected:
  // The program run with these arguments in the work folder (which holds config/).
  Outcome run(const std::vector<std::string>& arguments) const {
    // Each run reuses these two files. O_TRUNC empties what the run before wrote, and they are
    // read only after the child has ended, so runs that share a work folder must follow one
    // another.
    const auto out = work() / "out.txt";
    const auto err = work() / "err.txt";
    const pid_t pid = ::fork();
    if (pid == 0) {
      const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(outFd, STDOUT_FILENO);
      ::dup2(errFd, STDERR_FILENO);
      std::vector<char*> argv{const_cast<char*>(VELORIN_PROGRAM)};
      for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
      // execv reads argv up to a null pointer. The entries point into `arguments`, which the
      // child's copy of the memory keeps alive until the program replaces it.
      argv.push_back(nullptr);
      // execv returns only when it fails, so status 127 means that the folder could not be entered
      // or the program not started. _exit skips the exit handlers and stream flushes inherited
      // from the test process, which could otherwise print its buffered output a second time.
      if (::chdir(work().c_str()) == 0) ::execv(VELORIN_PROGRAM, argv.data());
      ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, common::readWholeFile(out).value_or(""),
            common::readWholeFile(err).value_or("")};
  }

  // The program run with the options, then the arguments that follow them.
  Outcome run(std::vector<std::string> options, const std::vector<std::string>& then) const {
    // `options` is the callee's own copy, so a test can keep one common list and run it with
    // several tails.
    options.insert(options.end(), then.begin(), then.end());
    return run(options);
  }

  std::filesystem::path work() const { return folder.path(); }

  std::filesystem::path write(const std::string& name, std::string_view content) const {
    const auto path = work() / name;
    velorin::testing::writeBytes(path, content);
    return path;
  }

  static std::optional<std::string> timestamps(const std::filesystem::path& data,
                                               const std::string& channel, const std::string& video,
                                               const std::string& type) {
    // A missing file gives nullopt, which differs from the empty text of a file that is there but
    // holds no ranges.
    const auto file = data / "channels" / channel / video / type / "timestamps.txt";
    if (!std::filesystem::exists(file)) return std::nullopt;
    return common::readWholeFile(file);
  }
};

// Bursts of the laughing emote, another category's emotes, skipped comments and a burst at
// the very start whose lead-in falls before the video: every rule of the online job has a
// say in the results.
boost::json::array replay() {
  boost::json::array comments;
  // The burst at 100 gives a range from 0h1m30s, which is 90, ten seconds ahead of it. The same
  // lead here would start at 2 - 10 = -8, so the start has to be handled at the video's edge.
  appendBurst(comments, 2);
  appendBurst(comments, 100);
  appendBurst(comments, 200, "PogChamp");
  appendBurst(comments, 300);
  // Both comments carry the laughing emote soon after the burst at 300, one written by Nightbot
  // and one beginning with "!". Passing the array's size numbers them on from the comments already
  // there.
  comments.push_back(velorin::testing::chatComment(comments.size(), 320, "KEKW", "Nightbot"));
  comments.push_back(velorin::testing::chatComment(comments.size(), 321, "!KEKW"));
  appendBurst(comments, 400);
  for (auto& comment : comments) {
    // These ids tie the comments to the [111] section of the channel settings and to video 1000 in
    // the test below. The bare array among the files has no "video" member, so there the comments
    // themselves have to carry the ids.
    comment.as_object()["channel_id"] = "111";
    comment.as_object()["content_id"] = "1000";
  }
  return comments;
}

TEST_F(AnalyseCommandTest, FilesInEveryFormGiveTheResultsOfTheOnlineJob) {
  const std::string channels = "[111]\nhype = PogChamp\nlaugh = KEKW\n";
  load(channels);
  const auto comments = replay();
  addVideo("1000", pagesOf(comments), "0h7m0s");
  ASSERT_EQ(clip("1000").status, 200);
  // The online result is the yardstick for each file. It must exist and hold a known range first,
  // since two absent or empty results would also compare equal and prove nothing.
  const auto online = resultsFile("1000", "laugh");
  ASSERT_TRUE(online);
  ASSERT_THAT(*online, HasSubstr("0h1m30s-0h1m47s\n")) << "the replay finds ranges";

  const std::string commentsText = boost::json::serialize(comments);
  // The length of 420 seconds equals the 0h7m0s given to the online video, so both ways work with
  // the same end, twenty seconds after the last burst at 400.
  const std::string object =
      R"({"comments":)" + commentsText +
      R"(,"video":{"id":"1000","title":"Great stream","created_at":"2020-05-04T12:00:00Z",)"
      R"("length":420},"streamer":{"name":"Streamer","id":"111"}})";
  const std::vector<std::pair<std::string, std::string>> files = {
      {"object.json", object},
      {"1000.json", commentsText},
      {"object.json.gz", velorin::testing::gzipped(object)},
  };
  for (const auto& [name, content] : files) {
    // A data folder for each file keeps the results of one form from standing in for those that
    // the next form failed to write.
    const auto data = work() / ("data-" + name);
    // No --category is passed, so the laugh and hype categories have to come from the config/ in
    // the work folder.
    const Outcome result = run({"analyse", "--data", data.string(), "--channel", "Streamer",
                                write(name, content).string()});
    EXPECT_EQ(result.status, 0) << name << ": " << result.err;
    for (const std::string type : {"laugh", "hype"}) {
      EXPECT_EQ(timestamps(data, "Streamer", "1000", type), resultsFile("1000", type))
          << name << " " << type;
    }
  }
}

TEST_F(AnalyseCommandTest, ExitStatusesAndOneJsonRecordPerFile) {
  // A single comment is too little for a range, which is why the record below expects an empty
  // list for laugh instead of a missing key.
  const std::string good =
      "[" + velorin::testing::commentText("LUL", "2020-05-04T12:00:05Z", 5) + "]";
  const auto first = write("1.json", good);
  const auto second = write("2.json", good);
  const auto broken = write("3.json", "[{");
  const std::vector<std::string> options = {"analyse",   "--json",    "--category",
                                            "laugh=LUL", "--channel", "Viewer"};

  // The broken file stands between two good ones: the status turns to 1, yet the file after it
  // must still be analysed and get its record.
  const Outcome some = run(options, {first.string(), broken.string(), second.string()});
  EXPECT_EQ(some.status, 1);
  // Keying the records by file path makes the checks independent of the order in which the program
  // prints them. Each line of output has to parse as a JSON object by itself.
  std::map<std::string, boost::json::object> records;
  std::istringstream lines(some.out);
  for (std::string line; std::getline(lines, line);) {
    const auto record = boost::json::parse(line).as_object();
    records[std::string(record.at("file").as_string())] = record;
  }
  ASSERT_EQ(records.size(), 3u) << some.out;
  EXPECT_EQ(records[first.string()].at("analysed"), true);
  // The file is called 1.json, so this also shows that the id in the comments wins over digits in
  // the file name.
  EXPECT_EQ(records[first.string()].at("videoId"), "555") << "the comments' content_id";
  EXPECT_EQ(records[first.string()].at("channel"), "Viewer");
  EXPECT_EQ(records[first.string()].at("comments"), 1);
  EXPECT_EQ(records[first.string()].at("ranges"), boost::json::parse(R"({"laugh":[]})"));
  EXPECT_EQ(records[broken.string()].at("analysed"), false);
  // The text "[{" ends after two characters, so the fault is placed one past them, at column 3.
  // The same place must appear in the record and on the error stream.
  EXPECT_THAT(std::string(records[broken.string()].at("error").as_string()),
              HasSubstr("3.json: line 1, column 3: not JSON"));
  EXPECT_THAT(some.err, HasSubstr("3.json: line 1, column 3"));

  EXPECT_EQ(run(options, {first.string(), second.string()}).status, 0);

  const Outcome help = run({"analyse", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_THAT(help.out, HasSubstr("Exit status: 0 when every file was analysed"));

  // The file 1.json exists and is good, so the refusals come from the command line alone: no file,
  // zero jobs, a category without "=", an unknown option, an option without its value and a
  // misspelt command.
  const std::vector<std::vector<std::string>> usageErrors = {
      {"analyse"},
      {"analyse", "--jobs", "0", "1.json"},
      {"analyse", "--category", "laugh", "1.json"},
      {"analyse", "--frobnicate", "1.json"},
      {"analyse", "1.json", "--data"},
      {"analyze", "1.json"},
  };
  for (const auto& usage : usageErrors) {
    const Outcome refused = run(usage);
    EXPECT_EQ(refused.status, 2) << usage.back();
    EXPECT_FALSE(refused.err.empty()) << usage.back();
  }
}

// A UTC text log says when its messages were posted but not when the video began: the
// start given places the ranges in the video, as the TwitchDownloader file of the same chat.
TEST_F(AnalyseCommandTest, TheVideoStartGivenPlacesATextLog) {
  const auto forms = std::filesystem::path(VELORIN_SOURCE_DIR) / "tests/chatfile/forms";
  // The copy's name supplies the video id, since the log itself names no video. The results are
  // then looked up under 2048001337.
  std::filesystem::copy_file(forms / "text-utc.txt", work() / "2048001337.txt");
  // The relative folder "data" resolves inside the work folder because the child changes there
  // before it starts the program.
  const std::vector<std::string> options = {
      "analyse", "--data", "data", "--category", "laughter=LUL,KEKW", "--channel", "QuietLantern"};
  const Outcome analysed =
      run(options, {"--video-start", "2026-03-14T18:00:00Z", "2048001337.txt"});
  EXPECT_EQ(analysed.status, 0) << analysed.err;
  EXPECT_EQ(timestamps(work() / "data", "QuietLantern", "2048001337", "laughter"),
            "0h1m50s-0h2m6s\n");

  // A space instead of "T" and the missing seconds and "Z" make this a usage error, status 2, not
  // a failed file, status 1.
  const Outcome refused = run(options, {"--video-start", "2026-03-14 18:00", "2048001337.txt"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_THAT(refused.err, HasSubstr("--video-start 2026-03-14 18:00: expected a UTC time"));
}

// A chat file that names no video (here a text log under a name without digits) is
// analysed as the video that --video-id gives; a file that names another video fails.
TEST_F(AnalyseCommandTest, TheVideoIdGivenNamesTheVideoOfOneFile) {
  const auto forms = std::filesystem::path(VELORIN_SOURCE_DIR) / "tests/chatfile/forms";
  std::filesystem::copy_file(forms / "text-utc.txt", work() / "chat.txt");
  const std::vector<std::string> options = {
      "analyse",   "--data",       "data",          "--category",          "laughter=LUL,KEKW",
      "--channel", "QuietLantern", "--video-start", "2026-03-14T18:00:00Z"};
  const Outcome analysed = run(options, {"--video-id", "2048001337", "chat.txt"});
  EXPECT_EQ(analysed.status, 0) << analysed.err;
  EXPECT_EQ(timestamps(work() / "data", "QuietLantern", "2048001337", "laughter"),
            "0h1m50s-0h2m6s\n");

  // An id must not contain letters, and one id cannot serve two operands, even when both name the
  // same file.
  const struct {
    std::vector<std::string> tail;
    int status;
    const char* message;
  } cases[] = {
      {{"--video-id", "v2048", "chat.txt"}, 2, "--video-id v2048: expected a video id"},
      {{"--video-id", "2048001337", "chat.txt", "chat.txt"}, 2, "give one file"},
  };
  for (const auto& c : cases) {
    const Outcome refused = run(options, c.tail);
    EXPECT_EQ(refused.status, c.status) << c.message;
    EXPECT_THAT(refused.err, HasSubstr(c.message));
  }
}

TEST_F(AnalyseCommandTest, EachBadInputIsNamedAndWritesNothing) {
  const auto data = work() / "data";
  // A result from an earlier run is planted where a LUL chat of video 555 would be written. A bad
  // file that got as far as writing there would change it.
  const auto earlier = data / "channels" / "Viewer" / "555" / "laugh" / "timestamps.txt";
  std::filesystem::create_directories(earlier.parent_path());
  common::writeFileAtomically(earlier, "0h0m1s-0h0m2s\n");

  for (const auto& bad : velorin::testing::badChatFiles()) {
    const auto path = bad.make(work());
    const Outcome result = run({"analyse", "--data", data.string(), "--category", "laugh=LUL",
                                "--channel", "Viewer", path.string()});
    EXPECT_EQ(result.status, 1) << bad.name;
    EXPECT_THAT(result.err, HasSubstr(path.string() + ": ")) << bad.name;
    EXPECT_THAT(result.err, HasSubstr(bad.expected)) << bad.name;
    EXPECT_EQ(common::readWholeFile(earlier), "0h0m1s-0h0m2s\n") << bad.name;
    // A default-constructed directory_iterator is the end, so the distance counts entries. Only
    // the planted 555 may be there: a second entry would be a folder left by a failed analysis.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(data / "channels" / "Viewer"),
                            std::filesystem::directory_iterator()),
              1)
        << bad.name;
  }
}

}  // namespace
}  // namespace velorin::cli
