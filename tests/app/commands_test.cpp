/*
 * Checks how describeFailure turns an exception into JSON for a page: connection failures and
 * timeouts share one kind, an HTTP failure also carries its status, and errors without a kind of
 * their own give null.
 */
#include "app/commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "apiclient/errors.h"
#include "config/ini.h"

namespace velorin::app {
namespace {

TEST(DescribeFailure, NamesTheKindsAPageCanAdviseOn) {
  struct Case {
    std::shared_ptr<std::exception> error;
    const char* description;
  };
  const Case cases[] = {
      {std::make_shared<apiclient::ConnectError>("POST http://x/token: refused"),
       R"({"kind":"unreachable"})"},
      {std::make_shared<apiclient::RequestTimeout>("GET http://x/: timed out"),
       R"({"kind":"unreachable"})"},
      {std::make_shared<config::IniError>("config/config.ini, line 2: the line x"),
       R"({"kind":"config-file"})"},
      {std::make_shared<apiclient::HttpStatusError>(503, "GET http://x/users: 503"),
       R"({"kind":"twitch","status":503})"},
      {std::make_shared<std::runtime_error>("Channel already exists."), "null"},
      {std::make_shared<std::filesystem::filesystem_error>(
           "cannot write", std::make_error_code(std::errc::permission_denied)),
       "null"},
  };
  // The error is passed as a plain std::exception, so the description depends on its dynamic type;
  // what() serves here just to name the failing case.
  for (const auto& [error, description] : cases)
    EXPECT_EQ(describeFailure(*error), boost::json::parse(description)) << error->what();
}

}  // namespace
}  // namespace velorin::app
