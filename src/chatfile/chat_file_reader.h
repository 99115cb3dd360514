#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "chatfile/chat_file_error.h"
#include "chatfile/chat_file_facts.h"
#include "chatfile/chat_page.h"
#include "chatfile/file_input.h"
#include "chatfile/form_reader.h"
#include "chatfile/json_scanner.h"
#include "chatfile/known_video.h"

namespace velorin::chatfile {

// Reads the comment records of a chat file in one pass, in file order, a bounded page of
// them at a time: plain or gzip, of any form that AnyFormReader tells (TwitchDownloader's
// JSON, an object with a "comments" array and "video" and "streamer" objects or an array of
// comments, and the forms that its readers turn into such comments). Each comment is read
// from a page of comments by the same value reader as the online chat replay's pages, and
// checked as they are, so a comment reads the same from either; only the fields that the
// analysis reads are kept (ChatComment). Every fault is thrown as ChatFileError, which names
// the file (by `name`) and the position.
//
// The file's text is read, told apart and gathered into pages on a thread of its own, and the
// pages are parsed on kParsingThreads threads, ahead of the reader's thread, which builds
// the records of each page in turn: reading, parsing and whatever the caller does with the
// records run side by side.
class ChatFileReader {
 public:
  using Record = std::shared_ptr<const ChatComment>;

  // Comments are parsed in pages of about this many bytes of text, small enough that the
  // page's padded memory comes from the blocks shared by all texts (see PaddedText).
  static constexpr std::size_t kPageBytes = 128 * 1024;
  // Pages whose comments are still held anywhere (by the reader, or queued for whoever
  // analyses them): once they are all in use, the reading waits for a few to be let go
  // before it gathers another, so a reader faster than the analysis never piles a whole file
  // up in memory.
  static constexpr std::ptrdiff_t kPagesInUse = 16;
  static constexpr std::size_t kParsingThreads = 2;

  // `video` is what the caller knows of the file's video (see KnownVideo).
  ChatFileReader(const std::filesystem::path& path, std::string name, KnownVideo video = {});
  ~ChatFileReader();

  // The next comment, or null once the file has ended. Also throws ChatFileError for a
  // comment without a content_offset_seconds number.
  Record next();

  const ChatFileFacts& facts() const { return _facts; }
  const std::string& name() const { return _name; }
  std::uint64_t commentsRead() const { return _commentsRead; }
  // The pages of comments parsed so far, the last comment's among them, and how many comments
  // that page holds: a reader's comments can be handed on a page at a time.
  std::uint64_t pagesRead() const { return _pagesRead; }
  std::size_t pageComments() const { return _records.size(); }
  // How far through the file the reader is, in bytes of the file itself.
  std::uint64_t bytesRead() const { return _input->bytesRead(); }
  std::uint64_t size() const { return _input->size(); }

 private:
  struct Page;
  class Pages;
  class Pipeline;
  struct PageInUse;
  struct Parsed;

  [[noreturn]] void rethrow(const TextError& error) const;
  void gather();
  void parseGathered();
  Parsed parse(Page page);
  static TextError pageFault(const Page& page);
  void buildRecords(const Parsed& parsed);
  void noteFacts(const ChatComment& comment, TextPosition at, std::uint64_t number);
  void noteMember(std::string_view key, const std::string& text, TextPosition at);

  std::string _name;
  std::unique_ptr<FileInput> _input;
  // From the gathering thread through the parsing threads to `next`; shared with every
  // parsed page, which gives its place back when its last record goes.
  std::shared_ptr<Pipeline> _pipeline;
  // The gathering thread's own: the reader's thread never touches them once it has started.
  std::unique_ptr<Pages> _pages;
  AnyFormReader _form;
  bool _ended = false;
  std::exception_ptr _failure;   // why the gathering failed, thrown again at every `next`
  std::vector<Record> _records;  // built from the current page, handed out in order
  std::size_t _nextRecord = 0;
  std::uint64_t _commentsRead = 0;
  std::uint64_t _pagesRead = 0;
  ChatFileFacts _facts;
  // Declared last: started once everything else is in place.
  std::thread _gathering;
  std::array<std::thread, kParsingThreads> _parsing;
};

}  // namespace velorin::chatfile
