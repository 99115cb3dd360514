#include "bridge/responses.h"

#include "common/console.h"

#include <fmt/format.h>
#include <boost/beast/core.hpp>

#include <cstdint>
#include <system_error>
#include <tuple>
#include <utility>

namespace velorin::bridge {
namespace {

namespace beast = boost::beast;

http::message_generator plainText(const Request& request, http::status status,
                                  std::string_view text, bool keepAlive) {
  http::response<http::string_body> response{status, request.version()};
  response.set(http::field::content_type, "text/plain; charset=utf-8");
  response.set(http::field::cache_control, "no-store");
  response.keep_alive(keepAlive);
  response.body() = std::string(text);
  response.prepare_payload();
  return response;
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
                                     const PageValues& values,
                                     http::status status = http::status::ok) {
  http::response<http::string_body> response{status, request.version()};
  response.set(http::field::content_type, "text/html; charset=utf-8");
  response.set(http::field::cache_control, "no-store");
  response.set("X-Content-Type-Options", "nosniff");
  response.keep_alive(request.keep_alive());
  try {
    response.body() = renderPage(file, values);
  } catch (const std::exception& error) {
    common::printLine("Cannot render {}: {}", file.string(), error.what());
    return plainText(request, http::status::internal_server_error, "The page cannot be shown",
                     request.keep_alive());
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
  if (error) return plainText(request, http::status::not_found, "Not found", request.keep_alive());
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

// The answer for a target that names no file. A browser opening it as a page (it accepts
// HTML) gets the pages' own "not_found.html", in the frame of every page, when the web folder
// has one; scripts, pictures and other requests get a plain text answer.
http::message_generator notFound(const Request& request, const WebRoot& web,
                                 const std::string& templates, const PageValues& values) {
  if (request[http::field::accept].find("text/html") != std::string_view::npos) {
    const ResolvedTarget page = web.resolve(fmt::format("/{}/not_found.html", templates));
    if (page.kind == ResolvedTarget::Kind::File)
      return pageResponse(request, page.file, values, http::status::not_found);
  }
  return plainText(request, http::status::not_found, "Not found", request.keep_alive());
}

}  // namespace

http::message_generator textResponse(const Request& request, http::status status,
                                     std::string_view text) {
  return plainText(request, status, text, request.keep_alive());
}

http::message_generator refusal(const Request& request, http::status status,
                                std::string_view text) {
  return plainText(request, status, text, false);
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

http::message_generator webFolderResponse(const Request& request, const WebRoot& web,
                                          std::string_view startPage, const PageValues& values) {
  if (request.method() != http::verb::get && request.method() != http::verb::head)
    return textResponse(request, http::status::method_not_allowed, "Method not allowed");
  if (targetPath(request.target()) == "/") return redirect(request, "/" + std::string(startPage));
  const auto templates = std::filesystem::path(startPage).parent_path().string();
  const ResolvedTarget target = web.resolve(request.target());
  switch (target.kind) {
    case ResolvedTarget::Kind::Forbidden:
      return refusal(request, http::status::forbidden, "Forbidden");
    case ResolvedTarget::Kind::NotFound:
      return notFound(request, web, templates, values);
    case ResolvedTarget::Kind::File:
      break;
  }
  if (target.file.extension() == ".html" && web.isInside(target.file, templates))
    return pageResponse(request, target.file, values);
  return fileResponse(request, target.file);
}

}  // namespace velorin::bridge
