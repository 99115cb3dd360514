/*
 * Percent-encodes queries and paths byte by byte, so a multi-byte character yields one escape per
 * byte, and trims addresses for messages. Both encoders keep the unreserved characters but differ
 * on others: a space becomes + in a query and %20 in a path.
 */
#include "apiclient/http/url.h"

namespace velorin::apiclient::http {

namespace {

constexpr char HEX_DIGITS[] = "0123456789ABCDEF";

bool isUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

// Characters that a path segment may hold as they are besides the unreserved ones:
// the sub-delimiters, ":" and "@" (RFC 3986 pchar), and "/" between segments.
bool isPathCharacter(unsigned char c) {
  static constexpr std::string_view allowed = "!$&'()*+,;=:@/";
  return isUnreserved(c) || allowed.find(static_cast<char>(c)) != std::string_view::npos;
}

void appendEscape(std::string& out, unsigned char c) {
  out += '%';
  // High half first: & is 0x26, which gives 2, then 6, so %26.
  out += HEX_DIGITS[c >> 4];
  out += HEX_DIGITS[c & 0x0F];
}

void appendFormEncoded(std::string& out, std::string_view text) {
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (isUnreserved(c)) {
      out += ch;
    } else if (c == ' ') {
      out += '+';
    } else {
      appendEscape(out, c);
    }
  }
}

}  // namespace

std::string encodeQuery(const QueryPairs& pairs) {
  std::string out;
  for (const auto& [key, value] : pairs) {
    // Each pair writes at least its =, so `out` is empty only before the first one.
    if (!out.empty()) out += '&';
    appendFormEncoded(out, key);
    out += '=';
    appendFormEncoded(out, value);
  }
  return out;
}

std::string encodePath(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (const char ch : path) {
    const auto c = static_cast<unsigned char>(ch);
    // A % is not allowed through, so `path` must arrive unencoded: %20 would become %2520.
    if (isPathCharacter(c)) {
      out += ch;
    } else {
      appendEscape(out, c);
    }
  }
  return out;
}

std::string withQuery(std::string url, const QueryPairs& pairs) {
  if (pairs.empty()) return url;
  url += '?';
  url += encodeQuery(pairs);
  return url;
}

std::string addressForMessages(std::string_view url) {
  // Cut first, so that a / or @ inside the query cannot be mistaken for part of the authority.
  url = url.substr(0, url.find_first_of("?#"));
  const auto scheme = url.find("://");
  const auto authorityStart = scheme == std::string_view::npos ? 0 : scheme + 3;
  const auto authorityEnd = url.find('/', authorityStart);
  const auto authority = url.substr(authorityStart, authorityEnd - authorityStart);
  // The last @ ends the user info: user:pw@host/a becomes host/a. An @ in the path is outside
  // `authority` and stays.
  const auto at = authority.rfind('@');
  if (at == std::string_view::npos) return std::string(url);
  return std::string(url.substr(0, authorityStart)) +
         std::string(url.substr(authorityStart + at + 1));
}

}  // namespace velorin::apiclient::http
