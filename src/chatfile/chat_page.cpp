#include "chatfile/chat_page.h"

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
// checks of every value, and the same faults for a comment that cannot be a record, which
// their common base tells.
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
        readComments(value, _page._failure, [this](od::value& item) { readComment(item); });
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
  void readComment(od::value& value) {
    // Built in place; taken out again when the comment cannot be a record.
    ChatComment& comment = _page._comments.emplace_back();
    const bool built = readCommentFields(
        value, _page._failure, [&](od::value& object) { return readFields(object, comment); });
    if (!built) _page._comments.pop_back();
  }

  CommentParts readFields(od::value& value, ChatComment& comment) {
    CommentParts parts;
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
          parts.commenter = readPart(member, comment.commenter,
                                     [&](od::value& object) { readCommenter(object, comment); });
          break;
        case kMessage:
          parts.message = readPart(member, comment.message,
                                   [&](od::value& object) { readMessage(object, comment); });
          break;
        default:
          skip(member);
      }
    });
    return parts;
  }

  // Reads a commenter or message object with `readObject` into `part`, which a repeated key
  // replaces whole: the last one counts. Answers whether the member is an object.
  template <typename Part, typename ReadObject>
  bool readPart(od::value& member, Part& part, ReadObject&& readObject) {
    part = {};
    if (type(member) != od::json_type::object) {
      skip(member);
      return false;
    }
    readObject(member);
    return true;
  }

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

  // A list of records that no comment keeps: only checked.
  void checkList(od::value& value, std::string_view key, Fault fault) {
    readListItems(value, key, fault, [this](od::value& item) { skip(item); });
  }

  ChatPage& _page;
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
