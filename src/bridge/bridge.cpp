#include "bridge/bridge.h"

#include "bridge/command_runner.h"
#include "bridge/json_rpc.h"
#include "bridge/templates.h"
#include "bridge/web_root.h"
#include "common/console.h"

#include <fmt/format.h>
#include <boost/asio.hpp>
#include <boost/beast.hpp>

#include <algorithm>
#include <csignal>
#include <deque>
#include <map>
#include <optional>
#include <vector>

namespace velorin::bridge {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;

using Request = http::request<http::string_body>;

constexpr std::size_t kMaxHeaderBytes = 16 * 1024;
constexpr std::size_t kMaxBodyBytes = 64 * 1024;
constexpr std::size_t kMaxFrameBytes = 1024 * 1024;
constexpr std::chrono::seconds kRequestTimeout{30};
constexpr std::string_view kChannelPath = "/bridge";
constexpr std::string_view kUploadPath = "/upload";

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

std::string hostForUrl(const std::string& host) {
  return host.find(':') == std::string::npos ? host : "[" + host + "]";
}

http::message_generator textResponse(const Request& request, http::status status,
                                     std::string_view text, bool keepAlive) {
  http::response<http::string_body> response{status, request.version()};
  response.set(http::field::content_type, "text/plain; charset=utf-8");
  response.set(http::field::cache_control, "no-store");
  response.keep_alive(keepAlive);
  response.body() = std::string(text);
  response.prepare_payload();
  return response;
}

http::message_generator textResponse(const Request& request, http::status status,
                                     std::string_view text) {
  return textResponse(request, status, text, request.keep_alive());
}

// Refused requests end their connection: whoever sent them gets no second try on it.
http::message_generator refusal(const Request& request, http::status status,
                                std::string_view text) {
  return textResponse(request, status, text, false);
}

http::message_generator redirect(const Request& request, std::string_view location) {
  http::response<http::empty_body> response{http::status::found, request.version()};
  response.set(http::field::location, location);
  response.set(http::field::cache_control, "no-store");
  response.keep_alive(request.keep_alive());
  response.prepare_payload();
  return response;
}

// Pages are rendered anew for every request and never cached.
http::message_generator pageResponse(const Request& request, const std::filesystem::path& file,
                                     const PageValues& values) {
  http::response<http::string_body> response{http::status::ok, request.version()};
  response.set(http::field::content_type, "text/html; charset=utf-8");
  response.set(http::field::cache_control, "no-store");
  response.set("X-Content-Type-Options", "nosniff");
  response.keep_alive(request.keep_alive());
  try {
    response.body() = renderPage(file, values);
  } catch (const std::exception& error) {
    common::printLine("Cannot render {}: {}", file.string(), error.what());
    return textResponse(request, http::status::internal_server_error, "The page cannot be shown");
  }
  if (request.method() == http::verb::head) {
    response.content_length(response.body().size());
    response.body().clear();
    return response;
  }
  response.prepare_payload();
  return response;
}

std::string entityTag(const std::filesystem::path& file) {
  std::error_code error;
  const auto size = std::filesystem::file_size(file, error);
  const auto modified = static_cast<std::uint64_t>(
      std::filesystem::last_write_time(file, error).time_since_epoch().count());
  return fmt::format("\"{:x}-{:x}\"", size, modified);
}

// Static files may be kept by the browser but are checked again at every use (no-cache
// with an entity tag), so a new version of the program never shows stale scripts.
http::message_generator fileResponse(const Request& request, const std::filesystem::path& file) {
  const std::string tag = entityTag(file);
  if (request[http::field::if_none_match] == tag) {
    http::response<http::empty_body> response{http::status::not_modified, request.version()};
    response.set(http::field::etag, tag);
    response.set(http::field::cache_control, "no-cache");
    response.keep_alive(request.keep_alive());
    return response;
  }
  beast::error_code error;
  http::file_body::value_type body;
  body.open(file.c_str(), beast::file_mode::scan, error);
  if (error) return textResponse(request, http::status::not_found, "Not found");
  const auto size = body.size();
  auto setHeaders = [&](auto& response) {
    response.set(http::field::content_type, contentTypeFor(file));
    response.set(http::field::cache_control, "no-cache");
    response.set(http::field::etag, tag);
    response.set("X-Content-Type-Options", "nosniff");
    response.content_length(size);
    response.keep_alive(request.keep_alive());
  };
  if (request.method() == http::verb::head) {
    http::response<http::empty_body> response{http::status::ok, request.version()};
    setHeaders(response);
    return response;
  }
  http::response<http::file_body> response{std::piecewise_construct,
                                           std::make_tuple(std::move(body)),
                                           std::make_tuple(http::status::ok, request.version())};
  setHeaders(response);
  return response;
}

http::message_generator badRequest() {
  return refusal(Request{http::verb::get, "/", 11}, http::status::bad_request, "Bad request");
}

http::message_generator jsonResponse(unsigned version, unsigned status,
                                     const boost::json::value& body) {
  http::response<http::string_body> response{static_cast<http::status>(status), version};
  response.set(http::field::content_type, "application/json");
  response.set(http::field::cache_control, "no-store");
  response.keep_alive(false);
  response.body() = boost::json::serialize(body);
  response.prepare_payload();
  return response;
}

// A request made of the head alone, for answering before (or instead of) reading a body.
template <typename Body>
Request headOf(const http::request<Body>& head) {
  Request request{head.method(), head.target(), head.version()};
  request.keep_alive(false);
  return request;
}

std::string_view queryOf(std::string_view target) {
  const auto question = target.find('?');
  if (question == std::string_view::npos) return {};
  const auto rest = target.substr(question + 1);
  return rest.substr(0, rest.find('#'));
}

bool isMalformedRequest(const beast::error_code& error) {
  return error.category() == beast::http::make_error_code(http::error::bad_target).category();
}

// Accept failures that last until a descriptor or some memory is freed: trying again at
// once would only fail again, as fast as the thread can.
bool isOutOfResources(const beast::error_code& error) {
  namespace errc = boost::system::errc;
  return error == errc::too_many_files_open || error == errc::too_many_files_open_in_system ||
         error == errc::no_buffer_space || error == errc::not_enough_memory;
}

}  // namespace

