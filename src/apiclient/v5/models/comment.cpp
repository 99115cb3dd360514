// The comment records of the chat replay: pages read by the record reader, and the records'
// raw objects and look-ups.
#include "apiclient/v5/models/comment.h"

#include <simdjson.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <stdexcept>
#include <string>
#include <utility>

#include "apiclient/helix/helix.h"
#include "apiclient/v5/models/comment_page.h"
#include "apiclient/v5/models/json_checks.h"
#include "apiclient/v5/models/record_reader.h"
#include "apiclient/whole_number.h"

namespace velorin::apiclient::v5 {

namespace od = simdjson::ondemand;

// simdjson may read up to SIMDJSON_PADDING bytes past the end of its input, so the text's own
// padding must be at least that long.
static_assert(common::PaddedText::PADDING >= simdjson::SIMDJSON_PADDING);

namespace {

// One parser per thread: it keeps its buffers from page to page. Beside it, the sizes of the
// last page that the thread read.
struct ThreadReader {
  // A document refers to its parser's buffers, and a new `iterate` invalidates the previous
  // document. Reading one page must therefore be finished before the same thread starts another.
  od::parser parser;
  detail::PageSizes lastPage;
};

ThreadReader& threadReader() {
  thread_local ThreadReader reader;
  return reader;
}

// The common path of `parse` and `single`, which differ only in the `read` step they pass in. The
// page is returned only after `read` has finished, so an error leaves the caller with no
// half-filled page.
template <typename Read>
std::shared_ptr<CommentPage> readText(std::shared_ptr<API> api,
                                      std::shared_ptr<const common::PaddedText> text, Read read) {
  // `text` is copied here and not moved, because the parser still reads through it below.
  auto page = std::make_shared<CommentPage>(std::move(api), text);
  try {
    ThreadReader& thread = threadReader();
    // The capacity tells simdjson how many bytes are allocated, which lets it check that the
    // padding is really there.
    od::document document = detail::take(thread.parser.iterate(
        simdjson::padded_string_view(text->data(), text->size(), text->capacity())));
    detail::RecordReader reader(*page, document, thread.lastPage);
    read(reader);
  } catch (const detail::InvalidJson& error) {
    // Turns the reader's internal error type into the std::runtime_error that callers are told to
    // expect; other exceptions pass through unchanged.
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

namespace {

// Parses the text anew on each call, so the result is independent of the page but costs a full
// parse. Text whose top level is not an object throws.
boost::json::object objectOf(std::string_view json) {
  return boost::json::parse(json).as_object();
}

}  // namespace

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
  // The copy provides the padding that the parser needs and frees the caller from keeping `json`
  // alive. Index 0 is the one comment that `single` reads.
  return CommentPage::single(std::move(api), common::PaddedText::copy(json))->share(0);
}

// Goes back through JSON text because the records are views into a text and cannot refer to a
// Boost.JSON object.
std::shared_ptr<const Comment> Comment::from_object(std::shared_ptr<API> api,
                                                    const boost::json::object& object) {
  return from_json(std::move(api), boost::json::serialize(object));
}

std::shared_ptr<const helix::User> Comment::user() const {
  // A null `_api` and a missing client ID both end as an empty client ID.
  const helix::Helix facade(_api ? _api->client_id.value_or("") : "");
  // `UserId` marks the number as a user id, whereas `Chatter::user` passes a login text. The view
  // is first turned into a Boost.JSON value, from which `wholeNumber` takes the number.
  return facade.user(helix::UserId{wholeNumber(commenter.id.value())});
}

}  // namespace velorin::apiclient::v5
