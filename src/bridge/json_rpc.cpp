#include "bridge/json_rpc.h"

#include <fmt/format.h>

namespace velorin::bridge {
namespace {

std::string errorAnswer(const boost::json::value& id, int code, std::string_view message,
                        boost::json::value data = nullptr) {
  boost::json::object error{{"code", code}, {"message", message}};
  if (!data.is_null()) error["data"] = std::move(data);
  return boost::json::serialize(boost::json::object{
      {"jsonrpc", "2.0"},
      {"id", id},
      {"error", std::move(error)},
  });
}

bool isValidId(const boost::json::value& id) {
  return id.is_string() || id.is_number() || id.is_null();
}

std::string invalidRequest(const boost::json::object& message, std::string_view why) {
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
  if (id && !isValidId(*id))
    return errorAnswer(nullptr, kInvalidRequest, "Invalid request: bad \"id\"");
  const auto* method = message.if_contains("method");
  if (!method || !method->is_string())
    return invalidRequest(message, "Invalid request: \"method\" must be a text");

  RpcRequest request{id ? std::optional(*id) : std::nullopt, std::string(method->get_string()), {}};
  if (auto* params = message.if_contains("params")) {
    if (params->is_object()) {
      if (!id) return errorAnswer(nullptr, kInvalidRequest, "Invalid request: named params");
      return errorAnswer(*id, kInvalidParams, "Invalid params: arguments must be positional");
    }
    if (!params->is_array())
      return invalidRequest(message, "Invalid request: \"params\" must be an array");
    request.params = std::move(params->get_array());
  }
  return request;
}

std::optional<std::string> runRpcRequest(const RpcRequest& request, const CommandTable& table) {
  const boost::json::value id = request.id.value_or(nullptr);
  std::string answer;
  if (const auto* handler = table.find(request.method)) {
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
  if (!request.id) return std::nullopt;
  return answer;
}

std::string rpcNotification(std::string_view method, const boost::json::array& params) {
  return boost::json::serialize(
      boost::json::object{{"jsonrpc", "2.0"}, {"method", method}, {"params", params}});
}

}  // namespace velorin::bridge
