#include "chatfile/chat_file_reader.h"

#include <fmt/format.h>
#include <boost/json/stream_parser.hpp>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <variant>

#include "chatfile/video_facts.h"
#include "common/padded_text.h"

namespace velorin::chatfile {

// A page of comments in the shape of an online chat replay page, {"comments":[...]}, with
// where each of its comments stands in the file.
struct ChatFileReader::Page {
  struct Spot {
    TextPosition at;           // of the comment's "{" in the file
    std::size_t offset = 0;    // of the comment's "{" in `text`
    std::uint64_t number = 0;  // of the comment in the file, from 1
  };

  std::shared_ptr<const common::PaddedText> text;
  std::vector<Spot> spots;
};

// A parsed page that gives its place among the pages in use back when it goes.
struct ChatFileReader::PageInUse {
  PageInUse(std::shared_ptr<const ChatPage> parsed, std::shared_ptr<Pipeline> pipeline)
      : parsed(std::move(parsed)), pipeline(std::move(pipeline)) {}
  ~PageInUse();
  PageInUse(const PageInUse&) = delete;
  PageInUse& operator=(const PageInUse&) = delete;

  std::shared_ptr<const ChatPage> parsed;
  std::shared_ptr<Pipeline> pipeline;
};

// A gathered page, parsed.
struct ChatFileReader::Parsed {
  Page page;
  std::shared_ptr<const PageInUse> inUse;  // null when the page is not JSON
  std::exception_ptr fault;                // then the TextError that says where
};

// What goes from the gathering thread through the parsing threads to the reader's, each
// thing numbered in file order: a page of comments (parsed on the way), a "video" or
// "streamer" object, the end of the text, or why the gathering failed. The parsing threads
// take pages in turn and may finish them out of order; the reader takes everything in order.
// A page holds one of kPagesInUse places from its gathering until its last record goes.
// Once the reader has gone, every thread stops at its next look and whatever is handed over
// is dropped.
//
// Each side waits on a condition of its own and is woken only when what it waits for may
// have come: a wake costs a switch of threads, which is not cheap beside a page's work. A
// gathering thread that found no free place waits for kPlacesAtOnce of them, so that it
// gathers a few pages for each wake rather than one.
class ChatFileReader::Pipeline {
 public:
  struct Member {
    std::string key;
    std::string text;
    TextPosition at;
  };
  struct TextEnded {};
  using Item = std::variant<Page, Parsed, Member, TextEnded, std::exception_ptr>;

  static constexpr std::ptrdiff_t kPlacesAtOnce = kPagesInUse / 4;

  // The gathering thread's side: waits for a free place for a page; false once stopping.
  bool takePlace() {
    std::unique_lock lock(_mutex);
    if (_freePlaces == 0) {
      _gathererWaits = true;
      _placesFreed.wait(lock, [this] { return _stopping || _freePlaces >= kPlacesAtOnce; });
      _gathererWaits = false;
    }
    if (_stopping) return false;
    --_freePlaces;
    return true;
  }
  void releasePlace() {
    bool wake = false;
    {
      const std::lock_guard lock(_mutex);
      wake = ++_freePlaces == kPlacesAtOnce && _gathererWaits;
    }
    if (wake) _placesFreed.notify_one();
  }
  void push(Item item) {
    {
      const std::lock_guard lock(_mutex);
      if (_stopping) return;
      _gathered.emplace_back(_numbered++, std::move(item));
    }
    _gatheredReady.notify_one();
  }

  // The parsing threads' side: the next thing gathered, waiting for it; none once stopping.
  std::optional<std::pair<std::uint64_t, Item>> takeGathered() {
    std::unique_lock lock(_mutex);
    _gatheredReady.wait(lock, [this] { return _stopping || !_gathered.empty(); });
    if (_stopping) return std::nullopt;
    auto taken = std::move(_gathered.front());
    _gathered.pop_front();
    return taken;
  }
  void putParsed(std::uint64_t number, Item item) {
    bool wake = false;
    {
      const std::lock_guard lock(_mutex);
      if (_stopping) return;
      _parsed.emplace(number, std::move(item));
      // Only the next thing in order lets the reader go on.
      wake = number == _delivered;
    }
    if (wake) _parsedReady.notify_one();
  }

  // The reader's side: the next thing in file order, waiting for it.
  Item takeNext() {
    std::unique_lock lock(_mutex);
    _parsedReady.wait(lock, [this] { return _parsed.contains(_delivered); });
    auto found = _parsed.find(_delivered++);
    Item item = std::move(found->second);
    _parsed.erase(found);
    return item;
  }