namespace detail {
class PageSession;
}
using detail::PageSession;

class Bridge::Impl {
 public:
  Impl(BridgeOptions options, const CommandTable& commands);
  ~Impl();

  std::uint16_t port() const { return port_; }
  const BridgeOptions& options() const { return options_; }
  const CommandTable& commands() const { return commands_; }
  CommandRunner& commandRunner() { return commandRunner_; }

  void run() { io_.run(); }
  void stop() { io_.stop(); }
  void callPageFunction(std::string_view name, const boost::json::array& arguments);

  bool hostAllowed(std::string_view host) const;
  bool originAllowed(std::string_view origin) const;
  http::message_generator answer(const Request& request) const;

  void pageOpened(const std::shared_ptr<PageSession>& page);
  void pageClosed(const PageSession* page);
  // A connection has ended and frees its descriptor once its handler returns.
  void connectionEnding();

 private:
  void listen();
  void accept();
  void pauseAccepting(const beast::error_code& error);
  void resumeAccepting();
  void waitForSignals();

  BridgeOptions options_;
  const CommandTable& commands_;
  WebRoot web_;
  std::vector<std::string> authorities_;  // host:port forms a page may use
  net::io_context io_{1};
  tcp::acceptor acceptor_{io_};
  std::uint16_t port_ = 0;
  net::steady_timer closeTimer_{io_};
  net::signal_set signals_{io_};
  // Set while accepting waits for a descriptor to be freed (network thread only).
  net::steady_timer acceptRetryTimer_{io_};
  bool acceptPaused_ = false;
  // Open pages; touched on the network thread only.
  std::map<const PageSession*, std::weak_ptr<PageSession>> pages_;
  // Declared last: joined first on destruction, while everything its calls use still
  // exists.
  CommandRunner commandRunner_;
};

namespace detail {

// One page's WebSocket: reads frames, hands requests to the command pool and writes the
// answers and page function calls, one write at a time.
class PageSession : public std::enable_shared_from_this<PageSession> {
 public:
  PageSession(tcp::socket socket, Bridge::Impl& bridge)
      : stream_(std::move(socket)), bridge_(bridge) {}

  void start(Request request) {
    stream_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    stream_.read_message_max(kMaxFrameBytes);
    stream_.async_accept(request,
                         beast::bind_front_handler(&PageSession::onAccept, shared_from_this()));
  }

  // Queues a message for the page; on the network thread only.
  void send(std::shared_ptr<const std::string> message) {
    if (!open_) return;
    outgoing_.push_back(std::move(message));
    if (outgoing_.size() == 1) write();
  }

 private:
  void onAccept(beast::error_code error) {
    if (error) return;
    open_ = true;
    bridge_.pageOpened(shared_from_this());
    read();
  }

  void read() {
    stream_.async_read(incoming_,
                       beast::bind_front_handler(&PageSession::onRead, shared_from_this()));
  }

