#include "apiclient/json_arena.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <thread>

namespace velorin::apiclient {
namespace {

TEST(JsonArena, SharedValuesMayBeCopiedWithTheirStorageFromSeveralThreads) {
  std::shared_ptr<const boost::json::value> page;
  {
    const auto [storage, arena] = JsonArena::make(256);
    page = std::make_shared<const boost::json::value>(
        boost::json::parse(R"({"data":[{"name":"a name longer than the inline size"}]})", storage));
    arena->share();
  }
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&page] {
      for (int i = 0; i < 100; ++i) {
        const boost::json::object copy = page->at("data").at(0).as_object();
        EXPECT_EQ(copy.storage(), page->storage());
        EXPECT_EQ(copy.at("name"), "a name longer than the inline size");
      }
    });
  }
  for (auto& thread : threads)
    thread.join();
  const boost::json::value survivor = page->at("data");
  page.reset();
  EXPECT_EQ(survivor.at(0).at("name"), "a name longer than the inline size");
}

}  // namespace
}  // namespace velorin::apiclient
