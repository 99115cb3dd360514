#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velorin::apiclient::http {

// Query pairs in the order in which they go out.
using QueryPairs = std::vector<std::pair<std::string, std::string>>;

// The pairs as application/x-www-form-urlencoded text (UTF-8): a blank becomes "+", every
// other byte outside the unreserved characters of RFC 3986 a percent escape.
std::string encodeQuery(const QueryPairs& pairs);

// A path with every byte that a URL path cannot hold as it is (a blank, "%", "?", "#",
// control characters, non-ASCII bytes) percent-encoded; "/" stays a separator.
std::string encodePath(std::string_view path);

// `url` followed by "?" and the encoded pairs, or `url` alone when there are none.
std::string withQuery(std::string url, const QueryPairs& pairs);

// The address as it may appear in a message: without user information, query or fragment,
// so that no credential that a caller put there is repeated.
std::string addressForMessages(std::string_view url);

}  // namespace velorin::apiclient::http