  void onRead(beast::error_code error, std::size_t /*bytes*/) {
    if (error) {
      open_ = false;
      bridge_.commandRunner().forget(this);
      bridge_.pageClosed(this);
      bridge_.connectionEnding();
      return;
    }
    std::string frame = beast::buffers_to_string(incoming_.data());
    incoming_.consume(incoming_.size());
    if (stream_.got_text()) {
      handle(frame);
    } else {
      send(std::make_shared<const std::string>(
          R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid request: binary frames are not read"}})"));
    }
    read();
  }

  void handle(std::string_view frame) {
    auto parsed = parseRpcMessage(frame);
    if (auto* immediate = std::get_if<std::string>(&parsed)) {
      send(std::make_shared<const std::string>(std::move(*immediate)));
      return;
    }
    bridge_.commandRunner().run(
        this, [self = shared_from_this(), executor = stream_.get_executor(),
               request = std::move(std::get<RpcRequest>(parsed))]() mutable {
          auto answer = runRpcRequest(request, self->bridge_.commands());
          // Back to the network thread, which also drops the last hold on the session there.
          net::post(executor, [self = std::move(self), answer = std::move(answer)]() mutable {
            if (answer) self->send(std::make_shared<const std::string>(std::move(*answer)));
          });
        });
  }

  void write() {
    stream_.text(true);
    stream_.async_write(net::buffer(*outgoing_.front()),
                        beast::bind_front_handler(&PageSession::onWrite, shared_from_this()));
  }

  void onWrite(beast::error_code error, std::size_t /*bytes*/) {
    // A failed write also fails the pending read, which closes the page.
    if (error) return;
    outgoing_.pop_front();
    if (!outgoing_.empty()) write();
  }

  websocket::stream<beast::tcp_stream> stream_;
  Bridge::Impl& bridge_;
  beast::flat_buffer incoming_;
  std::deque<std::shared_ptr<const std::string>> outgoing_;
  bool open_ = false;
};

// One HTTP connection: reads a request, answers it, reads the next; hands itself over to
// a PageSession when the request is an allowed WebSocket upgrade.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(tcp::socket socket, Bridge::Impl& bridge)
      : stream_(std::move(socket)), bridge_(bridge) {}

  void start() { read(); }

 private:
  void read() {
    head_.emplace();
    head_->header_limit(kMaxHeaderBytes);
    // Bodies are bounded once it is known what the request is (an upload or not).
    head_->body_limit(boost::none);
    stream_.expires_after(kRequestTimeout);
    http::async_read_header(stream_, buffer_, *head_,
                            beast::bind_front_handler(&HttpSession::onHead, shared_from_this()));
  }

  // Ends the connection after a read that failed, as the failure asks; answers whether it did.
  bool endedBy(beast::error_code error) {
    if (!error) return false;
    if (error == http::error::end_of_stream) {
      close();
    } else if (isMalformedRequest(error)) {
      write(badRequest());
    } else {
      bridge_.connectionEnding();  // a timeout, a reset, or the program ending
    }
    return true;
  }

  void onHead(beast::error_code error, std::size_t /*bytes*/) {
    if (endedBy(error)) return;
    // Two Host fields (or two Origin fields) make the request ambiguous: a check could read
    // one while something else reads the other.
    const auto& head = head_->get();
    if (head.count(http::field::host) > 1 || head.count(http::field::origin) > 1)
      return write(refusal(headOf(head), http::status::bad_request, "Bad request"));
    if (targetPath(head.target()) == kUploadPath) return startUpload();
    parser_.emplace(std::move(*head_));
    parser_->body_limit(kMaxBodyBytes);
    http::async_read(stream_, buffer_, *parser_,
                     beast::bind_front_handler(&HttpSession::onRead, shared_from_this()));
  }

  void onRead(beast::error_code error, std::size_t /*bytes*/) {
    if (endedBy(error)) return;
    Request request = parser_->release();
    if (!bridge_.hostAllowed(request[http::field::host]))
      return write(refusal(request, http::status::forbidden, "Forbidden"));
    if (websocket::is_upgrade(request)) return upgrade(std::move(request));
    write(bridge_.answer(request));
  }

