#include "apiclient/v5/models/comment.h"

#include <emmintrin.h>
#include <fmt/format.h>
#include <simdjson.h>

#include <array>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <stdexcept>
#include <string>
#include <utility>

#include "apiclient/helix/helix.h"
#include "apiclient/v5/models/comment_page.h"
#include "apiclient/whole_number.h"

namespace velorin::apiclient::v5 {

namespace od = simdjson::ondemand;

namespace {

static_assert(common::PaddedText::PADDING >= simdjson::SIMDJSON_PADDING);
static_assert(common::PaddedText::PADDING >= 16);

// A text that is not JSON. Reported as a plain std::runtime_error.
class InvalidJson : public std::runtime_error {
 public:
  explicit InvalidJson(simdjson::error_code error)
      : std::runtime_error(fmt::format("chat replay text is not valid JSON: {}",
                                       simdjson::error_message(error))) {}
};

[[noreturn, gnu::noinline]] void refuse(simdjson::error_code error) {
  throw InvalidJson(error);
}

// Checked after every step of the parser: the throw stays out of line.
inline void check(simdjson::error_code error) {
  if (error != simdjson::SUCCESS) [[unlikely]]
    refuse(error);
}

template <typename T>
T take(simdjson::simdjson_result<T>&& result) {
  T value{};
  check(std::move(result).get(value));
  return value;
}

// The value a result holds, where it lies: moving it out copies it through memory once more.
template <typename T>
T& taken(simdjson::simdjson_result<T>& result) {
  check(result.error());
  return result.value_unsafe();
}

bool isJsonSpace(char c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

std::string_view trimEnd(std::string_view text) {
  while (!text.empty() && isJsonSpace(text.back()))
    text.remove_suffix(1);
  return text;
}

// Whether an object's text holds no member.
bool isEmptyObject(std::string_view json) {
  std::size_t i = 1;
  while (i < json.size() && isJsonSpace(json[i]))
    ++i;
  return i < json.size() && json[i] == '}';
}

// The bits of a sixteen-byte comparison that fall inside a text with `left` bytes still to go.
unsigned bytesInside(std::size_t left) {
  return left < 16 ? (1U << left) - 1 : 0xFFFFU;
}

// Whether a text inside a page holds a backslash, sixteen bytes at a time (SSE2, which every
// x86-64 processor has): most texts are short, and a load may reach past the text's end into
// the page or its padding.
bool hasBackslash(std::string_view text) {
  const __m128i backslashes = _mm_set1_epi8('\\');
  for (std::size_t at = 0; at < text.size(); at += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
    const auto found = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, backslashes)));
    if ((found & bytesInside(text.size() - at)) != 0) return true;
  }
  return false;
}

// Whether a number's exponent has more digits than a double's ever needs (its range ends
// near 1e308 and 1e-324).
bool hasLongExponent(std::string_view number) {
  const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  std::size_t digits = 0;
  while (digits < number.size() && isDigit(number[number.size() - 1 - digits]))
    ++digits;
  if (digits <= 3) return false;
  std::size_t at = number.size() - digits;
  if (at > 0 && (number[at - 1] == '+' || number[at - 1] == '-')) --at;
  return at > 0 && (number[at - 1] == 'e' || number[at - 1] == 'E');
}

boost::json::object objectOf(std::string_view json) {
  return boost::json::parse(json).as_object();
}

// A member's key: its characters inside the text when it has no escapes (Twitch's keys never
// do), else its checked, unescaped copy in the parser's buffer.
std::string_view keyOf(od::field& field) {
  const char* begin = field.key().raw();
  const char* end = begin;
  // The key is a whole string token: its closing quote lies ahead.
  while (*end != '"' && *end != '\\')
    ++end;
  if (*end == '"') return {begin, static_cast<std::size_t>(end - begin)};
  return take(field.unescaped_key());
}

// A key as written, compared with a key token of a page sixteen bytes at a time.
class WrittenKey {
 public:
  constexpr WrittenKey() = default;
  constexpr explicit WrittenKey(std::string_view key) : _size(key.size()) {
    if (key.size() >= CAPACITY) throw std::length_error("key longer than a written key holds");
    for (std::size_t i = 0; i < key.size(); ++i)
      _chars[i] = key[i];
  }

