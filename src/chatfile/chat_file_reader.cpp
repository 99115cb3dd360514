#include "chatfile/chat_file_reader.h"

#include <fmt/format.h>
#include <boost/json/stream_parser.hpp>

#include <algorithm>
#include <cstring>

#include "apiclient/v5/models/comment_page.h"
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

// Gathers the comments that the scanner finds into pages, and hands the file's "video" and
// "streamer" objects to the reader.
class ChatFileReader::Pages final : public ScanSink {
 public:
  explicit Pages(ChatFileReader& reader) : _reader(reader) {}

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
    _reader.noteMember(key, text, at);
  }

  // Ends the page being gathered, if it holds any comment.
  void close() {
    if (_spots.empty()) return;
    _text.append("]}");
    _closed.push_back({_text.finish(), std::move(_spots)});
    _spots = {};
  }

  std::optional<Page> take() {
    if (_closed.empty()) return std::nullopt;
    Page page = std::move(_closed.front());
    _closed.pop_front();
    return page;
  }

 private:
  static constexpr std::string_view kPageHead = "{\"comments\":[";

  ChatFileReader& _reader;
  common::PaddedTextBuilder _text;  // of the page being gathered
  std::vector<Page::Spot> _spots;
  std::deque<Page> _closed;
  std::uint64_t _comments = 0;
};

namespace {

// A parsed page that gives its place among the pages in use back when it goes.
struct PageInUse {
  PageInUse(std::shared_ptr<const apiclient::v5::CommentPage> parsed,
            std::shared_ptr<std::counting_semaphore<ChatFileReader::kPagesInUse>> places)
      : parsed(std::move(parsed)), places(std::move(places)) {}
  ~PageInUse() { places->release(); }
  PageInUse(const PageInUse&) = delete;
  PageInUse& operator=(const PageInUse&) = delete;

  std::shared_ptr<const apiclient::v5::CommentPage> parsed;
  std::shared_ptr<std::counting_semaphore<ChatFileReader::kPagesInUse>> places;
};

}  // namespace

ChatFileReader::ChatFileReader(const std::filesystem::path& path, std::string name,
                               KnownVideo video)
    : _name(std::move(name)),
      _pages(std::make_unique<Pages>(*this)),
      _form(*_pages, _name, std::move(video)) {
  try {
    _input = std::make_unique<FileInput>(path);
  } catch (const TextError& error) {
    rethrow(error);
  }
}

ChatFileReader::~ChatFileReader() = default;

void ChatFileReader::rethrow(const TextError& error) const {
  throw ChatFileError(_name, error.position(), error.what());
}

ChatFileReader::Record ChatFileReader::next() {
  try {
    while (_nextRecord == _records.size()) {
      if (auto page = _pages->take()) {
        buildRecords(*page);
      } else if (_ended) {
        return nullptr;
      } else {
        readMore();
      }
    }
  } catch (const TextError& error) {
    rethrow(error);
  }
  ++_commentsRead;
  return std::move(_records[_nextRecord++]);
}

void ChatFileReader::readMore() {
  const std::string_view piece = _input->read();
  if (piece.empty()) {
    _form.finish();
    _pages->close();
    _ended = true;
  } else {
    _form.feed(piece);
  }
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

void ChatFileReader::buildRecords(const Page& page) {
  // The records of the page before are all handed out; their page counts as in use until
  // every one of them is let go.
  _records.clear();
  _pagesInUse->acquire();
  std::shared_ptr<const PageInUse> inUse;
  try {
    inUse = std::make_shared<const PageInUse>(apiclient::v5::CommentPage::parse(nullptr, page.text),
                                              _pagesInUse);
  } catch (const std::runtime_error&) {
    _pagesInUse->release();
    throw pageFault(page);
  }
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

void ChatFileReader::noteFacts(const apiclient::v5::Comment& comment, TextPosition at,
                               std::uint64_t number) {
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
