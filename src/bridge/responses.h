#pragma once

#include "bridge/templates.h"
#include "bridge/web_root.h"

#include <boost/beast/http.hpp>
#include <boost/json/value.hpp>

#include <filesystem>
#include <string>
#include <string_view>

namespace velorin::bridge {

namespace http = boost::beast::http;

using Request = http::request<http::string_body>;

// The answers the bridge writes over HTTP. Every answer but a static file is never cached.

// A plain text answer that keeps the connection as the request asks.
http::message_generator textResponse(const Request& request, http::status status,
                                     std::string_view text);
// A plain text answer that ends the connection: whoever sent a refused request gets no
// second try on it.
http::message_generator refusal(const Request& request, http::status status, std::string_view text);
// 400 for a request that could not be read at all.
http::message_generator badRequest();
// A JSON answer that ends the connection (the answer to an upload).
http::message_generator jsonResponse(unsigned version, unsigned status,
                                     const boost::json::value& body);

// What a GET or HEAD of `request` finds in the web folder: "/" leads to the start page,
// pages (HTML files in the start page's folder) are rendered with `values`, every other
// file is sent as it is. A missing page opened in a browser shows the page "not_found.html"
// of that folder, with the status 404.
http::message_generator webFolderResponse(const Request& request, const WebRoot& web,
                                          std::string_view startPage, const PageValues& values);

// A request made of the head alone, for answering before (or instead of) reading a body.
template <typename Body>
Request headOf(const http::request<Body>& head) {
  Request request{head.method(), head.target(), head.version()};
  request.keep_alive(false);
  return request;
}

}  // namespace velorin::bridge