  // Whether the key token whose characters start at `raw` is this key. The loads may reach
  // past the token into the page or its padding, which is longer than a key.
  bool isAt(const char* raw) const {
    if (raw[_size] != '"') return false;
    for (std::size_t at = 0; at < _size; at += 16) {
      const __m128i token = _mm_loadu_si128(reinterpret_cast<const __m128i*>(raw + at));
      const __m128i key = _mm_loadu_si128(reinterpret_cast<const __m128i*>(_chars.data() + at));
      const auto same = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(token, key)));
      const unsigned wanted = bytesInside(_size - at);
      if ((same & wanted) != wanted) return false;
    }
    return true;
  }

  std::string_view view() const { return {_chars.data(), _size}; }

 private:
  static constexpr std::size_t CAPACITY = 32;
  static_assert(common::PaddedText::PADDING >= CAPACITY);

  std::array<char, CAPACITY> _chars{};
  std::size_t _size = 0;
};

// The keys a record reads, in the order Twitch sends them: each lookup first tries the key
// after the last one found, so a comment in the usual order costs one comparison a key.
template <std::size_t N>
class KeyOrder {
 public:
  static constexpr std::size_t NONE = N;

  constexpr explicit KeyOrder(std::array<std::string_view, N> keys) {
    for (std::size_t i = 0; i < N; ++i)
      _keys[i] = WrittenKey(keys[i]);
  }

  // The key of `field` compared as it is written; a key written with escapes is checked and
  // compared unescaped.
  std::size_t find(od::field& field, std::size_t& next) const {
    const char* const key = field.key().raw();
    if (next < N && _keys[next].isAt(key)) return next++;
    for (std::size_t i = 0; i < N; ++i) {
      if (_keys[i].isAt(key)) {
        next = i + 1;
        return i;
      }
    }
    const std::string_view unescaped = keyOf(field);
    if (unescaped.data() == key) return NONE;
    for (std::size_t i = 0; i < N; ++i) {
      if (_keys[i].view() == unescaped) {
        next = i + 1;
        return i;
      }
    }
    return NONE;
  }

 private:
  std::array<WrittenKey, N> _keys;
};

constexpr KeyOrder<12> COMMENT_KEYS({"_id", "created_at", "updated_at", "channel_id",
                                     "content_type", "content_id", "content_offset_seconds",
                                     "commenter", "source", "state", "message", "more_replies"});
constexpr KeyOrder<8> COMMENTER_KEYS({"display_name", "_id", "name", "type", "bio", "created_at",
                                      "updated_at", "logo"});
constexpr KeyOrder<6> MESSAGE_KEYS({"body", "emoticons", "fragments", "is_action", "user_badges",
                                    "user_color"});
constexpr KeyOrder<2> FRAGMENT_KEYS({"text", "emoticon"});
constexpr KeyOrder<5> EMOTICON_KEYS({"_id", "begin", "end", "emoticon_id", "emoticon_set_id"});
constexpr KeyOrder<2> BADGE_KEYS({"_id", "version"});

}  // namespace

namespace detail {

// How many records of each kind a page held.
struct PageSizes {
  std::size_t comments = 0, emoticons = 0, fragments = 0, badges = 0;
};

// Reads records out of a text with simdjson's On-Demand parser in one pass, in the order of
// the text. Every value is checked as it is passed, also those no record keeps, so a text
// that is not JSON is refused as a whole.
class RecordReader {
 public:
  // `likely` is the size of a page read before, which the storage is sized for at once (the
  // pages of a replay are alike); `readPage` sets it to this page's.
  RecordReader(CommentPage& page, od::document& document, PageSizes& likely)
      : _page(page), _document(document), _likely(likely) {}