  // The reader goes.
  void stop() {
    {
      const std::lock_guard lock(_mutex);
      _stopping = true;
    }
    _placesFreed.notify_all();
    _gatheredReady.notify_all();
  }
  bool stopping() {
    const std::lock_guard lock(_mutex);
    return _stopping;
  }

 private:
  std::mutex _mutex;
  std::condition_variable _placesFreed;    // the gathering thread waits on it
  std::condition_variable _gatheredReady;  // the parsing threads wait on it
  std::condition_variable _parsedReady;    // the reader waits on it
  std::ptrdiff_t _freePlaces = kPagesInUse;
  bool _gathererWaits = false;
  std::deque<std::pair<std::uint64_t, Item>> _gathered;
  std::uint64_t _numbered = 0;
  std::map<std::uint64_t, Item> _parsed;
  std::uint64_t _delivered = 0;
  bool _stopping = false;
};

ChatFileReader::PageInUse::~PageInUse() {
  pipeline->releasePlace();
}

// Gathers the comments that the scanner finds into pages, and hands them and the file's
// "video" and "streamer" objects on.
class ChatFileReader::Pages final : public ScanSink {
 public:
  explicit Pages(Pipeline& pipeline) : _pipeline(pipeline) {}

  // The page's text is gathered where the parser reads it, padded memory of its own.
  void beginComment(TextPosition at) override {
    if (_spots.empty()) {
      _text.reserve(kPageBytes + kPageBytes / 4);
      _text.append(kPageHead);
    } else {
      _text.append(",");
    }
    _spots.push_back({at, _text.size(), ++_comments});
  }
  void commentText(std::string_view piece) override { _text.append(piece); }
  void endComment() override {
    if (_text.size() >= kPageBytes) close();
  }
  void member(std::string_view key, std::string&& text, TextPosition at) override {
    _pipeline.push(Pipeline::Member{std::string(key), std::move(text), at});
  }

  // Ends the page being gathered, if it holds any comment, once a place is free for it.
  void close() {
    if (_spots.empty()) return;
    _text.append("]}");
    Page page{_text.finish(), std::move(_spots)};
    _spots = {};
    if (_pipeline.takePlace()) _pipeline.push(std::move(page));
  }

 private:
  static constexpr std::string_view kPageHead = "{\"comments\":[";

