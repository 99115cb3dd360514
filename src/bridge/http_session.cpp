/*
 * Serves one HTTP connection as a chain of asynchronous steps, each started by the one before. The
 * head is read first and decides the path: an upload streams into a file and is answered through
 * the command runner, while any other request is read whole and gets a page file, a refusal or an
 * upgrade. After an answer, onWrite reads the next request or closes. Each pending step holds a
 * shared_ptr to the session, so the session lives until no step is left.
 */
#include "bridge/http_session.h"

#include "bridge/listener.h"
#include "bridge/shared_state.h"
#include "bridge/web_root.h"
#include "bridge/websocket_session.h"
#include "common/console.h"

#include <fmt/format.h>
#include <boost/asio/post.hpp>
#include <boost/beast/core/bind_handler.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include <chrono>
#include <utility>

namespace velorin::bridge {
namespace {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;

constexpr std::size_t kMaxHeaderBytes = 16 * 1024;
constexpr std::size_t kMaxBodyBytes = 64 * 1024;
constexpr std::chrono::seconds kRequestTimeout{30};
constexpr std::string_view kChannelPath = "/bridge";
constexpr std::string_view kUploadPath = "/upload";

// Compares categories, not codes, so any parse error of Beast counts, such as a head over
// kMaxHeaderBytes; timeouts and resets belong to other categories.
bool isMalformedRequest(const beast::error_code& error) {
  return error.category() == beast::http::make_error_code(http::error::bad_target).category();
}

// "/upload?a=1#x" gives "a=1"; a target without "?" gives an empty text.
std::string_view queryOf(std::string_view target) {
  const auto question = target.find('?');
  if (question == std::string_view::npos) return {};
  const auto rest = target.substr(question + 1);
  return rest.substr(0, rest.find('#'));
}

}  // namespace

HttpSession::HttpSession(tcp::socket socket, SharedState& state, Listener& listener)
    : stream_(std::move(socket)), state_(state), listener_(listener) {}

// A Beast parser serves one message, so each request gets a new one; buffer_ stays, as it may
// already hold the start of the next request. The deadline set here also covers the body and the
// answer of an ordinary request, as no later step renews it.
void HttpSession::read() {
  head_.emplace();
  head_->header_limit(kMaxHeaderBytes);
  // Bodies are bounded once it is known what the request is (an upload or not).
  head_->body_limit(boost::none);
  stream_.expires_after(kRequestTimeout);
  http::async_read_header(stream_, buffer_, *head_,
                          beast::bind_front_handler(&HttpSession::onHead, shared_from_this()));
}

// Ends the connection after a read that failed, as the failure asks; answers whether it did.
bool HttpSession::endedBy(beast::error_code error) {
  // True means the failure has been dealt with, and the caller must return at once.
  if (!error) return false;
  if (error == http::error::end_of_stream) {
    close();
  } else if (isMalformedRequest(error)) {
    write(badRequest());
  } else {
    listener_.connectionEnding();  // a timeout, a reset, or the program ending
  }
  return true;
}

void HttpSession::onHead(beast::error_code error, std::size_t /*bytes*/) {
  if (endedBy(error)) return;
  // Two Host fields (or two Origin fields) make the request ambiguous: a check could read
  // one while something else reads the other.
  const auto& head = head_->get();
  if (head.count(http::field::host) > 1 || head.count(http::field::origin) > 1)
    return write(refusal(headOf(head), http::status::bad_request, "Bad request"));
  if (targetPath(head.target()) == kUploadPath) return startUpload();
  // The head parser can still turn into one with a text body, because none of the body has been
  // parsed. The reference head must not be used after this move.
  parser_.emplace(std::move(*head_));
  parser_->body_limit(kMaxBodyBytes);
  http::async_read(stream_, buffer_, *parser_,
                   beast::bind_front_handler(&HttpSession::onRead, shared_from_this()));
}

void HttpSession::onRead(beast::error_code error, std::size_t /*bytes*/) {
  if (endedBy(error)) return;
  Request request = parser_->release();
  // Checked before the branch below, so it holds for page files and the WebSocket channel alike.
  if (!state_.hostAllowed(request[http::field::host]))
    return write(refusal(request, http::status::forbidden, "Forbidden"));
  if (websocket::is_upgrade(request)) return upgrade(std::move(request));
  const auto& options = state_.options();
  write(webFolderResponse(request, state_.web(), options.startPage, options.pageValues));
}

void HttpSession::upgrade(Request request) {
  if (targetPath(request.target()) != kChannelPath)
    return write(refusal(request, http::status::not_found, "Not found"));
  if (!state_.originAllowed(request[http::field::origin]))
    return write(refusal(request, http::status::forbidden, "Forbidden"));
  // The time limit for reading a request must not cut off the long-lived channel.
  stream_.expires_never();
  std::make_shared<WebsocketSession>(stream_.release_socket(), state_, listener_)
      ->start(std::move(request));
}

// An upload is checked on its head alone, so that a refused one is never read; its body
// goes straight into a temporary file, piece by piece, each piece within the time limit.
void HttpSession::startUpload() {
  const auto& head = head_->get();
  const Request request = headOf(head);
  const auto& options = state_.options();
  if (!state_.hostAllowed(head[http::field::host]))
    return write(refusal(request, http::status::forbidden, "Forbidden"));
  if (!options.onUpload) return write(refusal(request, http::status::not_found, "Not found"));
  if (head.method() != http::verb::post)
    return write(refusal(request, http::status::method_not_allowed, "Method not allowed"));
  if (!state_.originAllowed(head[http::field::origin]))
    return write(refusal(request, http::status::forbidden, "Forbidden"));
  // A length equal to the limit passes. A chunked body declares none, so the limit set on upload_
  // has to catch it in onUpload.
  if (head_->content_length() && *head_->content_length() > options.uploadLimit)
    return write(tooLarge(request));
  auto query = decodeQuery(queryOf(head.target()));
  if (!query) return write(refusal(request, http::status::bad_request, "Bad request"));
  try {
    // Made only after the checks of the head, so a refused upload creates no file.
    uploadFile_ = std::make_shared<UploadedFile>(options.uploadFolder);
  } catch (const std::exception& error) {
    common::printLine("Cannot receive an upload: {}", error.what());
    return write(
        refusal(request, http::status::internal_server_error, "The upload cannot be stored"));
  }
  uploadQuery_ = std::move(*query);
  upload_.emplace(std::move(*head_));
  upload_->body_limit(options.uploadLimit);
  beast::file file;
  // The file object owns the descriptor from here on and closes it, at the latest when the parser
  // is destroyed.
  file.native_handle(uploadFile_->releaseDescriptor());
  beast::error_code error;
  upload_->get().body().reset(std::move(file), error);
  readUpload();
}

http::message_generator HttpSession::tooLarge(const Request& request) const {
  // Whole megabytes, rounded down: a limit of 10485760 bytes reads as 10 MB.
  return refusal(request, http::status::payload_too_large,
                 fmt::format("The file is larger than the limit of {} MB",
                             state_.options().uploadLimit / (1024 * 1024)));
}

void HttpSession::readUpload() {
  // An empty body is complete with the head.
  if (upload_->is_done()) return finishUpload();
  stream_.expires_after(kRequestTimeout);
  http::async_read_some(stream_, buffer_, *upload_,
                        beast::bind_front_handler(&HttpSession::onUpload, shared_from_this()));
}

void HttpSession::onUpload(beast::error_code error, std::size_t /*bytes*/) {
  if (error == http::error::body_limit) {
    // Copied before dropUpload destroys the parser it comes from.
    const Request request = headOf(upload_->get());
    dropUpload();
    return write(tooLarge(request));
  }
  if (error) return dropUpload();  // the page went away or stalled: nothing to answer
  readUpload();
}

void HttpSession::finishUpload() {
  // Read now, because dropUpload destroys the parser and the answer needs the version later.
  const unsigned version = upload_->get().version();
  upload_->get().body().close();
  Upload upload{std::move(uploadFile_), std::move(uploadQuery_)};
  dropUpload();
  // No deadline may run while the handler works, however long it takes.
  stream_.expires_never();
  // Runs beside the calls of the pages, in a lane of this connection's own.
  auto pending = std::make_shared<Upload>(std::move(upload));
  state_.commandRunner().run(
      this, [self = shared_from_this(), executor = stream_.get_executor(), pending, version] {
        UploadAnswer answer;
        try {
          answer = self->state_.options().onUpload(std::move(*pending));
        } catch (const std::exception& error) {
          common::printLine("The upload failed: {}", error.what());
          answer = {500, {{"error", error.what()}}};
        }
        // Goes back to the stream's executor, because this callback runs on a thread of the runner
        // and the stream must not be used from two threads at once.
        net::post(executor, [self = std::move(self), answer = std::move(answer), version] {
          self->write(jsonResponse(version, answer.status, answer.body));
        });
      });
}

// Also runs after a complete upload, whose file and query have been moved out by then, so that the
// next upload on this connection starts empty.
void HttpSession::dropUpload() {
  upload_.reset();
  uploadFile_.reset();
  uploadQuery_.clear();
}

void HttpSession::write(http::message_generator message) {
  // Asked before the message is moved into the write.
  const bool keepAlive = message.keep_alive();
  beast::async_write(
      stream_, std::move(message),
      beast::bind_front_handler(&HttpSession::onWrite, shared_from_this(), keepAlive));
}

void HttpSession::onWrite(bool keepAlive, beast::error_code error, std::size_t /*bytes*/) {
  if (error) return listener_.connectionEnding();
  if (!keepAlive) return close();
  read();
}

void HttpSession::close() {
  beast::error_code ignored;
  // Ends only the sending side; the socket itself closes when the session goes. A failure, such as
  // a peer already gone, changes nothing.
  stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
  listener_.connectionEnding();
}

}  // namespace velorin::bridge