  void readPage() {
    od::value root;
    if (const auto error = _document.get_value().get(root)) {
      if (error != simdjson::SCALAR_DOCUMENT_AS_VALUE) refuse(error);
      boost::json::parse(_page._text->view());  // throws for a scalar that is not JSON
      throw std::runtime_error("chat replay page without a comments array");
    }
    bool hasComments = false;
    JsonView next;
    if (type(root) == od::json_type::object) {
      for (auto element : take(root.get_object())) {
        od::field& field = taken(element);
        const std::string_view key = keyOf(field);
        od::value value = std::move(field).value();
        if (key == "comments" && type(value) == od::json_type::array) {
          reserve();
          readComments(value);
          hasComments = true;
        } else if (key == "comments") {
          skip(value);
          hasComments = false;
        } else if (key == "_next") {
          next = read(value);
        } else {
          skip(value);
        }
      }
    } else {
      skip(root);
    }
    expectEnd();
    if (!hasComments) throw std::runtime_error("chat replay page without a comments array");
    if (next.is_string() && !next.as_string().empty()) {
      _page._next.emplace(next.as_string());
    } else if (!next.is_null() && !next.is_string()) {
      throw std::runtime_error("chat replay page with an invalid _next");
    }
    placeLists();
    _likely = {_page._comments.size(), _page._emoticons.size(), _page._fragments.size(),
               _page._user_badges.size()};
  }

  void readSingle() {
    od::value root;
    if (const auto error = _document.get_value().get(root)) {
      if (error != simdjson::SCALAR_DOCUMENT_AS_VALUE) refuse(error);
      boost::json::parse(_page._text->view());
      throw std::runtime_error("chat replay comment is not an object");
    }
    readComment(root);
    expectEnd();
    if (_page._failure) std::rethrow_exception(_page._failure);
    placeLists();
  }

 private:
  // Why a comment cannot be built, ranked like the fields that tell it, so that a comment
  // with several faults reports the one its first faulty field gives.
  enum class Fault { none, commenter, message, emoticons, fragments, user_badges, not_object };

  // Where each comment's lists lie in the page's list storage, which may move while it grows.
  struct ListPlaces {
    std::size_t emoticons = 0, emoticonCount = 0;
    std::size_t fragments = 0, fragmentCount = 0;
    std::size_t badges = 0, badgeCount = 0;
  };

  static od::json_type type(od::value& value) { return take(value.type()); }

  void reserve() {
    _places.reserve(_likely.comments);
    _page._comments.reserve(_likely.comments);
    _page._emoticons.reserve(_likely.emoticons);
    _page._fragments.reserve(_likely.fragments);
    _page._user_badges.reserve(_likely.badges);
  }

  void expectEnd() {
    const char* end = nullptr;
    if (_document.current_location().get(end) == simdjson::SUCCESS)
      refuse(simdjson::TRAILING_CONTENT);
  }

  // The text of the object or array that began at `start` and has just been read: up to the
  // token that follows it, less the spaces between.
  std::string_view textFrom(const char* start) {
    const char* end = nullptr;
    if (_document.current_location().get(end) != simdjson::SUCCESS) {
      end = _page._text->data() + _page._text->size();
    }
    return trimEnd(std::string_view(start, static_cast<std::size_t>(end - start)));
  }

  // A text's characters, given its token: inside the page when it has no escapes, else an
  // unescaped copy that the page keeps. The value is taken either way: the parser skips a
  // text left untaken as if it were a key, so `"a": "b": "c"` would pass. Inlined into read():
  // a call for each text cost more than the text's own work.
  [[gnu::always_inline]] std::string_view text(od::value& value, std::string_view token) {
    token = trimEnd(token);
    if (token.size() < 2 || token.back() != '"') refuse(simdjson::STRING_ERROR);
    const std::string_view inside = token.substr(1, token.size() - 2);
    if (hasBackslash(inside)) return unescaped(value);
    take(value.get_raw_json_string());
    return inside;
  }

  [[gnu::noinline]] std::string_view unescaped(od::value& value) {
    return _page._unescaped.emplace_front(take(value.get_string()));
  }

  // A number as simdjson reads it, except where the JSON reader of every other answer (and of
  // the raw objects) would read it otherwise: beyond 64 bits it is a double, and a number with
  // a long exponent is read by that reader, which refuses an exponent it cannot hold.
  JsonView number(od::value& value) {
    const std::string_view token = trimEnd(value.raw_json_token());
    od::number number;
    const auto error = value.get_number().get(number);
    if (error == simdjson::NUMBER_ERROR) return numberAsJsonReaderReads(token);
    check(error);
    switch (number.get_number_type()) {
      case od::number_type::signed_integer:
        return JsonView::number(number.get_int64());
      case od::number_type::unsigned_integer:
        return JsonView::number(number.get_uint64());
      case od::number_type::floating_point_number:
        break;
    }
    if (hasLongExponent(token)) return numberAsJsonReaderReads(token);
    return JsonView::number(number.get_double());
  }

