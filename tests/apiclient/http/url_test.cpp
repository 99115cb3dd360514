#include "apiclient/http/url.h"

#include <gtest/gtest.h>

#include "apiclient/http/headers.h"

namespace velorin::apiclient::http {
namespace {

TEST(HttpUrl, AddressForMessagesDropsUserInformationQueryAndFragment) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://id.twitch.tv/oauth2/token?client_secret=s", "https://id.twitch.tv/oauth2/token"},
      {"https://user:pass@host:8080/a/b?x=1#f", "https://host:8080/a/b"},
      {"http://host/path#frag", "http://host/path"},
      {"http://host", "http://host"},
  };
  for (const auto& [url, expected] : cases)
    EXPECT_EQ(addressForMessages(url), expected) << url;
}

TEST(HttpUrl, WithQueryAppendsOnlyWhenThereArePairs) {
  EXPECT_EQ(withQuery("http://h/p", {}), "http://h/p");
  EXPECT_EQ(withQuery("http://h/p", {{"a b", "c"}, {"d", ""}}), "http://h/p?a+b=c&d=");
}

TEST(HttpHeaders, SetReplacesTheFirstFieldOfThatNameWhateverItsCase) {
  Headers headers{{"Accept", "a"}, {"X", "1"}};
  headers.set("accept", "b");
  headers.add("x", "2");
  EXPECT_EQ(headers, (Headers{{"Accept", "b"}, {"X", "1"}, {"x", "2"}}));
  EXPECT_EQ(headers.find("X"), "1");
  EXPECT_EQ(headers.find("missing"), std::nullopt);
}

}  // namespace
}  // namespace velorin::apiclient::http