  // An upload is checked on its head alone, so that a refused one is never read; its body
  // goes straight into a temporary file, piece by piece, each piece within the time limit.
  void startUpload() {
    const auto& head = head_->get();
    const Request request = headOf(head);
    const auto& options = bridge_.options();
    if (!bridge_.hostAllowed(head[http::field::host]))
      return write(refusal(request, http::status::forbidden, "Forbidden"));
    if (!options.onUpload) return write(refusal(request, http::status::not_found, "Not found"));
    if (head.method() != http::verb::post)
      return write(refusal(request, http::status::method_not_allowed, "Method not allowed"));
    if (!bridge_.originAllowed(head[http::field::origin]))
      return write(refusal(request, http::status::forbidden, "Forbidden"));
    if (head_->content_length() && *head_->content_length() > options.uploadLimit)
      return write(tooLarge(request));
    auto query = decodeQuery(queryOf(head.target()));
    if (!query) return write(refusal(request, http::status::bad_request, "Bad request"));
    try {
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
    file.native_handle(uploadFile_->releaseDescriptor());
    beast::error_code error;
    upload_->get().body().reset(std::move(file), error);
    readUpload();
  }

  http::message_generator tooLarge(const Request& request) const {
    return refusal(request, http::status::payload_too_large,
                   fmt::format("The file is larger than the limit of {} MB",
                               bridge_.options().uploadLimit / (1024 * 1024)));
  }

  void readUpload() {
    // An empty body is complete with the head.
    if (upload_->is_done()) return finishUpload();
    stream_.expires_after(kRequestTimeout);
    http::async_read_some(stream_, buffer_, *upload_,
                          beast::bind_front_handler(&HttpSession::onUpload, shared_from_this()));
  }

  void onUpload(beast::error_code error, std::size_t /*bytes*/) {
    if (error == http::error::body_limit) {
      const Request request = headOf(upload_->get());
      dropUpload();
      return write(tooLarge(request));
    }
    if (error) return dropUpload();  // the page went away or stalled: nothing to answer
    readUpload();
  }

  void finishUpload() {
    const unsigned version = upload_->get().version();
    upload_->get().body().close();
    Upload upload{std::move(uploadFile_), std::move(uploadQuery_)};
    dropUpload();
    stream_.expires_never();
    // Runs beside the calls of the pages, in a lane of this connection's own.
    auto pending = std::make_shared<Upload>(std::move(upload));
    bridge_.commandRunner().run(
        this, [self = shared_from_this(), executor = stream_.get_executor(), pending, version] {
          UploadAnswer answer;
          try {
            answer = self->bridge_.options().onUpload(std::move(*pending));
          } catch (const std::exception& error) {
            common::printLine("The upload failed: {}", error.what());
            answer = {500, {{"error", error.what()}}};
          }
          net::post(executor, [self = std::move(self), answer = std::move(answer), version] {
            self->write(jsonResponse(version, answer.status, answer.body));
          });
        });
  }

  void dropUpload() {
    upload_.reset();
    uploadFile_.reset();
    uploadQuery_.clear();
  }

  void upgrade(Request request) {
    if (targetPath(request.target()) != kChannelPath)
      return write(refusal(request, http::status::not_found, "Not found"));
    if (!bridge_.originAllowed(request[http::field::origin]))
      return write(refusal(request, http::status::forbidden, "Forbidden"));
    stream_.expires_never();
    std::make_shared<PageSession>(stream_.release_socket(), bridge_)->start(std::move(request));
  }

  void write(http::message_generator message) {
    const bool keepAlive = message.keep_alive();
    beast::async_write(
        stream_, std::move(message),
        beast::bind_front_handler(&HttpSession::onWrite, shared_from_this(), keepAlive));
  }

  void onWrite(bool keepAlive, beast::error_code error, std::size_t /*bytes*/) {
    if (error) return bridge_.connectionEnding();
    if (!keepAlive) return close();
    read();
  }

  void close() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    bridge_.connectionEnding();
  }

  beast::tcp_stream stream_;
  Bridge::Impl& bridge_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::empty_body>> head_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::optional<http::request_parser<http::file_body>> upload_;
  std::shared_ptr<UploadedFile> uploadFile_;
  std::map<std::string, std::string, std::less<>> uploadQuery_;
};

}  // namespace detail

Bridge::Impl::Impl(BridgeOptions options, const CommandTable& commands)
    : options_(std::move(options)),
      commands_(commands),
      web_(options_.webFolder),
      commandRunner_(options_.commandThreads) {
  listen();
  const std::string port = std::to_string(port_);
  authorities_ = {"localhost:" + port, hostForUrl(options_.host) + ":" + port};
  accept();
  if (options_.stopOnSignals) waitForSignals();
}

Bridge::Impl::~Impl() = default;

void Bridge::Impl::listen() {
  const tcp::endpoint endpoint(net::ip::make_address(options_.host), options_.port);
  try {
    acceptor_.open(endpoint.protocol());
    acceptor_.set_option(net::socket_base::reuse_address(true));
    acceptor_.bind(endpoint);
    acceptor_.listen(net::socket_base::max_listen_connections);
  } catch (const boost::system::system_error& error) {
    throw std::system_error(error.code(),
                            fmt::format("Cannot listen on {}:{}", options_.host, options_.port));
  }
  port_ = acceptor_.local_endpoint().port();
}