  static JsonView numberAsJsonReaderReads(std::string_view token) {
    return JsonView::number(boost::json::parse(token).as_double());
  }

  // Any value as a view; objects and arrays are checked whole and kept as their text. The
  // token's first character tells the kind, as the parser's own type() reads it.
  JsonView read(od::value& value) {
    const std::string_view token = value.raw_json_token();
    // Texts are most values: their path is kept small enough to be inlined where they are read.
    if (!token.empty() && token.front() == '"') return JsonView::string(text(value, token));
    return readOther(value, token);
  }

  [[gnu::noinline]] JsonView readOther(od::value& value, std::string_view token) {
    if (token.empty()) refuse(simdjson::TAPE_ERROR);  // past the text's end
    switch (token.front()) {
      case 't':
      case 'f':
        return JsonView::boolean(take(value.get_bool()));
      case 'n':
        if (!take(value.is_null())) refuse(simdjson::N_ATOM_ERROR);
        return {};
      case '{':
        skip(value);
        return JsonView::composite(boost::json::kind::object, textFrom(token.data()));
      case '[':
        skip(value);
        return JsonView::composite(boost::json::kind::array, textFrom(token.data()));
      case '-':
      case '0':
      case '1':
      case '2':
      case '3':
      case '4':
      case '5':
      case '6':
      case '7':
      case '8':
      case '9':
        return number(value);
      default:
        refuse(simdjson::TAPE_ERROR);
    }
  }

  // Checks a value that no record keeps.
  void skip(od::value& value) {
    switch (type(value)) {
      case od::json_type::object:
        for (auto element : take(value.get_object())) {
          od::field& field = taken(element);
          keyOf(field);
          od::value member = std::move(field).value();
          skip(member);
        }
        return;
      case od::json_type::array:
        for (auto element : take(value.get_array())) {
          od::value& item = taken(element);
          skip(item);
        }
        return;
      default:
        read(value);
    }
  }

  // Calls `each(key, value)` for every member of an object, with the key's place among
  // `keys` (or `keys.NONE`), and answers the object's text.
  template <std::size_t N, typename Each>
  std::string_view members(od::value& value, const KeyOrder<N>& keys, Each&& each) {
    const char* start = value.raw_json_token().data();
    std::size_t next = 0;
    for (auto element : take(value.get_object())) {
      od::field& field = taken(element);
      const std::size_t key = keys.find(field, next);
      each(key, field.value());
    }
    return textFrom(start);
  }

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
    // Built in place; taken out again when it cannot be built.
    Comment& comment = _page._comments.emplace_back(_page._api, std::string_view());
    bool hasCommenter = false;
    bool hasMessage = false;
    // A repeated commenter or message key replaces the whole record: the last one wins.
    bool commenterWritten = false;
    bool messageWritten = false;
    ListPlaces places;
    comment._json = members(value, COMMENT_KEYS, [&](std::size_t key, od::value& member) {
      switch (key) {
        case 0:
          comment.id = read(member);
          break;
        case 1:
          comment.created_at = read(member);
          break;
        case 2:
          comment.updated_at = read(member);
          break;
        case 3:
          comment.channel_id = read(member);
          break;
        case 4:
          comment.content_type = read(member);
          break;
        case 5:
          comment.content_id = read(member);
          break;
        case 6:
          comment.content_offset_seconds = read(member);
          break;
        case 7:
          hasCommenter = type(member) == od::json_type::object;
          if (hasCommenter) {
            if (std::exchange(commenterWritten, true)) comment.commenter = {};
            readCommenter(member, comment.commenter);
          } else {
            skip(member);
          }
          break;
        case 8:
          comment.source = read(member);
          break;
        case 9:
          comment.state = read(member);
          break;
        case 10:
          hasMessage = type(member) == od::json_type::object;
          if (hasMessage) {
            if (std::exchange(messageWritten, true)) {
              comment.message = {};
              places = {};
            }
            readMessage(member, comment.message, places);
          } else {
            skip(member);
          }
          break;
        case 11:
          comment.more_replies = read(member);
          break;
        default:
          skip(member);
      }
    });
    if (!hasCommenter) fail(Fault::commenter, "chat replay comment without a commenter object");
    if (!hasMessage) fail(Fault::message, "chat replay comment without a message object");
    if (_fault != Fault::none) {
      _page._comments.pop_back();
      return giveUp();
    }
    _places.push_back(places);
  }

