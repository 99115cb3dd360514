/*
 * Tests the store that keeps results on disk as channel/video/category/timestamps.txt, with one
 * activity.json beside the categories of a video. Some tests lay out files by hand and read them
 * through the store, others write through the store and check the files or read them back. They
 * pin three rules: names must be single plain path components, missing data is told apart from
 * unreadable data, and ranges outside the video are dropped.
 */
#include "results/results_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "common/files.h"
#include "support/console_capture.h"
#include "support/temp_dir.h"

namespace velorin::results {
namespace {

namespace fs = std::filesystem;

class ResultsStoreTest : public ::testing::Test {
 protected:
  fs::path folder(const fs::path& relative) {
    fs::create_directories(dir_.path() / relative);
    return dir_.path() / relative;
  }
  // Creates the parent folders first, because an output stream does not, and replaces what the
  // file held.
  void writeFile(const fs::path& relative, std::string_view content) {
    fs::create_directories((dir_.path() / relative).parent_path());
    std::ofstream(dir_.path() / relative) << content;
  }
  std::vector<CategoryResults> resultsOf(std::string_view video,
                                         const std::vector<std::string>& types) {
    return store_.getVideoResults("Chan", video, types);
  }

  // Must stay above store_: members are initialised in the order of declaration, and the store is
  // built from this path.
  testing::TempDir dir_;
  ResultsStore store_{dir_.path()};
};

// Expects exactly one category. An empty list throws at the access, while absent ranges fail the
// check and come back as an empty list, so the caller can go on comparing.
std::vector<StoredRange> rangesOf(const std::vector<CategoryResults>& results) {
  EXPECT_EQ(results.size(), 1u);
  EXPECT_TRUE(results.at(0).ranges);
  return results.at(0).ranges.value_or(std::vector<StoredRange>{});
}

TEST_F(ResultsStoreTest, UserVideosListsNumericFoldersAndIgnoresFilesAndRecordings) {
  folder("Chan/123");
  folder("Chan/456");
  // The live folder is the exception to the rule that folder names must be numbers; compare abc in
  // the next test.
  folder("Chan/live/4711");
  writeFile("Chan/notes.txt", "x");
  auto ids = store_.getUserVideos("  Chan \t");
  // Directory iteration has no fixed order, so the ids are sorted before comparing.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::int64_t>{123, 456}));
}

TEST_F(ResultsStoreTest, UserVideosCannotBeListedWhenAnyFolderIsNotANumber) {
  folder("Chan/123");
  folder("Chan/abc");
  try {
    // One odd folder fails the whole listing instead of being skipped, and the error names it.
    store_.getUserVideos("Chan");
    ADD_FAILURE() << "listed";
  } catch (const StoreAccessError& error) {
    EXPECT_NE(std::string_view(error.what()).find("abc"), std::string_view::npos);
  }
}

TEST_F(ResultsStoreTest, UserVideosOfAMissingOrUnsafeChannelAreNotInTheStore) {
  folder("Chan/1");
  // Chan/1 does exist on disk, so it is refused for its form, not for being absent.
  for (const char* name : {"Nobody", "..", "Chan/1", ""}) {
    EXPECT_THROW(store_.getUserVideos(name), NotInStore) << name;
  }
}

TEST_F(ResultsStoreTest, RemoveVideoDeletesTheTrimmedIdOnce) {
  writeFile("Chan/42/laugh/timestamps.txt", "0h0m1s-0h0m2s\n");
  store_.removeVideo("Chan", " 42 ");
  EXPECT_FALSE(fs::exists(dir_.path() / "Chan/42"));
  EXPECT_THROW(store_.removeVideo("Chan", "42"), NotInStore);
}

TEST_F(ResultsStoreTest, RemoveVideoRefusesNamesThatAreNotPlainComponents) {
  folder("Chan/42");
  // Resolved as paths, 42/.. would be the channel folder and ../Chan/42 the video itself, so
  // accepting either would delete real data.
  for (const char* id : {"42/..", "..", "/", "../Chan/42"}) {
    EXPECT_THROW(store_.removeVideo("Chan", id), NotInStore) << id;
  }
  EXPECT_TRUE(fs::exists(dir_.path() / "Chan/42"));
}

TEST_F(ResultsStoreTest, VideoResultsGivesRangesForFilesAndNothingForMissingFiles) {
  // The lines end in CRLF and in LF, and both must parse without a stray carriage return in the
  // second offset.
  writeFile("Chan/42/laugh/timestamps.txt", "0h12m5s-0h12m40s\r\n1h0m0s-1h0m30s\n");
  writeFile("Chan/42/sad/timestamps.txt", "");
  const std::vector<StoredRange> laugh = {{"0h12m5s", "0h12m40s"}, {"1h0m0s", "1h0m30s"}};
  // Answers follow the order of the request. No file gives no value, meaning not processed for
  // that category, while an empty file gives an empty list.
  EXPECT_EQ(resultsOf("42", {"laugh", "new", "sad"}),
            (std::vector<CategoryResults>{
                {"laugh", laugh}, {"new", std::nullopt}, {"sad", std::vector<StoredRange>{}}}));
}

TEST_F(ResultsStoreTest, VideoResultsOfAnUnprocessedVideo) {
  folder("Chan/42");
  for (const char* id : {"7", "..", "/", "42/..", ""}) {
    EXPECT_THROW(resultsOf(id, {"laugh"}), NotInStore) << id;
  }
}

TEST_F(ResultsStoreTest, VideoResultsWithAnUnreadableLineIsAnError) {
  const struct {
    // In turn: a blank line between good ones, three offsets, no dash, and a byte that is not
    // valid UTF-8. One bad line rejects the whole file, good lines included.
    const char* content;
  } cases[] = {{"0h0m1s-0h0m2s\n\n0h0m3s-0h0m4s\n"},
               {"0h0m1s-0h0m2s-0h0m3s\n"},
               {"nonsense\n"},
               {"0h0m3s-0h0m4s\xff\n"}};
  for (const auto& c : cases) {
    writeFile("Chan/42/laugh/timestamps.txt", c.content);
    EXPECT_THROW(resultsOf("42", {"laugh"}), StoreAccessError) << c.content;
  }
}

// Seconds from noon on a fixed day; at(0) serves as the start of the video.
common::LocalTime at(int seconds) {
  using namespace std::chrono;
  return local_days{2020y / May / 4} + 12h + std::chrono::seconds(seconds);
}

TEST_F(ResultsStoreTest, WritesRangesAsOffsetsAndSkipsThoseOutsideTheVideo) {
  const std::vector<common::HighlightRange> ranges = {
      {at(-3), at(20)},    // starts before the video: skipped
      {at(725), at(760)},  // inside
      {at(0), at(100)},    // ends exactly at the duration: written
      {at(50), at(101)},   // ends a second after the duration: skipped
  };
  velorin::testing::ConsoleCapture printed;
  // Each skipped range is reported by one end: 725-760 by its start, 50-101 by its end. The first
  // offset is -3 s, that is -1 hour plus 3597 s.
  store_.writeCategoryResults("Chan", "42", "laugh", ranges, at(0), 100);
  // The duration is 100 s, so 725-760 lies outside too.
  EXPECT_EQ(printed.text(),
            "Start time of clip: 2020-05-04 11:59:57 Timestamp: -1h59m57s\n"
            "Start time of clip: 2020-05-04 12:12:05 Timestamp: 0h12m5s\n"
            "End time of clip: 2020-05-04 12:01:41 Timestamp: 0h1m41s\n");
  EXPECT_EQ(common::readWholeFile(dir_.path() / "Chan/42/laugh/timestamps.txt"),
            "0h0m0s-0h1m40s\n");
}

TEST_F(ResultsStoreTest, WritingAnEmptyRangeListGivesAnEmptyFileThatReadsBackEmpty) {
  // The file is written even without ranges, so that the category reads back as processed and
  // empty.
  store_.writeCategoryResults("Chan", "42", "laugh", {}, at(0), 100);
  EXPECT_EQ(rangesOf(resultsOf("42", {"laugh"})), std::vector<StoredRange>{});
}

// 25 seconds in buckets of 10 need three counts, the last bucket being partial. Each category has
// as many counts as the total.
const VideoActivity kActivity{10, 25, {3, 0, 7}, {{"hype", {0, 0, 1}}, {"laugh", {2, 0, 5}}}};

TEST_F(ResultsStoreTest, ActivityIsWrittenInItsFileAndReadsBack) {
  store_.writeVideoActivity("Chan", "42", kActivity);
  EXPECT_EQ(common::readWholeFile(dir_.path() / "Chan/42/activity.json"),
            R"({"bucket":10,"duration":25,"total":[3,0,7],)"
            R"("categories":{"hype":[0,0,1],"laugh":[2,0,5]}})");
  EXPECT_EQ(store_.getVideoActivity(" Chan ", " 42 "), kActivity);
  // Replaced whole, and nothing of the write is left beside it.
  const VideoActivity shorter{10, 5, {1}, {}};
  store_.writeVideoActivity("Chan", "42", shorter);
  EXPECT_EQ(store_.getVideoActivity("Chan", "42"), shorter);
  // Counts the directory entries: one means that just the activity file is there.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path() / "Chan/42"), {}), 1);
}

TEST_F(ResultsStoreTest, ActivityFileIsNeitherAVideoNorACategory) {
  writeFile("Chan/42/laugh/timestamps.txt", "0h0m1s-0h0m2s\n");
  store_.writeVideoActivity("Chan", "42", kActivity);
  EXPECT_EQ(store_.getUserVideos("Chan"), std::vector<std::int64_t>{42});
  EXPECT_EQ(rangesOf(resultsOf("42", {"laugh"})), (std::vector<StoredRange>{{"0h0m1s", "0h0m2s"}}));
}

TEST_F(ResultsStoreTest, NoActivityForMissingFilesUnsafeNamesAndUnreadableContent) {
  store_.writeVideoActivity("Chan", "42", kActivity);
  folder("Chan/43");
  // Channel and video pairs. Folder 43 exists without an activity file, and the unsafe names give
  // no value here, where the results call throws.
  for (const auto& [channel, video] :
       std::vector<std::pair<std::string, std::string>>{{"Chan", "43"},
                                                        {"Chan", "44"},
                                                        {"Nobody", "42"},
                                                        {"Chan", ".."},
                                                        {"..", "Chan"},
                                                        {"Chan", "42/.."},
                                                        {"", "42"},
                                                        {"Chan", ""}}) {
    EXPECT_EQ(store_.getVideoActivity(channel, video), std::nullopt) << channel << " " << video;
  }
  // Besides broken JSON, these cover a wrong root type, missing categories, a zero bucket, a
  // negative count, a category with one count against three in the total, and a fraction.
  for (const char* content : {
           "",
           "not json",
           "[]",
           R"({"bucket":10,"duration":25,"total":[3,0,7]})",
           R"({"bucket":0,"duration":25,"total":[3,0,7],"categories":{}})",
           R"({"bucket":10,"duration":25,"total":[3,-1,7],"categories":{}})",
           R"({"bucket":10,"duration":25,"total":[3,0,7],"categories":{"hype":[1]}})",
           R"({"bucket":10,"duration":25,"total":[3,0,7.5],"categories":{}})",
       }) {
    writeFile("Chan/42/activity.json", content);
    velorin::testing::ConsoleCapture printed;
    EXPECT_EQ(store_.getVideoActivity("Chan", "42"), std::nullopt) << content;
    EXPECT_NE(printed.text().find("Unable to read"), std::string::npos);
  }
}

TEST_F(ResultsStoreTest, ACategoryNamedLikeTheActivityFileKeepsItsFolder) {
  store_.writeVideoActivity("Chan", "42", kActivity);
  // This category needs a folder where the activity file already stands, so the file has to give
  // way.
  store_.writeCategoryResults("Chan", "42", "activity.json", {{at(1), at(2)}}, at(0), 100);
  velorin::testing::ConsoleCapture printed;
  // Now the folder holds the name. The write must neither throw nor remove it, so the ranges
  // survive and no activity can be read.
  store_.writeVideoActivity("Chan", "42", kActivity);
  // The console says why; its words are the program's own.
  EXPECT_NE(printed.text().find("activity.json"), std::string::npos);
  EXPECT_EQ(rangesOf(resultsOf("42", {"activity.json"})),
            (std::vector<StoredRange>{{"0h0m1s", "0h0m2s"}}));
  EXPECT_EQ(store_.getVideoActivity("Chan", "42"), std::nullopt);
}

TEST_F(ResultsStoreTest, WritingRefusesNamesThatAreNotPlainComponents) {
  // Writers throw invalid_argument for a bad name, unlike the reading calls.
  EXPECT_THROW(store_.writeCategoryResults("..", "42", "laugh", {}, at(0), 1),
               std::invalid_argument);
  EXPECT_THROW(store_.writeVideoActivity("Chan", "../42", kActivity), std::invalid_argument);
  EXPECT_THROW(store_.createChannelFolder("a/b"), std::invalid_argument);
  // The name is refused before anything is created, even its first part.
  EXPECT_FALSE(fs::exists(dir_.path() / "a"));
}

}  // namespace
}  // namespace velorin::results