void Bridge::Impl::accept() {
  acceptor_.async_accept(io_, [this](beast::error_code error, tcp::socket socket) {
    if (error == net::error::operation_aborted) return;
    if (isOutOfResources(error)) return pauseAccepting(error);
    if (!error) std::make_shared<detail::HttpSession>(std::move(socket), *this)->start();
    accept();
  });
}

// Waiting connections stay queued meanwhile; accepting goes on when one of the bridge's
// connections ends, or after the retry delay (the descriptors may belong to others).
void Bridge::Impl::pauseAccepting(const beast::error_code& error) {
  common::printLine("Cannot accept a connection: {}", error.message());
  acceptPaused_ = true;
  acceptRetryTimer_.expires_after(options_.acceptRetryDelay);
  acceptRetryTimer_.async_wait([this](beast::error_code timerError) {
    if (!timerError) resumeAccepting();
  });
}

void Bridge::Impl::resumeAccepting() {
  if (!acceptPaused_) return;
  acceptPaused_ = false;
  acceptRetryTimer_.cancel();
  accept();
}

void Bridge::Impl::connectionEnding() {
  // Posted: the connection's descriptor is closed when its session goes, after the
  // handler that is running now.
  if (acceptPaused_) net::post(io_, [this] { resumeAccepting(); });
}

void Bridge::Impl::waitForSignals() {
  signals_.add(SIGINT);
  signals_.add(SIGTERM);
  signals_.async_wait([this](beast::error_code error, int /*signal*/) {
    if (!error) stop();
  });
}

bool Bridge::Impl::hostAllowed(std::string_view host) const {
  return std::any_of(authorities_.begin(), authorities_.end(),
                     [&](const std::string& allowed) { return equalsIgnoringCase(host, allowed); });
}

bool Bridge::Impl::originAllowed(std::string_view origin) const {
  if (!origin.starts_with("http://")) return false;
  return hostAllowed(origin.substr(7));
}

http::message_generator Bridge::Impl::answer(const Request& request) const {
  if (request.method() != http::verb::get && request.method() != http::verb::head)
    return textResponse(request, http::status::method_not_allowed, "Method not allowed");
  if (targetPath(request.target()) == "/") return redirect(request, "/" + options_.startPage);
  const ResolvedTarget target = web_.resolve(request.target());
  switch (target.kind) {
    case ResolvedTarget::Kind::Forbidden:
      return refusal(request, http::status::forbidden, "Forbidden");
    case ResolvedTarget::Kind::NotFound:
      return textResponse(request, http::status::not_found, "Not found");
    case ResolvedTarget::Kind::File:
      break;
  }
  const auto templates = std::filesystem::path(options_.startPage).parent_path().string();
  if (target.file.extension() == ".html" && web_.isInside(target.file, templates))
    return pageResponse(request, target.file, options_.pageValues);
  return fileResponse(request, target.file);
}

void Bridge::Impl::pageOpened(const std::shared_ptr<PageSession>& page) {
  pages_.emplace(page.get(), page);
  closeTimer_.cancel();
}

void Bridge::Impl::pageClosed(const PageSession* page) {
  pages_.erase(page);
  if (!pages_.empty()) return;
  closeTimer_.expires_after(options_.closeGrace);
  closeTimer_.async_wait([this](beast::error_code error) {
    if (!error && pages_.empty()) stop();
  });
}

void Bridge::Impl::callPageFunction(std::string_view name, const boost::json::array& arguments) {
  auto message = std::make_shared<const std::string>(rpcNotification(name, arguments));
  net::post(io_, [this, message = std::move(message)] {
    for (const auto& [key, weak] : pages_)
      if (auto page = weak.lock()) page->send(message);
  });
}

Bridge::Bridge(BridgeOptions options, const CommandTable& commands)
    : impl_(std::make_unique<Impl>(std::move(options), commands)) {}

Bridge::~Bridge() = default;

std::uint16_t Bridge::port() const {
  return impl_->port();
}

std::string Bridge::startPageUrl() const {
  return fmt::format("http://{}:{}/{}", hostForUrl(impl_->options().host), impl_->port(),
                     impl_->options().startPage);
}

void Bridge::run() {
  impl_->run();
}

void Bridge::stop() {
  impl_->stop();
}

void Bridge::callPageFunction(std::string_view name, const boost::json::array& arguments) {
  impl_->callPageFunction(name, arguments);
}

}  // namespace velorin::bridge