  Pipeline& _pipeline;
  common::PaddedTextBuilder _text;  // of the page being gathered
  std::vector<Page::Spot> _spots;
  std::uint64_t _comments = 0;
};

ChatFileReader::ChatFileReader(const std::filesystem::path& path, std::string name,
                               KnownVideo video)
    : _name(std::move(name)),
      _pipeline(std::make_shared<Pipeline>()),
      _pages(std::make_unique<Pages>(*_pipeline)),
      _form(*_pages, _name, std::move(video)) {
  try {
    _input = std::make_unique<FileInput>(path);
  } catch (const TextError& error) {
    rethrow(error);
  }
  _gathering = std::thread([this] { gather(); });
  for (auto& thread : _parsing)
    thread = std::thread([this] { parseGathered(); });
}

ChatFileReader::~ChatFileReader() {
  _pipeline->stop();
  _gathering.join();
  for (auto& thread : _parsing)
    thread.join();
}

void ChatFileReader::rethrow(const TextError& error) const {
  throw ChatFileError(_name, error.position(), error.what());
}

ChatFileReader::Record ChatFileReader::next() {
  try {
    while (_nextRecord == _records.size()) {
      if (_failure) std::rethrow_exception(_failure);
      if (_ended) return nullptr;
      auto item = _pipeline->takeNext();
      if (auto* parsed = std::get_if<Parsed>(&item)) {
        buildRecords(*parsed);
      } else if (auto* member = std::get_if<Pipeline::Member>(&item)) {
        noteMember(member->key, member->text, member->at);
      } else if (std::holds_alternative<Pipeline::TextEnded>(item)) {
        _ended = true;
      } else {
        _failure = std::get<std::exception_ptr>(item);
      }
    }
  } catch (const TextError& error) {
    rethrow(error);
  }
  ++_commentsRead;
  return std::move(_records[_nextRecord++]);
}

// The gathering thread: reads the text and gathers its comments into pages until the text
// ends, a fault is found or the reader goes.
void ChatFileReader::gather() {
  try {
    for (;;) {
      if (_pipeline->stopping()) return;
      const std::string_view piece = _input->read();
      if (piece.empty()) break;
      _form.feed(piece);
    }
    _form.finish();
    _pages->close();
    _pipeline->push(Pipeline::TextEnded{});
  } catch (...) {
    _pipeline->push(std::current_exception());
  }
}

// A parsing thread: parses the gathered pages it takes, until the reader goes.
void ChatFileReader::parseGathered() {
  while (auto taken = _pipeline->takeGathered()) {
    auto& [number, item] = *taken;
    if (auto* page = std::get_if<Page>(&item)) {
      try {
        item = parse(std::move(*page));
      } catch (...) {
        item = std::current_exception();
      }
    }
    _pipeline->putParsed(number, std::move(item));
  }
}

ChatFileReader::Parsed ChatFileReader::parse(Page page) {
  Parsed parsed;
  try {
    parsed.inUse = std::make_shared<const PageInUse>(ChatPage::parse(page.text), _pipeline);
  } catch (const std::runtime_error&) {
    _pipeline->releasePlace();
    parsed.fault = std::make_exception_ptr(pageFault(page));
  }
  parsed.page = std::move(page);
  return parsed;
}

// The text of every page is checked by the scanner only around its comments; a comment that
// is not JSON inside fails the page's parse. A parse that stops where it fails tells where.
TextError ChatFileReader::pageFault(const Page& page) {
  boost::json::stream_parser parser;
  boost::system::error_code error;
  const std::string_view text = page.text->view();
  const std::size_t parsed = parser.write_some(text.data(), text.size(), error);
  if (!error) parser.finish(error);
  const std::size_t at = std::min(parsed, text.size());
  auto spot = std::upper_bound(
      page.spots.begin(), page.spots.end(), at,
      [](std::size_t offset, const Page::Spot& candidate) { return offset < candidate.offset; });
  if (spot != page.spots.begin()) --spot;
  // Line breaks inside the comment's text move the fault's line on from the comment's.
  TextPosition position = spot->at;
  const std::string_view before(text.data() + spot->offset, at - spot->offset);
  const auto lineBreak = before.rfind('\n');
  if (lineBreak == std::string_view::npos) {
    position.column += before.size();
  } else {
    position.line += static_cast<std::uint64_t>(std::count(before.begin(), before.end(), '\n'));
    position.column = before.size() - lineBreak;
  }
  return TextError(position,
                   fmt::format("not JSON: {} in comment {}", error.message(), spot->number));
}

void ChatFileReader::buildRecords(const Parsed& parsed) {
  if (parsed.fault) std::rethrow_exception(parsed.fault);
  // The records of the page before are all handed out; their page counts as in use until
  // every one of them is let go.
  _records.clear();
  const auto& page = parsed.page;
  const auto& inUse = parsed.inUse;
  const auto comments = inUse->parsed->comments();
  ++_pagesRead;
  _records.reserve(comments.size());
  _nextRecord = 0;
  for (std::size_t i = 0; i < comments.size(); ++i) {
    Record record(inUse, &comments[i]);
    noteFacts(*record, page.spots[i].at, page.spots[i].number);
    _records.push_back(std::move(record));
  }
  // A comment that cannot be a record ends its page there.
  if (const auto& failure = inUse->parsed->failure()) {
    const auto& spot = page.spots[comments.size()];
    try {
      std::rethrow_exception(failure);
    } catch (const std::runtime_error& error) {
      throw TextError(spot.at, fmt::format("comment {}: {}", spot.number, error.what()));
    }
  }
}

void ChatFileReader::noteFacts(const ChatComment& comment, TextPosition at, std::uint64_t number) {
  const auto& offsetValue = comment.content_offset_seconds;
  if (offsetValue.is_null())
    throw TextError(at, fmt::format("comment {} has no content_offset_seconds", number));
  if (!offsetValue.is_number())
    throw TextError(at, fmt::format("comment {}: content_offset_seconds is not a number", number));
  const double offset = offsetValue.to_number<double>();
  if (number == 1) {
    if (const auto* createdAt = comment.created_at.if_string())
      _facts.firstCreatedAt = std::string(*createdAt);
    _facts.firstOffset = offset;
    const auto channelId = comment.channel_id.value();
    _facts.channelId = channelIdOf(&channelId);
  }
  if (!_facts.contentId) {
    const auto contentId = comment.content_id.value();
    _facts.contentId = idText(&contentId);
  }
  _facts.lastOffset = offset;
  _facts.largestOffset = std::max(_facts.largestOffset, offset);
}

void ChatFileReader::noteMember(std::string_view key, const std::string& text, TextPosition at) {
  noteFileMember(key, text, at, _facts);
}

}  // namespace velorin::chatfile
