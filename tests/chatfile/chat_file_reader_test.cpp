/*
 * Checks what a chat file reader gives for small files written into a temporary folder: the time
 * and text of each comment, the facts gathered on the way, and the error text for bad input. Most
 * tests write bytes through the fixture and pass the path to a helper that takes comments until
 * none is left and only then asks for the facts. Input that cannot be read is expected to surface
 * as a ChatFileError, whether from opening the file or from a later comment.
 */
#include "chatfile/chat_file_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "analysis/chat_message.h"
#include "support/chat_files.h"
#include "support/temp_dir.h"

namespace velorin::chatfile {
namespace {

using testing::commentText;
using ::testing::HasSubstr;

struct Read {
  std::vector<std::string> comments;  // time and text of each
  ChatFileFacts facts;
};

Read readAll(const std::filesystem::path& path) {
  // The file's own name is the label, and error texts are expected to start with it.
  ChatFileReader reader(path, path.filename().string());
  Read read;
  while (const auto comment = reader.next()) {
    read.comments.push_back(std::string(analysis::textOf(comment->created_at)) + " " +
                            std::string(analysis::textOf(comment->message.body)));
  }
  // Taken after the last comment because facts may still change until then: the video object can
  // follow the comments, and a later comment can raise the largest offset.
  read.facts = reader.facts();
  return read;
}

class ChatFileReaderTest : public ::testing::Test {
 protected:
  std::filesystem::path write(const std::string& name, std::string_view content) {
    const auto path = _folder.path() / name;
    testing::writeBytes(path, content);
    return path;
  }

  // GoogleTest builds a new fixture for each test, so file names may repeat between tests without
  // clashing.
  testing::TempDir _folder;
};

TEST_F(ChatFileReaderTest, ReadsTheSameCommentsFromEveryFormOfFile) {
  const std::string comments = commentText("LUL", "2020-05-04T12:00:05.5Z", 5.5) + ",\n" +
                               commentText("KEKW", "2020-05-04T12:00:09Z", 9, "Nightbot");
  // The streamer stands before the comments and the video after them, so facts from both sides of
  // the array are covered.
  const std::string object = R"({"streamer": {"name": "SomeOne", "id": "1001"}, "comments": [)" +
                             comments + R"(], "video": {"id": 555, "title": "Finals",)" +
                             R"( "created_at": "2020-05-04T12:00:00Z", "length": 3600.2}})";
  const Read fromObject = readAll(write("object.json", object));
  const Read fromArray = readAll(write("array.json", "[" + comments + "]"));
  // The name has no .gz ending, so gzip has to be recognised from the content.
  const Read fromGzip = readAll(write("compressed", testing::gzipped(object)));

  const std::vector<std::string> expected = {"2020-05-04T12:00:05.5Z LUL",
                                             "2020-05-04T12:00:09Z KEKW"};
  EXPECT_EQ(fromObject.comments, expected);
  EXPECT_EQ(fromArray.comments, expected);
  EXPECT_EQ(fromGzip.comments, expected);

  const ChatFileFacts& facts = fromGzip.facts;
  EXPECT_EQ(facts.videoId, "555");
  EXPECT_EQ(facts.title, "Finals");
  EXPECT_EQ(facts.createdAt, "2020-05-04T12:00:00Z");
  EXPECT_EQ(facts.length, 3601) << "a part of a second counts as a whole one";
  EXPECT_EQ(facts.streamerName, "SomeOne");
  EXPECT_EQ(facts.streamerId, 1001);
  EXPECT_EQ(facts.contentId, "555");
  EXPECT_EQ(facts.channelId, 1001);
  EXPECT_EQ(facts.firstCreatedAt, "2020-05-04T12:00:05.5Z");
  EXPECT_EQ(facts.firstOffset, 5.5);
  EXPECT_EQ(facts.largestOffset, 9);

  EXPECT_FALSE(fromArray.facts.videoId);
  EXPECT_FALSE(fromArray.facts.streamerId);
  // The bare array has no video object, so this id can only come from the comments themselves.
  EXPECT_EQ(fromArray.facts.contentId, "555");
}

// Many pages of comments, compressed in several gzip members one after the other: every
// comment comes out once, in file order.
TEST_F(ChatFileReaderTest, ReadsALongFileInOrderAcrossPagesAndGzipMembers) {
  constexpr int kComments = 3000;  // several pages of comments
  std::string first = "[";
  std::string second;
  for (int i = 0; i < kComments; ++i) {
    // Comments 0 to 1499 go into the first gzip member and the rest into the second, which
    // therefore begins with the comma before comment 1500.
    std::string& text = i < kComments / 2 ? first : second;
    if (i > 0) text += ",";
    text += commentText(std::to_string(i), "2020-05-04T12:00:05Z", i);
  }
  second += "]";
  // Guards the test itself: with less text, reading would not have to cross page boundaries.
  ASSERT_GT(first.size() + second.size(), 2 * ChatFileReader::kPageBytes);

  const Read read = readAll(write("long.gz", testing::gzipped(first) + testing::gzipped(second)));
  // Must stop the test on a mismatch, since the loop below indexes up to the expected count.
  ASSERT_EQ(read.comments.size(), static_cast<std::size_t>(kComments));
  for (int i = 0; i < kComments; ++i)
    EXPECT_EQ(read.comments[i], "2020-05-04T12:00:05Z " + std::to_string(i));
  EXPECT_EQ(read.facts.largestOffset, kComments - 1);
}

TEST_F(ChatFileReaderTest, NamesTheFileAndThePositionOfEachBadInput) {
  for (const auto& bad : testing::badChatFiles()) {
    const auto path = bad.make(_folder.path());
    try {
      readAll(path);
      // Records the failure without leaving the test, so the remaining bad files are still tried.
      ADD_FAILURE() << bad.name << " was read";
    } catch (const ChatFileError& error) {
      EXPECT_THAT(error.what(), ::testing::StartsWith(bad.name + ": ")) << bad.name;
      EXPECT_THAT(error.what(), HasSubstr(bad.expected)) << bad.name;
    }
  }
}

TEST_F(ChatFileReaderTest, RefusesACommentThatCannotBeARecord) {
  const auto path = write("no-message.json", "[" + commentText("a", "x", 1) +
                                                 ",\n  {\"content_offset_seconds\": 2, "
                                                 "\"commenter\": {}}]");
  try {
    readAll(path);
    FAIL() << "read";
  } catch (const ChatFileError& error) {
    EXPECT_THAT(error.what(), HasSubstr("no-message.json: line 2, column 3: comment 2: "));
    EXPECT_THAT(error.what(), HasSubstr("message"));
  }
}

// A file that cannot be read leaves none of the process's files open.
TEST_F(ChatFileReaderTest, AFolderGivenAsTheFileLeavesNoFileOpen) {
  // Listing the folder opens a descriptor of its own, which is counted both before and after and
  // so cancels out. This relies on Linux's /proc.
  const auto openFiles = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                         std::filesystem::directory_iterator());
  };
  const auto before = openFiles();
  // The constructor itself has to throw, and then its destructor does not run: whatever was opened
  // must be released by members already built.
  for (int i = 0; i < 20; ++i)
    EXPECT_THROW(ChatFileReader(_folder.path(), "folder"), ChatFileError);
  EXPECT_EQ(openFiles(), before);
}

}  // namespace
}  // namespace velorin::chatfile
