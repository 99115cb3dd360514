#include "chatfile/chat_page.h"

#include <fmt/format.h>
#include <simdjson.h>

#include <stdexcept>
#include <string_view>
#include <utility>

#include "apiclient/v5/models/json_checks.h"
#include "apiclient/v5/models/key_order.h"
#include "apiclient/v5/models/value_reader.h"

namespace velorin::chatfile {

namespace od = simdjson::ondemand;
using apiclient::v5::detail::KeyOrder;
using apiclient::v5::detail::take;
using apiclient::v5::detail::taken;

static_assert(common::PaddedText::PADDING >= simdjson::SIMDJSON_PADDING);

namespace {

// The keys of each object, in the order Twitch sends them: each key costs one comparison
// when a comment has them in that order.
constexpr KeyOrder<12> kPageCommentKeys({"_id", "created_at", "updated_at", "channel_id",
                                         "content_type", "content_id", "content_offset_seconds",
                                         "commenter", "source", "state", "message",
                                         "more_replies"});
enum CommentKey : std::size_t {
  kCreatedAt = 1,
  kChannelId = 3,
  kContentId = 5,
  kContentOffset = 6,
  kCommenter = 7,
  kMessage = 10
};
constexpr KeyOrder<8> kPageCommenterKeys({"display_name", "_id", "name", "type", "bio",
                                          "created_at", "updated_at", "logo"});
constexpr std::size_t kDisplayName = 0;
constexpr KeyOrder<6> kPageMessageKeys({"body", "emoticons", "fragments", "is_action",
                                        "user_badges", "user_color"});
enum MessageKey : std::size_t { kBody = 0, kEmoticons = 1, kFragments = 2, kUserBadges = 4 };

// One parser per thread: it keeps its buffers from page to page. Beside it, the number of
// comments of the last page that the thread read, which the next page is sized for.
struct ThreadParser {
  od::parser parser;
  std::size_t lastComments = 0;
};

ThreadParser& threadParser() {
  thread_local ThreadParser parser;
  return parser;
}

}  // namespace

// Reads a page's comments as the chat replay's record reader reads a replay page: the same
// checks of every value, and the same faults for a comment that cannot be a record, ranked
// as that reader ranks them.
class ChatPageReader : private apiclient::v5::detail::ValueReader {
 public:
  ChatPageReader(ChatPage& page, od::document& document)
      : ValueReader(document, *page._text, page._unescaped), _page(page) {}

  void readPage(std::size_t& likelyComments) {
    bool hasComments = false;
    od::value root = take(_document.get_value());
    for (auto element : take(root.get_object())) {
      od::field& field = taken(element);
      const std::string_view key = apiclient::v5::detail::keyOf(field);
      od::value value = std::move(field).value();
      if (key == "comments" && type(value) == od::json_type::array) {
        _page._comments.reserve(likelyComments);
        readComments(value);
        hasComments = true;
      } else {
        skip(value);
        if (key == "comments") hasComments = false;
      }
    }
    expectEnd();
    if (!hasComments) throw std::runtime_error("chat file page without a comments array");
    likelyComments = _page._comments.size();
  }

 private:
  // Why a comment cannot be a record, ranked like the fields that tell it, so that a comment
  // with several faults reports the one its first faulty field gives.
  enum class Fault { none, commenter, message, emoticons, fragments, user_badges, not_object };

  void fail(Fault fault, std::string message) {
    if (_fault != Fault::none && _fault <= fault) return;
    _fault = fault;
    _faultMessage = std::move(message);
  }

  void readComments(od::value& array) {
    for (auto element : take(array.get_array())) {
      od::value& item = taken(element);
      if (_page._failure) {
        skip(item);
      } else {
        readComment(item);
      }
    }
  }

  void readComment(od::value& value) {
    _fault = Fault::none;
    if (type(value) != od::json_type::object) {
      skip(value);
      fail(Fault::not_object, "chat replay comment is not an object");
      return giveUp();
    }
    ChatComment& comment = _page._comments.emplace_back();
    bool hasCommenter = false;
    bool hasMessage = false;
    members(value, kPageCommentKeys, [&](std::size_t key, od::value& member) {
      switch (key) {
        case kCreatedAt:
          comment.created_at = read(member);
          break;
        case kChannelId:
          comment.channel_id = read(member);
          break;
        case kContentId:
          comment.content_id = read(member);
          break;
        case kContentOffset:
          comment.content_offset_seconds = read(member);
          break;
        case kCommenter:
          // A repeated commenter or message replaces the one before: the last one counts.
          hasCommenter = type(member) == od::json_type::object;
          comment.commenter = {};
          if (hasCommenter) {
            readCommenter(member, comment);
          } else {
            skip(member);
          }
          break;
        case kMessage:
          hasMessage = type(member) == od::json_type::object;
          comment.message = {};
          if (hasMessage) {
            readMessage(member, comment);
          } else {
            skip(member);
          }
          break;
        default:
          skip(member);
      }
    });
    if (!hasCommenter) fail(Fault::commenter, "chat replay comment without a commenter object");
    if (!hasMessage) fail(Fault::message, "chat replay comment without a message object");
    if (_fault != Fault::none) {
      _page._comments.pop_back();
      giveUp();
    }
  }

  // The comment cannot be a record: the page ends before it.
  void giveUp() { _page._failure = std::make_exception_ptr(std::runtime_error(_faultMessage)); }

  void readCommenter(od::value& value, ChatComment& comment) {
    members(value, kPageCommenterKeys, [&](std::size_t key, od::value& member) {
      if (key == kDisplayName) {
        comment.commenter.display_name = read(member);
      } else {
        skip(member);
      }
    });
  }

  void readMessage(od::value& value, ChatComment& comment) {
    members(value, kPageMessageKeys, [&](std::size_t key, od::value& member) {
      switch (key) {
        case kBody:
          comment.message.body = read(member);
          break;
        case kEmoticons:
          checkList(member, "emoticons", Fault::emoticons);
          break;
        case kFragments:
          checkList(member, "fragments", Fault::fragments);
          break;
        case kUserBadges:
          checkList(member, "user_badges", Fault::user_badges);
          break;
        default:
          skip(member);
      }
    });
  }

  // A list of records: null, or an array of objects.
  void checkList(od::value& value, std::string_view key, Fault fault) {
    const auto kind = type(value);
    if (kind != od::json_type::array) {
      skip(value);
      if (kind != od::json_type::null)
        fail(fault, fmt::format("chat replay {} is not a list", key));
      return;
    }
    for (auto element : take(value.get_array())) {
      od::value& item = taken(element);
      if (type(item) != od::json_type::object)
        fail(fault, fmt::format("chat replay {} element is not an object", key));
      skip(item);
    }
  }

  ChatPage& _page;
  Fault _fault = Fault::none;
  std::string _faultMessage;
};

std::shared_ptr<const ChatPage> ChatPage::parse(std::shared_ptr<const common::PaddedText> text) {
  auto page = std::make_shared<ChatPage>(text);
  try {
    ThreadParser& thread = threadParser();
    od::document document = take(thread.parser.iterate(
        simdjson::padded_string_view(text->data(), text->size(), text->capacity())));
    ChatPageReader(*page, document).readPage(thread.lastComments);
  } catch (const apiclient::v5::detail::InvalidJson& error) {
    throw std::runtime_error(error.what());
  }
  return page;
}

}  // namespace velorin::chatfile
