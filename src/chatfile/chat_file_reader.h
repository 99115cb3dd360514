#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <semaphore>
#include <string>
#include <vector>

#include "apiclient/v5/models/comment.h"
#include "chatfile/chat_file_error.h"
#include "chatfile/file_input.h"
#include "chatfile/json_scanner.h"

namespace velorin::chatfile {

// What a chat file says about its video and its channel; each item is absent when the file
// does not say it. Complete once the reader has reached the end of the file.
struct ChatFileFacts {
  // From the "video" object.
  std::optional<std::string> videoId;
  std::optional<std::string> title;
  std::optional<std::string> createdAt;
  std::optional<std::int64_t> length;   // seconds
  std::optional<TextPosition> videoAt;  // where the "video" object begins
  // From the "streamer" object.
  std::optional<std::string> streamerName;
  std::optional<std::int64_t> streamerId;
  // From the comments: the first one's content_id and channel_id, and the time and offset
  // of the first comment, which place the video's start when the file does not give it.
  std::optional<std::string> contentId;
  std::optional<std::int64_t> channelId;
  std::optional<std::string> firstCreatedAt;
  double firstOffset = 0;
  double lastOffset = 0;     // of the latest comment read
  double largestOffset = 0;  // of all comments read
};

// Reads the comment records of a chat file in one pass, in file order, a bounded page of
// them at a time: plain JSON or gzip, a top-level object with a "comments" array (and
// "video" and "streamer" objects) or a top-level array of comments. Each comment is built
// from a page of comments by the same record code as the online chat replay's pages, so a
// comment reads the same from either. Every fault is thrown as ChatFileError, which names
// the file (by `name`) and the position.
class ChatFileReader {
 public:
  using Record = std::shared_ptr<const apiclient::v5::Comment>;

  // Comments are parsed in pages of about this many bytes of text.
  static constexpr std::size_t kPageBytes = 256 * 1024;
  // Pages whose comments are still held anywhere (by the reader, or queued for whoever
  // analyses them): `next` waits for one to be let go before it parses another, so a
  // reader faster than the analysis never piles a whole file up in memory.
  static constexpr std::ptrdiff_t kPagesInUse = 16;

  ChatFileReader(const std::filesystem::path& path, std::string name);
  ~ChatFileReader();

  // The next comment, or null once the file has ended. Also throws ChatFileError for a
  // comment without a content_offset_seconds number.
  Record next();

  const ChatFileFacts& facts() const { return _facts; }
  const std::string& name() const { return _name; }
  std::uint64_t commentsRead() const { return _commentsRead; }
  // How far through the file the reader is, in bytes of the file itself.
  std::uint64_t bytesRead() const { return _input->bytesRead(); }
  std::uint64_t size() const { return _input->size(); }

 private:
  struct Page;
  class Pages;

  [[noreturn]] void rethrow(const TextError& error) const;
  void readMore();
  static TextError pageFault(const Page& page);
  void buildRecords(const Page& page);
  void noteFacts(const apiclient::v5::Comment& comment, TextPosition at, std::uint64_t number);
  void noteMember(std::string_view key, const std::string& text, TextPosition at);

  std::string _name;
  std::unique_ptr<FileInput> _input;
  std::unique_ptr<Pages> _pages;
  JsonScanner _scanner;
  // Shared with every parsed page, which gives its place back when its last comment goes.
  std::shared_ptr<std::counting_semaphore<kPagesInUse>> _pagesInUse =
      std::make_shared<std::counting_semaphore<kPagesInUse>>(kPagesInUse);
  bool _ended = false;
  std::vector<Record> _records;  // built from the current page, handed out in order
  std::size_t _nextRecord = 0;
  std::uint64_t _commentsRead = 0;
  ChatFileFacts _facts;
};

}  // namespace velorin::chatfile