  // The comment cannot be built: the page ends before it.
  void giveUp() { _page._failure = std::make_exception_ptr(std::runtime_error(_faultMessage)); }

  // Reads into a record that holds no value yet.
  void readCommenter(od::value& value, Commenter& commenter) {
    commenter.json = members(value, COMMENTER_KEYS, [&](std::size_t key, od::value& member) {
      switch (key) {
        case 0:
          commenter.display_name = read(member);
          break;
        case 1:
          commenter.id = read(member);
          break;
        case 2:
          commenter.name = read(member);
          break;
        case 3:
          commenter.type = read(member);
          break;
        case 4:
          commenter.bio = read(member);
          break;
        case 5:
          commenter.created_at = read(member);
          break;
        case 6:
          commenter.updated_at = read(member);
          break;
        case 7:
          commenter.logo = read(member);
          break;
        default:
          skip(member);
      }
    });
  }

  void readMessage(od::value& value, Message& message, ListPlaces& places) {
    message.json = members(value, MESSAGE_KEYS, [&](std::size_t key, od::value& member) {
      switch (key) {
        case 0:
          message.body = read(member);
          break;
        case 1:
          std::tie(places.emoticons, places.emoticonCount) =
              readList(member, "emoticons", Fault::emoticons, _page._emoticons,
                       [this](od::value& item, auto& record) { readEmoticon(item, record); });
          break;
        case 2:
          std::tie(places.fragments, places.fragmentCount) =
              readList(member, "fragments", Fault::fragments, _page._fragments,
                       [this](od::value& item, auto& record) { readFragment(item, record); });
          break;
        case 3:
          message.is_action = read(member);
          break;
        case 4:
          std::tie(places.badges, places.badgeCount) =
              readList(member, "user_badges", Fault::user_badges, _page._user_badges,
                       [this](od::value& item, auto& record) { readBadge(item, record); });
          break;
        case 5:
          message.user_color = read(member);
          break;
        default:
          skip(member);
      }
    });
  }

  // One record per element of a list (none for null), built in place at the end of `storage`;
  // answers where they lie in it.
  template <typename Record, typename ReadOne>
  std::pair<std::size_t, std::size_t> readList(od::value& value, std::string_view key, Fault fault,
                                               std::vector<Record>& storage, ReadOne&& readOne) {
    const std::size_t first = storage.size();
    const auto kind = type(value);
    if (kind == od::json_type::null) {
      skip(value);
      return {first, 0};
    }
    if (kind != od::json_type::array) {
      skip(value);
      fail(fault, fmt::format("chat replay {} is not a list", key));
      return {first, 0};
    }
    for (auto element : take(value.get_array())) {
      od::value& item = taken(element);
      if (type(item) != od::json_type::object) {
        skip(item);
        fail(fault, fmt::format("chat replay {} element is not an object", key));
        continue;
      }
      readOne(item, storage.emplace_back());
    }
    return {first, storage.size() - first};
  }

  void readEmoticon(od::value& value, Emoticon& emoticon) {
    emoticon.json = members(value, EMOTICON_KEYS, [&](std::size_t key, od::value& member) {
      switch (key) {
        case 0:
          emoticon.id = read(member);
          break;
        case 1:
          emoticon.begin = read(member);
          break;
        case 2:
          emoticon.end = read(member);
          break;
        case 3:
          emoticon.emoticon_id = read(member);
          break;
        case 4:
          emoticon.emoticon_set_id = read(member);
          break;
        default:
          skip(member);
      }
    });
  }

