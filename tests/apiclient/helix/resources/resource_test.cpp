/*
 * Drives the lazy, page-by-page iteration of Resource against a local server. A Listing acts as
 * the paged endpoint: it turns the received query into a slice of numbered items and hands out the
 * next offset as cursor. Tests walk an Items collection and then compare what was yielded with the
 * queries the server recorded, because the number and size of the requests matter as much as the
 * items. Records given at construction, collections that refuse paging, and failing pages are
 * covered as well.
 */
#include "apiclient/helix/resources/resource.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <map>

#include "sandbox/server.h"

namespace velorin::apiclient::helix {
namespace {

using sandbox::ReceivedRequest;
using sandbox::Reply;
using sandbox::Server;

// A minimal record for Resource to build from the API and one object of the answer's data array.
// It keeps the raw object so that tests can read the id back.
struct Item {
  Item(std::shared_ptr<API> api_, const boost::json::object& object)
      : api(std::move(api_)), data(object) {}
  std::shared_ptr<API> api;
  boost::json::object data;
};

using Items = Resource<Item>;

// Splits a query on & and = without decoding escapes, which is enough for the plain numbers read
// from it here. For "first=50&after=200" it gives first as 50 and after as 200. A repeated key
// keeps its last value, and a key without = gets an empty text.
std::map<std::string, std::string> queryOf(const std::string& raw) {
  std::map<std::string, std::string> values;
  std::size_t start = 0;
  while (start < raw.size()) {
    // Without a further & find gives npos, which min cuts down to the end of the text. The new
    // start then lies past the size and the loop ends.
    const auto end = std::min(raw.find('&', start), raw.size());
    const auto pair = raw.substr(start, end - start);
    const auto equals = pair.find('=');
    values[pair.substr(0, equals)] = equals == std::string::npos ? "" : pair.substr(equals + 1);
    start = end + 1;
  }
  return values;
}

// A listing of `total` items served `first` at a time (or `pageSize` when given), with the
// next offset as cursor while items are left (or always, with `alwaysCursor`).
struct Listing {
  int total = 1000;
  std::optional<int> pageSize = std::nullopt;
  bool alwaysCursor = false;

  Reply operator()(const ReceivedRequest& request) const {
    const auto query = queryOf(request.query);
    const int first = query.contains("first") ? std::stoi(query.at("first")) : 20;
    const int offset = query.contains("after") ? std::stoi(query.at("after")) : 0;
    // With total 230, first 100 and after 200 this is min(100, 30), so 30 items. The inner max
    // keeps an offset past the end from giving a negative count.
    const int count = std::min(pageSize.value_or(first), std::max(total - offset, 0));
    boost::json::array data;
    for (int i = 0; i < count; ++i)
      data.push_back(boost::json::object{{"id", offset + i}});
    boost::json::object answer{{"data", std::move(data)}, {"pagination", boost::json::object()}};
    // At offset 200 with 30 of 230 items served, 230 < 230 is false and the cursor is left out,
    // which tells the client to stop. With alwaysCursor the server never says so, and the client
    // has to stop by its own count.
    if (alwaysCursor || offset + count < total) {
      answer["pagination"].as_object()["cursor"] = std::to_string(offset + count);
    }
    return Reply::json(boost::json::serialize(answer));
  }
};

class ResourceTest : public ::testing::Test {
 protected:
  // The empty third argument means no held records, so a walk over the result has to start with a
  // request.
  Items listing(QueryArgs kwargs) {
    return Items("videos", std::make_shared<API>(server.base_url() + "/helix"), {},
                 std::move(kwargs));
  }
  static std::vector<std::int64_t> ids(Items& items) {
    std::vector<std::int64_t> result;
    for (const auto& item : items)
      result.push_back(item->data.at("id").as_int64());
    return result;
  }
  std::vector<std::string> queries() const {
    std::vector<std::string> result;
    for (const auto& request : server.requests())
      result.push_back(request.query);
    return result;
  }

