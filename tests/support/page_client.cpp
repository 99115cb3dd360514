#include "support/page_client.h"

#include <fmt/format.h>
#include <boost/asio.hpp>
#include <boost/beast.hpp>

#include <algorithm>
#include <array>
#include <functional>
#include <stdexcept>

namespace velorin::testing {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;

constexpr std::chrono::seconds kStepLimit{10};

// Runs the io_context until `done` or the time limit; cancels what is left.
template <typename Stream>
void runUntil(net::io_context& io, Stream& stream, const bool& done,
              std::chrono::milliseconds limit, const char* what) {
  // An io_context that ran out of work in an earlier call stays stopped, and run_one_until would
  // return at once without this restart.
  io.restart();
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done && std::chrono::steady_clock::now() < deadline)
    io.run_one_until(deadline);
  if (!done) {
    // The pending handler refers to variables in the caller's frame. Cancelling and then running
    // the context to its end lets it finish before the exception unwinds that frame.
    beast::get_lowest_layer(stream).cancel();
    io.restart();
    io.run();
    throw std::runtime_error(fmt::format("{}: no answer in time", what));
  }
}

tcp::endpoint localEndpoint(std::uint16_t port) {
  return {net::ip::make_address("127.0.0.1"), port};
}

}  // namespace

HttpAnswer httpGet(std::uint16_t port, const std::string& target,
                   const std::map<std::string, std::string>& headers,
                   std::optional<std::string> host) {
  return httpRequest(port, "GET", target, std::nullopt, headers, std::move(host));
}

HttpAnswer httpPost(std::uint16_t port, const std::string& target, const std::string& body,
                    const std::map<std::string, std::string>& headers,
                    std::optional<std::string> host) {
  return httpRequest(port, "POST", target, body, headers, std::move(host));
}

HttpAnswer httpRequest(std::uint16_t port, const std::string& method, const std::string& target,
                       const std::optional<std::string>& body,
                       const std::map<std::string, std::string>& headers,
                       std::optional<std::string> host) {
  net::io_context io;
  beast::tcp_stream stream(io);
  stream.connect(localEndpoint(port));
  http::request<http::string_body> request{http::string_to_verb(method), target, 11};
  request.set(http::field::host, host.value_or(fmt::format("127.0.0.1:{}", port)));
  if (body) {
    request.body() = *body;
    request.prepare_payload();
  }
  // Set last, so a test can replace Host or Content-Length with a value of its own.
  for (const auto& [name, value] : headers)
    request.set(name, value);
  // A refusal may come, and the connection close, before the whole body has been sent.
  beast::error_code ignored;
  http::write(stream, request, ignored);

  beast::flat_buffer buffer;
  http::response<http::string_body> response;
  bool done = false;
  beast::error_code error;
  http::async_read(stream, buffer, response, [&](beast::error_code result, std::size_t) {
    error = result;
    done = true;
  });
  runUntil(io, stream, done, kStepLimit, "HTTP request");
  if (error) throw std::runtime_error("HTTP read failed: " + error.message());

  HttpAnswer answer;
  answer.status = static_cast<int>(response.result_int());
  for (const auto& field : response) {
    std::string name(field.name_string());
    std::transform(name.begin(), name.end(), name.begin(), ::tolower);
    // A header sent more than once keeps its last value.
    answer.headers[name] = std::string(field.value());
  }
  answer.body = std::move(response.body());
  return answer;
}

std::string sendRaw(std::uint16_t port, const std::string& bytes) {
  net::io_context io;
  beast::tcp_stream stream(io);
  stream.connect(localEndpoint(port));
  // The server may answer and close before it has read everything.
  beast::error_code ignored;
  net::write(stream, net::buffer(bytes), ignored);
  std::string received;
  bool done = false;
  std::array<char, 4096> chunk{};
  // The handler starts the next read with itself, so it must outlive the reads; runUntil returns
  // or throws only once none is pending.
  std::function<void(beast::error_code, std::size_t)> onRead = [&](beast::error_code error,
                                                                   std::size_t size) {
    received.append(chunk.data(), size);
    // An error of whatever kind ends the reading, a reset as well as an orderly close, and the
    // bytes received until then are the answer.
    if (error) {
      done = true;
      return;
    }
    stream.async_read_some(net::buffer(chunk), onRead);
  };
  stream.async_read_some(net::buffer(chunk), onRead);
  runUntil(io, stream, done, kStepLimit, "raw request");
  return received;
}

// Kept out of the header so that its users need no Beast. The io_context comes first because the
// socket is built on it and must be destroyed before it.
struct PageClient::State {
  net::io_context io;
  websocket::stream<beast::tcp_stream> socket{io};
  beast::flat_buffer buffer;
};

PageClient::PageClient(std::uint16_t port, std::optional<std::string> origin,
                       const std::string& target)
    : state_(std::make_unique<State>()) {
  auto& socket = state_->socket;
  beast::get_lowest_layer(socket).connect(localEndpoint(port));
  // An empty origin sends no Origin header, unlike an argument left out, which sends the UI's own.
  const std::string pageOrigin = origin.value_or(fmt::format("http://127.0.0.1:{}", port));
  socket.set_option(websocket::stream_base::decorator([pageOrigin](websocket::request_type& req) {
    if (!pageOrigin.empty()) req.set(http::field::origin, pageOrigin);
  }));
  // Filled in by the handshake when the server answers with a refusal too, which is where the
  // status in the message comes from.
  websocket::response_type response;
  bool done = false;
  beast::error_code error;
  socket.async_handshake(response, fmt::format("127.0.0.1:{}", port), target,
                         [&](beast::error_code result) {
                           error = result;
                           done = true;
                         });
  runUntil(state_->io, socket, done, kStepLimit, "WebSocket handshake");
  if (error)
    throw std::runtime_error(
        fmt::format("handshake refused with status {}", response.result_int()));
}

// Defined here, where State is complete, as unique_ptr needs that to delete it.
PageClient::~PageClient() = default;

void PageClient::send(const std::string& text) {
  // The text or binary mode stays set on the socket, so both send methods set it each time.
  state_->socket.text(true);
  state_->socket.write(net::buffer(text));
}

void PageClient::sendBinary(const std::string& bytes) {
  state_->socket.binary(true);
  state_->socket.write(net::buffer(bytes));
}

std::string PageClient::receive(std::chrono::milliseconds timeout) {
  bool done = false;
  beast::error_code error;
  state_->socket.async_read(state_->buffer, [&](beast::error_code result, std::size_t) {
    error = result;
    done = true;
  });
  runUntil(state_->io, state_->socket, done, timeout, "WebSocket read");
  if (error) throw std::runtime_error("WebSocket read failed: " + error.message());
  std::string text = beast::buffers_to_string(state_->buffer.data());
  // async_read appends to the buffer, so without this the next message would come with this one in
  // front.
  state_->buffer.consume(state_->buffer.size());
  return text;
}

// Messages still on their way are dropped until a read fails. The two failures are told apart by
// their text: "WebSocket read failed: ..." means that the connection ended, "WebSocket read: no
// answer in time" that the wait ran out.
bool PageClient::waitForClose(std::chrono::milliseconds timeout) {
  try {
    while (true)
      receive(timeout);
  } catch (const std::runtime_error& error) {
    return std::string_view(error.what()).starts_with("WebSocket read failed");
  }
}

void PageClient::close() {
  // The server may have ended the connection first, and that error is of no interest here.
  beast::error_code ignored;
  state_->socket.close(websocket::close_code::normal, ignored);
}

}  // namespace velorin::testing