  void readFragment(od::value& value, Fragment& fragment) {
    fragment.json = members(value, FRAGMENT_KEYS, [&](std::size_t key, od::value& member) {
      switch (key) {
        case 0:
          fragment.text = read(member);
          break;
        case 1:
          fragment.emoticon.reset();
          if (type(member) == od::json_type::object) {
            readEmoticon(member, fragment.emoticon.emplace());
            if (isEmptyObject(fragment.emoticon->json)) fragment.emoticon.reset();
          } else {
            skip(member);
          }
          break;
        default:
          skip(member);
      }
    });
  }

  void readBadge(od::value& value, UserBadge& badge) {
    badge.json = members(value, BADGE_KEYS, [&](std::size_t key, od::value& member) {
      switch (key) {
        case 0:
          badge.id = read(member);
          break;
        case 1:
          badge.version = read(member);
          break;
        default:
          skip(member);
      }
    });
  }

  // Points each message at its lists, now that the list storage no longer moves.
  void placeLists() {
    for (std::size_t i = 0; i < _page._comments.size(); ++i) {
      Message& message = _page._comments[i].message;
      const ListPlaces& places = _places[i];
      message.emoticons = {_page._emoticons.data() + places.emoticons, places.emoticonCount};
      message.fragments = {_page._fragments.data() + places.fragments, places.fragmentCount};
      message.user_badges = {_page._user_badges.data() + places.badges, places.badgeCount};
    }
  }

  CommentPage& _page;
  od::document& _document;
  PageSizes& _likely;
  std::vector<ListPlaces> _places;
  Fault _fault = Fault::none;
  std::string _faultMessage;
};

}  // namespace detail

namespace {

// One parser per thread: it keeps its buffers from page to page. Beside it, the sizes of the
// last page that the thread read.
struct ThreadReader {
  od::parser parser;
  detail::PageSizes lastPage;
};

ThreadReader& threadReader() {
  thread_local ThreadReader reader;
  return reader;
}

template <typename Read>
std::shared_ptr<CommentPage> readText(std::shared_ptr<API> api,
                                      std::shared_ptr<const common::PaddedText> text, Read read) {
  auto page = std::make_shared<CommentPage>(std::move(api), text);
  try {
    ThreadReader& thread = threadReader();
    od::document document = take(thread.parser.iterate(
        simdjson::padded_string_view(text->data(), text->size(), text->capacity())));
    detail::RecordReader reader(*page, document, thread.lastPage);
    read(reader);
  } catch (const InvalidJson& error) {
    throw std::runtime_error(error.what());
  }
  return page;
}

}  // namespace

std::shared_ptr<const CommentPage> CommentPage::parse(
    std::shared_ptr<API> api, std::shared_ptr<const common::PaddedText> text) {
  return readText(std::move(api), std::move(text),
                  [](detail::RecordReader& reader) { reader.readPage(); });
}

std::shared_ptr<const CommentPage> CommentPage::single(
    std::shared_ptr<API> api, std::shared_ptr<const common::PaddedText> text) {
  return readText(std::move(api), std::move(text),
                  [](detail::RecordReader& reader) { reader.readSingle(); });
}

boost::json::object Model::data() const {
  return objectOf(_json);
}
boost::json::object Emoticon::data() const {
  return objectOf(json);
}
boost::json::object Fragment::data() const {
  return objectOf(json);
}
boost::json::object UserBadge::data() const {
  return objectOf(json);
}
boost::json::object Commenter::data() const {
  return objectOf(json);
}
boost::json::object Message::data() const {
  return objectOf(json);
}

std::shared_ptr<const Comment> Comment::from_json(std::shared_ptr<API> api, std::string_view json) {
  return CommentPage::single(std::move(api), common::PaddedText::copy(json))->share(0);
}

std::shared_ptr<const Comment> Comment::from_object(std::shared_ptr<API> api,
                                                    const boost::json::object& object) {
  return from_json(std::move(api), boost::json::serialize(object));
}

std::shared_ptr<const helix::User> Comment::user() const {
  const helix::Helix facade(_api ? _api->client_id.value_or("") : "");
  return facade.user(helix::UserId{wholeNumber(commenter.id.value())});
}

}  // namespace velorin::apiclient::v5