  Server server;
};

// One row of the paging table: the arguments, the way the server behaves, and the item count and
// exact queries that must result.
struct PagingCase {
  const char* name;
  QueryArgs kwargs;
  Listing listing;
  std::size_t expectedItems;
  std::vector<std::string> expectedQueries;
};

TEST_F(ResourceTest, PagesLazilyInTheOrderOfTheCountdown) {
  // The countdown starts at first and drops by the size asked for, not by the size received. So
  // 250 is asked for as 100, 100 and 50, while 150 against pages of 10 is asked for as 100 and 50
  // and ends with 20 items. A page larger than requested is still yielded whole: first 5 gives 8
  // items. Zero and negative values send nothing. An absent or null first has no countdown and
  // reads pages of 100 until an answer carries no cursor.
  const PagingCase cases[] = {
      {"first 250, full pages",
       {{"first", 250}},
       {.alwaysCursor = true},
       250,
       {"first=100", "first=100&after=100", "first=50&after=200"}},
      {"first 9 with a cursor",
       {{"user_id", "5"}, {"first", 9}},
       {.alwaysCursor = true},
       9,
       {"user_id=5&first=9"}},
      {"first as text", {{"first", "9"}}, {.alwaysCursor = true}, 9, {"first=9"}},
      {"first 0", {{"first", 0}}, {}, 0, {}},
      {"first negative", {{"first", -3}}, {}, 0, {}},
      {"first absent",
       {{"game_id", "7"}},
       {.total = 230},
       230,
       {"game_id=7&first=100", "game_id=7&first=100&after=100", "game_id=7&first=100&after=200"}},
      {"first null", {{"first", nullptr}}, {.total = 50}, 50, {"first=100"}},
      {"more than remaining",
       {{"first", 5}},
       {.pageSize = 8, .alwaysCursor = true},
       8,
       {"first=5"}},
      {"short pages count as full",
       {{"first", 150}},
       {.pageSize = 10, .alwaysCursor = true},
       20,
       {"first=100", "first=50&after=10"}},
      {"empty cursor ends",
       {{"first", 500}},
       {.total = 0, .alwaysCursor = false},
       0,
       {"first=100"}},
  };
  for (const auto& c : cases) {
    // A new server for each row keeps the recorded requests of one case out of the next.
    Server fresh;
    fresh.route("GET", "/helix/videos", c.listing);
    Items items("videos", std::make_shared<API>(fresh.base_url() + "/helix"), {}, c.kwargs);
    std::size_t count = 0;
    for (const auto& item : items)
      count += item != nullptr;
    EXPECT_EQ(count, c.expectedItems) << c.name;
    std::vector<std::string> sent;
    for (const auto& request : fresh.requests())
      sent.push_back(request.query);
    EXPECT_EQ(sent, c.expectedQueries) << c.name;
  }
}

TEST_F(ResourceTest, StoppingEarlyCausesNoFurtherRequest) {
  server.route("GET", "/helix/videos", Listing{});
  Items items = listing({});
  // begin() already fetches the first page, items 0 to 99.
  auto it = items.begin();
  ASSERT_NE(it, items.end());
  EXPECT_EQ((*it)->data.at("id").as_int64(), 0);
  // 99 steps from item 0 reach item 99, the last one of the page. The single step after the check
  // needs item 100 and so causes the second request.
  for (int i = 0; i < 99; ++i)
    ++it;
  EXPECT_EQ(server.request_count(), 1u) << "the whole first page is read";
  ++it;
  EXPECT_EQ(server.request_count(), 2u);
}

// A list cut short by an error status must never pass for a whole one.
TEST_F(ResourceTest, AStatusErrorOfAnyPageReachesTheCaller) {
  const Listing pages{.pageSize = 3, .alwaysCursor = true};
  int calls = 0;
  server.route("GET", "/helix/videos", [&pages, &calls](const ReceivedRequest& request) {
    // Only the first call gets a good page. The failure therefore strikes in the middle of the
    // walk, when items have already been handed over.
    return ++calls == 1 ? pages(request) : Reply::json(R"({"error":"x"})", 500);
  });
  Items items = listing({});
  std::vector<std::int64_t> yielded;
  try {
    for (const auto& item : items)
      yielded.push_back(item->data.at("id").as_int64());
    FAIL() << "expected HttpStatusError";
  } catch (const HttpStatusError& error) {
    EXPECT_EQ(error.status(), 500);
  }
  // The three items of the good page stay delivered, and two requests in total show that the
  // failed page is not tried again.
  EXPECT_EQ(yielded, (std::vector<std::int64_t>{0, 1, 2}));
  EXPECT_EQ(server.request_count(), 2u);

  server.script("GET", "/helix/videos", {Reply::json("{}", 401)});
  // When the first page fails, the error comes out of begin() itself, before there is an iterator
  // to use.
  Items stale = listing({});
  EXPECT_THROW(stale.begin(), HttpStatusError);
}

TEST_F(ResourceTest, OtherErrorsReachTheCaller) {
  // A successful status does not make up for a missing data array: the answer counts as an error
  // and not as an empty page.
  server.script("GET", "/helix/videos", {Reply::json(R"({"nodata":1})")});
  Items items = listing({});
  EXPECT_THROW(items.begin(), std::runtime_error);

  Reply broken = Reply::json(std::string(100, ' '));
  // The connection drops after 1 of the 100 body bytes, so the caller gets ConnectError instead of
  // a shortened body.
  broken.drop_after_body_bytes = 1;
  server.script("GET", "/helix/videos", {broken});
  Items again = listing({});
  EXPECT_THROW(again.begin(), ConnectError);
}

TEST_F(ResourceTest, HeldRecordsAreYieldedWithoutARequest) {
  auto api = std::make_shared<API>(server.base_url() + "/helix");
  const std::vector<Items::Element> held{
      std::make_shared<const Item>(api, boost::json::object{{"id", 7}}),
      std::make_shared<const Item>(api, boost::json::object{{"id", 8}})};
  // Held records replace paging. Although first is 9, the walk ends after the two given here and
  // does not ask the server for seven more.
  Items items("videos", api, held, {{"first", 9}});
  EXPECT_EQ(ids(items), (std::vector<std::int64_t>{7, 8}));
  EXPECT_EQ(items[1], held[1]);
  EXPECT_EQ(items[2], nullptr);
  EXPECT_EQ(server.request_count(), 0u);
}

class NeverPages : public Items {
 public:
  using Items::Items;
  // Refusing here is enough to make iteration an empty range, even though the server routed in the
  // test below has items to give.
  bool _can_paginate() const override { return false; }
};

TEST_F(ResourceTest, CollectionThatCannotPageYieldsNothing) {
  server.route("GET", "/helix/videos", Listing{});
  NeverPages items("videos", std::make_shared<API>(server.base_url() + "/helix"));
  EXPECT_EQ(items.begin(), items.end());
  EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(ResourceTest, IndexingNeverFetches) {
  server.route("GET", "/helix/videos", Listing{});
  Items items = listing({});
  EXPECT_EQ(items[0], nullptr);
  EXPECT_EQ(server.request_count(), 0u);

  // The base class is stricter about positions: with nothing held, index 0 throws, where the
  // paging collection above gives null.
  const BaseResource<Item> base("videos", std::make_shared<API>(server.base_url()));
  EXPECT_THROW(base[0], std::out_of_range);
  EXPECT_EQ(base.begin(), base.end());
}

TEST_F(ResourceTest, SecondIterationYieldsTheSameListingAgain) {
  server.route("GET", "/helix/videos", Listing{.total = 300});
  Items items = listing({{"first", 125}});
  const auto first = ids(items);
  EXPECT_EQ(first.size(), 125u);
  EXPECT_EQ(ids(items), first);
  // 125 items take a page of 100 and one of 25. The second walk starts without a cursor and with a
  // full countdown, so the same two queries are sent again.
  EXPECT_EQ(queries(), (std::vector<std::string>{"first=100", "first=25&after=100", "first=100",
                                                 "first=25&after=100"}));
}

TEST_F(ResourceTest, NextPageSendsTheCursorAndReadsTheNextOne) {
  server.route("GET", "/helix/videos", Listing{.total = 3, .pageSize = 2});
  Items items = listing({{"id", QueryList{1}}});
  // The first page holds 2 of the 3 items, so the cursor becomes "2". The next page starts at
  // offset 2 and carries no cursor, which must clear the stored one. Otherwise a later walk would
  // ask for the same offset again.
  items._next_page(true);
  EXPECT_EQ(items.cursor(), "2");
  items._next_page(true);
  EXPECT_EQ(items.cursor(), std::nullopt);
  EXPECT_EQ(queries(), (std::vector<std::string>{"id=1", "id=1&after=2"}));
}

}  // namespace
}  // namespace velorin::apiclient::helix
