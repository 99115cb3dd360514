/*
 * Runs a FileAnalysisJob over a chat file in a temporary folder and checks its result, its
 * bookkeeping and the files it leaves behind. The fixture writes the chat file and owns the store
 * and the bookkeeping it hands to the job, so a test can watch both from outside. One test looks
 * in through the callback of run and again after the end; the other cancels before run and expects
 * no result folder.
 */
#include "analysis/file_analysis_job.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "common/files.h"
#include "models/category.h"
#include "support/chat_files.h"
#include "support/temp_dir.h"

namespace velorin::analysis {
namespace {

using velorin::testing::commentText;

// The channel of the chat files' comments (1001), with one category.
class FileChannel final : public AnalysedChannel {
 public:
  FileChannel() {
    auto laugh = std::make_shared<models::Category>("laugh", 1001);
    laugh->addEmote("LUL");
    _categories.push_back(std::move(laugh));
  }
  common::ChannelId getId() const override { return 1001; }
  const std::string& getName() const override { return _name; }
  const std::string& getLogin() const override { return _login; }
  std::vector<std::shared_ptr<const EmoteCategory>> getEmoteCategories() const override {
    return _categories;
  }

 private:
  std::string _name = "Viewer";
  std::string _login = "viewer";
  std::vector<std::shared_ptr<const EmoteCategory>> _categories;
};

class FileAnalysisJobTest : public ::testing::Test {
 protected:
  FileAnalysisJobTest() {
    std::string comments;
    // The comma goes before every comment but the first, which keeps the joined text a valid JSON
    // array. The 30 comments fall on seconds 0 to 29, inside the video's length of 60.
    for (int second = 0; second < 30; ++second)
      comments += (second ? "," : "") + commentText("LUL", "2020-05-04T12:00:00Z", second);
    velorin::testing::writeBytes(
        file, R"({"video":{"title":"Saved","created_at":"2020-05-04T12:00:00Z","length":60},)"
              R"("comments":[)" +
                  comments + "]}");
  }

  std::shared_ptr<FileAnalysisJob> job() {
    return std::make_shared<FileAnalysisJob>(std::make_shared<FileChannel>(), store, jobs, file,
                                             "555.json");
  }

  // The order of these members matters: file and store are built from the folder's path, so folder
  // must come first, and it is then also destroyed last.
  velorin::testing::TempDir folder;
  std::filesystem::path file = folder.path() / "upload-1";
  results::ResultsStore store{folder.path() / "channels"};
  JobBookkeeping jobs;
};

TEST_F(FileAnalysisJobTest, RunsAsARegisteredJobWithProgressAndWhatItKnowsOfTheVideo) {
  std::optional<JobProgress> progressWhileRunning;
  std::optional<results::VideoInfo> infoWhileRunning;
  bool processing = false;
  // The job leaves the bookkeeping before run returns, so its running state is copied out here and
  // checked afterwards.
  const auto result = job()->run([&](const std::string& id) {
    processing = jobs.isProcessing(1001, id);
    progressWhileRunning = jobs.getVideoProgress(1001, id);
    infoWhileRunning = jobs.videoInfo(1001, id);
  });
  // The id 555 comes from the name "555.json" given to the job, not from the path on disk, which
  // ends in upload-1.
  EXPECT_EQ(result, (JobResult{200, "Successfully clipped the video: Saved recorded on 2020-05-04",
                               "555", 1001, std::nullopt}));
  EXPECT_TRUE(processing);
  ASSERT_TRUE(progressWhileRunning);
  EXPECT_EQ(progressWhileRunning->id, "555");
  EXPECT_EQ(progressWhileRunning->duration, 60);
  EXPECT_EQ(progressWhileRunning->size, std::filesystem::file_size(file));
  EXPECT_EQ(infoWhileRunning,
            (results::VideoInfo{"Saved", "2020-05-04T12:00:00Z", 60, "555.json"}));

  EXPECT_FALSE(jobs.isProcessing(1001, "555"));
  EXPECT_EQ(jobs.getVideoProgress(1001, "555"), std::nullopt);
  EXPECT_EQ(store.getVideoInfo("Viewer", "555"), infoWhileRunning);
  EXPECT_TRUE(store.getVideoActivity("Viewer", "555"));
  EXPECT_TRUE(common::readWholeFile(folder.path() / "channels/Viewer/555/laugh/timestamps.txt"));
  // Found for a cancel, as an ended job of a VOD is.
  EXPECT_NO_THROW(jobs.cancelVideo(1001, "555"));
}

TEST_F(FileAnalysisJobTest, ACancelStopsItBeforeTheNextCommentAndWritesNothing) {
  const auto running = job();
  // The cancel comes before run, so it has to be remembered until the job reaches its first
  // comment.
  running->stopProcessingVideo("555");
  const auto result = running->run();
  EXPECT_EQ(result, (JobResult{201, "Cancelled video processing for: 555.json", "555", 1001,
                               std::nullopt}));
  EXPECT_FALSE(jobs.isProcessing(1001, "555"));
  // Unlike a finished job, a cancelled one is no longer found for a cancel.
  EXPECT_THROW(jobs.cancelVideo(1001, "555"), std::out_of_range);
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "channels" / "Viewer" / "555"));
}

}  // namespace
}  // namespace velorin::analysis
