#pragma once

#include "bridge/command_table.h"

#include <boost/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace velorin::bridge {

// JSON-RPC 2.0 error codes used on the page channel.
enum RpcErrorCode : int {
  kParseError = -32700,
  kInvalidRequest = -32600,
  kMethodNotFound = -32601,
  kInvalidParams = -32602,
  kCommandFailed = -32000,
};

// A well-formed request from a page. Without an id it is a notification: the command
// runs, and nothing is answered.
struct RpcRequest {
  std::optional<boost::json::value> id;
  std::string method;
  boost::json::array params;
};

// Reads one text frame: either a request to run, or the error answer to send at once
// (not JSON, not a JSON-RPC request).
std::variant<RpcRequest, std::string> parseRpcMessage(std::string_view frame);

// Runs the request's command and answers its result or its error; nothing for a
// notification. Never throws for what a command raises.
std::optional<std::string> runRpcRequest(const RpcRequest& request, const CommandTable& table);

// A call of a page function: a notification whose params are the function's arguments.
std::string rpcNotification(std::string_view method, const boost::json::array& params);

}  // namespace velorin::bridge
