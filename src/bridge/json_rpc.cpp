/*
 * Turns text frames into commands and their outcomes into JSON-RPC 2.0 text. parseRpcMessage
 * checks a frame step by step and gives either a request or a finished error answer, told apart by
 * the variant's type. runRpcRequest looks the command up in the table, runs it and maps each kind
 * of failure to an error code. rpcNotification builds messages for the other direction, from the
 * program to a page.
 */
#include "bridge/json_rpc.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "common/unicode.h"

namespace velorin::bridge {
namespace {

std::string errorAnswer(const boost::json::value& id, int code, std::string_view message,
                        boost::json::value data = nullptr) {
  boost::json::object error{{"code", code}, {"message", message}};
  // Left out when null, so a describer with no details adds no member.
  if (!data.is_null()) error["data"] = std::move(data);
  return boost::json::serialize(boost::json::object{
      {"jsonrpc", "2.0"},
      {"id", id},
      {"error", std::move(error)},
  });
}

// A number too large for a double (1e400) parses as infinity, which has no JSON text: such
// an id could not be answered.
bool isValidId(const boost::json::value& id) {
  // Tested first, since is_number below accepts every double, infinity included.
  if (const auto* number = id.if_double()) return std::isfinite(*number);
  return id.is_string() || id.is_number() || id.is_null();
}

// Whether a number anywhere in the value overflowed to infinity while parsing. The parser
// bounds the nesting, so the walk is shallow.
bool holdsNonFiniteNumber(const boost::json::value& value) {
  // Only doubles can be infinite. In [1, {"a": 1e400}] the walk goes through the array and the
  // object to the number and stops there.
  switch (value.kind()) {
    case boost::json::kind::double_:
      return !std::isfinite(value.get_double());
    case boost::json::kind::array:
      return std::any_of(value.get_array().begin(), value.get_array().end(),
                         [](const auto& element) { return holdsNonFiniteNumber(element); });
    case boost::json::kind::object:
      return std::any_of(value.get_object().begin(), value.get_object().end(),
                         [](const auto& member) { return holdsNonFiniteNumber(member.value()); });
    default:
      return false;
  }
}

std::string invalidRequest(const boost::json::object& message, std::string_view why) {
  // The id has not always been checked when this is called, so it is checked here; a missing or
  // unusable one is answered as null.
  const auto* id = message.if_contains("id");
  return errorAnswer(id && isValidId(*id) ? *id : nullptr, kInvalidRequest, why);
}

}  // namespace

std::variant<RpcRequest, std::string> parseRpcMessage(std::string_view frame) {
  boost::system::error_code error;
  boost::json::value parsed = boost::json::parse(frame, error);
  if (error) return errorAnswer(nullptr, kParseError, "Parse error: the message is not JSON");
  if (!parsed.is_object())
    return errorAnswer(nullptr, kInvalidRequest, "Invalid request: expected one JSON object");
  boost::json::object& message = parsed.get_object();

  const auto* version = message.if_contains("jsonrpc");
  if (!version || *version != "2.0")
    return invalidRequest(message, "Invalid request: \"jsonrpc\" must be \"2.0\"");
  const auto* id = message.if_contains("id");
  // Once this has passed, the later answers may send the id back as it stands.
  if (id && !isValidId(*id))
    return errorAnswer(nullptr, kInvalidRequest, "Invalid request: bad \"id\"");
  const auto* method = message.if_contains("method");
  if (!method || !method->is_string())
    return invalidRequest(message, "Invalid request: \"method\" must be a text");

  // A missing id makes a notification, but "id": null is kept as an id holding null, so that
  // request does get an answer.
  RpcRequest request{id ? std::optional(*id) : std::nullopt, std::string(method->get_string()), {}};
  if (auto* params = message.if_contains("params")) {
    // With an id the fault is answered as invalid params under that id. Without one there is no
    // call to refer to, so the frame counts as an invalid request with a null id.
    if (params->is_object()) {
      if (!id) return errorAnswer(nullptr, kInvalidRequest, "Invalid request: named params");
      return errorAnswer(*id, kInvalidParams, "Invalid params: arguments must be positional");
    }
    if (!params->is_array())
      return invalidRequest(message, "Invalid request: \"params\" must be an array");
    if (holdsNonFiniteNumber(*params)) {
      if (!id) return errorAnswer(nullptr, kInvalidRequest, "Invalid request: number out of range");
      return errorAnswer(*id, kInvalidParams, "Invalid params: a number is out of range");
    }
    request.params = std::move(params->get_array());
  }
  return request;
}

std::optional<std::string> runRpcRequest(const RpcRequest& request, const CommandTable& table) {
  const boost::json::value id = request.id.value_or(nullptr);
  std::string answer;
  if (const auto* handler = table.find(request.method)) {
    // ParamsError is itself a std::exception, so it must be caught first to get its own code. The
    // result is serialized inside the try as well, so an exception raised there also becomes an
    // error answer.
    try {
      answer = boost::json::serialize(boost::json::object{
          {"jsonrpc", "2.0"}, {"id", id}, {"result", (*handler)(request.params)}});
    } catch (const ParamsError& failure) {
      answer = errorAnswer(id, kInvalidParams, failure.what());
    } catch (const std::exception& failure) {
      answer = errorAnswer(id, kCommandFailed, failure.what(), table.describe(failure));
    } catch (...) {
      answer = errorAnswer(id, kCommandFailed, "Unknown error");
    }
  } else {
    answer =
        errorAnswer(id, kMethodNotFound, fmt::format("Unknown command \"{}\"", request.method));
  }
  // Comes after the run, because a notification's command must still run; its errors, even an
  // unknown name, go unanswered.
  if (!request.id) return std::nullopt;
  // A text frame must be UTF-8, or the page drops the connection. Bytes that are not can
  // only sit inside JSON strings (a command's message), where U+FFFD keeps the JSON valid.
  if (!common::isValidUtf8(answer)) return common::toValidUtf8(answer);
  return answer;
}

std::string rpcNotification(std::string_view method, const boost::json::array& params) {
  // Without an "id" member the page has nothing to answer. Method "update" with [1] gives
  // {"jsonrpc":"2.0","method":"update","params":[1]}.
  return boost::json::serialize(
      boost::json::object{{"jsonrpc", "2.0"}, {"method", method}, {"params", params}});
}

}  // namespace velorin::bridge
