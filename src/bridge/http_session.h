#pragma once

#include "bridge/responses.h"
#include "bridge/upload.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace velorin::bridge {

class Listener;
class SharedState;

// One HTTP connection: reads a request, answers it, reads the next. A POST to "/upload" is
// streamed into a temporary file and handed to the upload handler; an allowed WebSocket
// upgrade hands the connection over to a WebsocketSession.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(boost::asio::ip::tcp::socket socket, SharedState& state, Listener& listener);

  void start() { read(); }

 private:
  void read();
  bool endedBy(boost::beast::error_code error);
  void onHead(boost::beast::error_code error, std::size_t bytes);
  void onRead(boost::beast::error_code error, std::size_t bytes);
  void upgrade(Request request);

  void startUpload();
  http::message_generator tooLarge(const Request& request) const;
  void readUpload();
  void onUpload(boost::beast::error_code error, std::size_t bytes);
  void finishUpload();
  void dropUpload();

  void write(http::message_generator message);
  void onWrite(bool keepAlive, boost::beast::error_code error, std::size_t bytes);
  void close();

  boost::beast::tcp_stream stream_;
  SharedState& state_;
  Listener& listener_;
  boost::beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::empty_body>> head_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::optional<http::request_parser<http::file_body>> upload_;
  std::shared_ptr<UploadedFile> uploadFile_;
  std::map<std::string, std::string, std::less<>> uploadQuery_;
};

}  // namespace velorin::bridge
