/*
 * Checks the bridge over real loopback connections: JSON-RPC calls on a WebSocket, files and
 * rendered pages over HTTP, uploads by POST, and the moment at which serving ends. Most tests
 * start a RunningBridge, which serves a temporary WebFolder from its own thread, and talk to it
 * through PageClient or the HTTP helpers. Several tests make one round trip with call first, since
 * its answer proves that the page is registered. The commands slow and block hold their calls open
 * until releaseSlow, which lets a test look at the bridge while work is pending.
 */
#include "bridge/bridge.h"
#include "bridge/templates.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <latch>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "common/files.h"
#include "support/console_capture.h"
#include "support/page_client.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"

namespace velorin::bridge {
namespace {

using namespace std::chrono_literals;
using velorin::testing::httpGet;
using velorin::testing::PageClient;

boost::json::value parse(const std::string& text) {
  return boost::json::parse(text);
}

// A small web folder: the start page with a base layout and a nav partial, a script, and
// a secret file beside (outside) the folder with a link to it from inside.
class WebFolder {
 public:
  WebFolder() {
    std::filesystem::create_directories(web() / "templates");
    // The three braces around content insert it unescaped, so the tags of the inner page survive;
    // title and page go in with two braces, which escape them.
    write("templates/base.html",
          "<html><title>{{title}}</title>{{>nav}}<main>{{{content}}}</main></html>");
    write("templates/nav.html", "<nav>{{page}}</nav>");
    write("templates/index.html", "<h1>{{title}}</h1>");
    write("bridge.js", "export const x = 1;\n");
    // The file lies one level above the web folder, so a path that climbs out of web/ by one step
    // would reach it, as would the link made below.
    common::writeFileAtomically(dir_.path() / "secret.txt", "top secret");
    std::filesystem::create_symlink(dir_.path() / "secret.txt", web() / "link-out.txt");
  }

  std::filesystem::path web() const { return dir_.path() / "web"; }
  void write(const std::string& name, const std::string& text) const {
    common::writeFileAtomically(web() / name, text);
  }

 private:
  velorin::testing::TempDir dir_;
};

// A running bridge on a free port with a few test commands, served from its own thread.
class RunningBridge {
 public:
  // The default grace of 60 seconds keeps the bridge up while a test's pages come and go; the
  // tests about ending pass a short one. The other defaults leave uploads and the keepServing
  // question out.
  explicit RunningBridge(std::chrono::milliseconds closeGrace = 60s, UploadHandler onUpload = {},
                         std::uint64_t uploadLimit = 0,
                         std::chrono::milliseconds acceptRetryDelay = 1s,
                         std::function<bool(bool)> keepServing = {}) {
    commands_.add("add", [](std::int64_t a, std::int64_t b) { return a + b; });
    commands_.add("echo", [](boost::json::value value) { return value; });
    // The optional second parameter lets greet be called with one or two values, which the tests
    // of parameter counts rely on.
    commands_.add("greet", [](std::string name, std::optional<std::string> greeting) {
      return greeting.value_or("Hello") + ", " + name;
    });
    commands_.add("nothing", [] {});
    commands_.add("fail", []() -> bool { throw std::runtime_error("Channel already exists."); });
    // Tells the test that it has started, then waits for releaseSlow. The latch starts at 1 and
    // must not be counted below zero, so this command may run only once for each bridge.
    commands_.add("slow", [this] {
      slowStarted_.count_down();
      released_future_.wait();
      return "slow";
    });
    // Unlike slow, this may run many times at once: it counts its callers, and the shared future
    // lets them all wait for the same release.
    commands_.add("block", [this] {
      ++blocked_;
      released_future_.wait();
      return "unblocked";
    });
    // Uses bridge_, which is still empty when the command is added. That works because the command
    // can run only once the bridge is serving.
    commands_.add("notify", [this](boost::json::value record) {
      bridge_->callPageFunction("videoHandler", boost::json::array{record});
    });
    BridgeOptions options;
    options.webFolder = web_.web();
    options.closeGrace = closeGrace;
    options.onUpload = std::move(onUpload);
    options.uploadLimit = uploadLimit;
    options.uploadFolder = uploads();
    options.acceptRetryDelay = acceptRetryDelay;
    options.keepServing = std::move(keepServing);
    // The bridge is built after the commands are in the table and before the thread starts, as the
    // thread uses bridge_ at once. Building it here also means that port() is valid as soon as the
    // constructor returns.
    bridge_.emplace(options, commands_);
    finished_ = std::async(std::launch::async, [this] { bridge_->run(); });
  }

  // Commands still held in slow or block are let go first, since nothing else would wake them.
  // Then stop asks run to return, and the wait keeps the members alive until the serving thread
  // has finished with them.
  ~RunningBridge() {
    releaseSlow();
    bridge_->stop();
    finished_.wait();
  }

  std::uint16_t port() const { return bridge_->port(); }
  Bridge& bridge() { return *bridge_; }
  const WebFolder& web() const { return web_; }
  std::filesystem::path uploads() const { return web_.web().parent_path() / "uploads"; }
  // Tells whether run has returned, waiting no longer than the limit. A limit of 0ms only looks at
  // the present state.
  bool endsWithin(std::chrono::milliseconds limit) {
    return finished_.wait_for(limit) == std::future_status::ready;
  }
  void waitForSlowCommand() { slowStarted_.wait(); }
  int blocked() const { return blocked_; }
  // Both a test and the destructor may call this. The exchange lets only the first call set the
  // promise, because setting it a second time would throw.
  void releaseSlow() {
    if (!released_.exchange(true)) release_.set_value();
  }

 private:
  // Members are destroyed from last to first, so the bridge goes before the command table and the
  // folder it was built with.
  WebFolder web_;
  CommandTable commands_;
  std::optional<Bridge> bridge_;
  std::future<void> finished_;
  std::latch slowStarted_{1};
  std::promise<void> release_;
  // Must stay declared after release_, as it takes that promise's future while the members are
  // being built.
  std::shared_future<void> released_future_ = release_.get_future().share();
  std::atomic<bool> released_{false};
  std::atomic<int> blocked_{0};
};

// Takes the next message on the page as the answer, so use it only when no other message, such as
// a slow call's result or a page function call, can arrive in between.
boost::json::value call(PageClient& page, const std::string& request) {
  page.send(request);
  return parse(page.receive());
}

// Both sides are compared as parsed JSON, so the order of keys and the spacing do not matter. The
// cases show that a number or a text as id comes back as it was sent, that params may be left out,
// and that a command returning nothing answers null.
TEST(Bridge, AnswersCallsWithTheirResults) {
  RunningBridge bridge;
  PageClient page(bridge.port());
  const struct {
    std::string request;
    std::string answer;
  } cases[] = {
      {R"({"jsonrpc":"2.0","id":1,"method":"add","params":[2,3]})",
       R"({"jsonrpc":"2.0","id":1,"result":5})"},
      {R"({"jsonrpc":"2.0","id":"x","method":"echo","params":[{"b":[1,null],"a":"é"}]})",
       R"({"jsonrpc":"2.0","id":"x","result":{"b":[1,null],"a":"é"}})"},
      {R"({"jsonrpc":"2.0","id":3,"method":"greet","params":["Ann"]})",
       R"({"jsonrpc":"2.0","id":3,"result":"Hello, Ann"})"},
      {R"({"jsonrpc":"2.0","id":4,"method":"greet","params":["Ann","Hi"]})",
       R"({"jsonrpc":"2.0","id":4,"result":"Hi, Ann"})"},
      {R"({"jsonrpc":"2.0","id":5,"method":"nothing"})",
       R"({"jsonrpc":"2.0","id":5,"result":null})"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(call(page, c.request), parse(c.answer)) << c.request;
}

// The codes separate the stages at which a call can fail: -32700 for text that is not JSON, -32600
// for JSON that is not a proper request, -32601 for an unknown command, -32602 for parameters that
// do not fit, and -32000 for a command that throws. The answer repeats the id if it could be read
// as a number or text. Otherwise it is null, as for the cut-off request 9 and for the list [14].
TEST(Bridge, AnswersEveryFaultWithAnErrorAndKeepsTheConnection) {
  RunningBridge bridge;
  PageClient page(bridge.port());
  const struct {
    std::string request;
    boost::json::value id;
    int code;
  } cases[] = {
      {R"({"jsonrpc":"2.0","id":1,"method":"fail","params":[]})", 1, -32000},
      {R"({"jsonrpc":"2.0","id":2,"method":"noSuchCommand","params":[]})", 2, -32601},
      {R"({"jsonrpc":"2.0","id":3,"method":"add","params":["2",3]})", 3, -32602},
      {R"({"jsonrpc":"2.0","id":4,"method":"add","params":[1]})", 4, -32602},
      {R"({"jsonrpc":"2.0","id":5,"method":"add","params":[1,2,3]})", 5, -32602},
      {R"({"jsonrpc":"2.0","id":6,"method":"add","params":[1.5,2]})", 6, -32602},
      {R"({"jsonrpc":"2.0","id":7,"method":"add","params":{"a":1}})", 7, -32602},
      {R"({"jsonrpc":"2.0","id":8,"method":"greet","params":[]})", 8, -32602},
      {R"({"jsonrpc":"2.0","id":9,"met)", nullptr, -32700},
      {"not json at all", nullptr, -32700},
      {R"([{"jsonrpc":"2.0","id":10,"method":"add","params":[1,2]}])", nullptr, -32600},
      {R"("a text")", nullptr, -32600},
      {R"({"jsonrpc":"2.0","id":11,"result":5})", 11, -32600},
      {R"({"id":12,"method":"add","params":[1,2]})", 12, -32600},
      {R"({"jsonrpc":"2.0","id":13,"method":7})", 13, -32600},
      {R"({"jsonrpc":"2.0","id":[14],"method":"add"})", nullptr, -32600},
      {R"({"jsonrpc":"2.0","id":15,"method":"add","params":5})", 15, -32600},
  };
  for (const auto& c : cases) {
    const auto answer = call(page, c.request);
    EXPECT_EQ(answer.at("id"), c.id) << c.request;
    EXPECT_EQ(answer.at("error").at("code"), c.code) << c.request;
    EXPECT_EQ(answer.at("jsonrpc"), "2.0");
  }
  EXPECT_EQ(call(page, R"({"jsonrpc":"2.0","id":1,"method":"fail"})").at("error").at("message"),
            "Channel already exists.");
  // The bytes are a proper call, but they come in a binary frame, which is refused as an invalid
  // request. The call after it shows that the same connection still works.
  page.sendBinary(R"({"jsonrpc":"2.0","id":1,"method":"add","params":[1,2]})");
  EXPECT_EQ(parse(page.receive()).at("error").at("code"), -32600);
  EXPECT_EQ(call(page, R"({"jsonrpc":"2.0","id":99,"method":"add","params":[1,2]})").at("result"),
            3);
}

// The request has no id, so no answer is due. The first message to arrive must therefore be the
// videoHandler call that the command itself makes.
TEST(Bridge, RunsANotificationWithoutAnswering) {
  RunningBridge bridge;
  PageClient page(bridge.port());
  page.send(R"({"jsonrpc":"2.0","method":"notify","params":[{"status":200}]})");
  EXPECT_EQ(parse(page.receive()),
            parse(R"({"jsonrpc":"2.0","method":"videoHandler","params":[{"status":200}]})"));
}

TEST(Bridge, PageFunctionCallReachesEveryOpenPage) {
  RunningBridge bridge;
  PageClient first(bridge.port());
  PageClient second(bridge.port(), "http://localhost:" + std::to_string(bridge.port()));
  // A round trip on each page proves both are registered before the call goes out.
  for (auto* page : {&first, &second})
    call(*page, R"({"jsonrpc":"2.0","id":1,"method":"nothing"})");
  // The call comes from a thread that is neither the bridge's nor the one reading the pages, so
  // callPageFunction has to work from outside the serving thread.
  std::thread caller([&] { bridge.bridge().callPageFunction("videoHandler", {nullptr}); });
  caller.join();
  const auto expected = parse(R"({"jsonrpc":"2.0","method":"videoHandler","params":[null]})");
  EXPECT_EQ(parse(first.receive()), expected);
  EXPECT_EQ(parse(second.receive()), expected);
}

TEST(Bridge, SlowCommandDoesNotHoldUpOtherCalls) {
  RunningBridge bridge;
  PageClient page(bridge.port());
  PageClient other(bridge.port());
  page.send(R"({"jsonrpc":"2.0","id":1,"method":"slow"})");
  // Without this wait the two additions could be answered before slow had started, and the test
  // would prove nothing.
  bridge.waitForSlowCommand();
  // Call 2 is answered while call 1 on the same page is still open, so answers may overtake each
  // other and a page has to match them by id.
  EXPECT_EQ(call(page, R"({"jsonrpc":"2.0","id":2,"method":"add","params":[1,1]})").at("id"), 2);
  EXPECT_EQ(call(other, R"({"jsonrpc":"2.0","id":3,"method":"add","params":[1,1]})").at("id"), 3);
  bridge.releaseSlow();
  EXPECT_EQ(parse(page.receive()).at("result"), "slow");
}

TEST(Bridge, OnePagesSlowCallsNeverHoldUpAnotherPage) {
  RunningBridge bridge;
  PageClient busy(bridge.port());
  PageClient other(bridge.port());
  for (int id = 1; id <= 16; ++id)
    busy.send(fmt::format(R"({{"jsonrpc":"2.0","id":{},"method":"block"}})", id));
  // Sixteen calls are sent and each would block if it ran, so the count stops at the number that
  // one page may run at once.
  ASSERT_TRUE(velorin::testing::waitUntil([&] { return bridge.blocked() == 4; }))
      << "one page runs four calls at once";
  EXPECT_EQ(call(other, R"({"jsonrpc":"2.0","id":17,"method":"add","params":[1,1]})").at("result"),
            2);
  // Still four after the other page's round trip: the remaining twelve calls are queued, not
  // started late.
  EXPECT_EQ(bridge.blocked(), 4);
  bridge.releaseSlow();
  // A set keeps each id once, so a call answered twice would leave fewer than sixteen ids after
  // sixteen messages.
  std::set<std::int64_t> answered;
  for (int i = 0; i < 16; ++i)
    answered.insert(parse(busy.receive()).at("id").as_int64());
  EXPECT_EQ(answered.size(), 16u);
}

// Uses up the process's file descriptors but one, until it ends.
class DescriptorShortage {
 public:
  // Lowers the limit first, so that only a few files need opening, then opens /dev/null until the
  // system refuses, and gives the last descriptor back. Exactly one is then free for whichever
  // part of the process asks first.
  DescriptorShortage() {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    // The system hands out the lowest free number, so opening and closing one file shows where the
    // free numbers begin.
    const int lowestFree = ::open("/dev/null", O_RDONLY);
    ::close(lowestFree);
    rlimit lowered = saved_;
    // The limit is one above the highest number allowed. If the lowest free number is 20, the
    // limit becomes 84 and the loop below can take at most the 64 numbers from 20 to 83.
    lowered.rlim_cur = static_cast<rlim_t>(lowestFree) + 64;
    ::setrlimit(RLIMIT_NOFILE, &lowered);
    for (int fd = ::open("/dev/null", O_RDONLY); fd >= 0; fd = ::open("/dev/null", O_RDONLY))
      fillers_.push_back(fd);
    ::close(fillers_.back());
    // The closed number must leave the list, or the destructor would close it again after
    // something else in the process had been given it.
    fillers_.pop_back();
  }
  // Frees the descriptors and puts the old limit back, so later tests in the same process are not
  // affected.
  ~DescriptorShortage() {
    for (const int fd : fillers_)
      ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &saved_);
  }

 private:
  rlimit saved_{};
  std::vector<int> fillers_;
};

// A plain blocking socket connected to the bridge (queued by the system until accepted).
int connectTo(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return fd;
  sockaddr_in address{};
  // Port and address have to be in network byte order, hence htons and htonl.
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    // The socket is closed before this return, so a failed attempt does not keep the descriptor;
    // callers need only check for a negative number.
    return -1;
  }
  return fd;
}

// Everything the peer sends until it closes, waiting at most 10 seconds for each part.
std::string readToEnd(int fd) {
  std::string received;
  char chunk[4096];
  pollfd readable{fd, POLLIN, 0};
  // The result is 1 when there is data or the peer has closed, 0 after ten seconds of silence and
  // -1 on an error. The last two end the loop with whatever has come so far, so a server that does
  // not close cannot hang the test.
  while (::poll(&readable, 1, 10'000) == 1) {
    const ssize_t size = ::read(fd, chunk, sizeof chunk);
    // A size of 0 means that the peer has closed its side, which is the normal end.
    if (size <= 0) break;
    received.append(chunk, static_cast<std::size_t>(size));
  }
  return received;
}

TEST(Bridge, WhenDescriptorsRunOutItWaitsAndAcceptsOnceOneIsFreed) {
#if defined(__SANITIZE_ADDRESS__)
  // UBSan, built in with AddressSanitizer, opens a pipe to test whether an object's memory
  // can be read before it checks its type; with no descriptor left that probe fails and it
  // reports every virtual call as one on a broken object.
  GTEST_SKIP() << "UBSan's type checks need free descriptors";
#endif
  // Without a freed descriptor it would not try again for an hour.
  RunningBridge bridge(60s, {}, 0, 1h);
  // Both pages connect before the shortage begins, because their sockets need descriptors in this
  // same process.
  PageClient calling(bridge.port());
  PageClient leaving(bridge.port());
  const std::string add = R"({"jsonrpc":"2.0","id":1,"method":"add","params":[1,1]})";
  EXPECT_EQ(call(calling, add).at("result"), 2);
  velorin::testing::ConsoleCapture printed;
  int waiting = -1;
  {
    // The shortage lasts for this block only. Test and bridge share one process, so the client
    // socket below takes the single free descriptor and leaves the bridge none with which to
    // accept it.
    const DescriptorShortage shortage;
    waiting = connectTo(bridge.port());
    ASSERT_GE(waiting, 0);
    // The bridge cannot accept it, and its thread goes on serving the open pages.
    EXPECT_EQ(call(calling, add).at("result"), 2);
  }
  // By now the shortage is over, but the connection is still queued. The request can be written
  // all the same, since the system buffers it until the bridge accepts and reads.
  const std::string request =
      "GET /bridge.js HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(bridge.port()) +
      "\r\nConnection: close\r\n\r\n";
  ASSERT_EQ(::write(waiting, request.data(), request.size()), static_cast<ssize_t>(request.size()));
  // The closing page frees a descriptor in the bridge, and that makes it try again. The retry
  // delay of an hour rules out the timer as the cause.
  leaving.close();
  const std::string answer = readToEnd(waiting);
  ::close(waiting);
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 200")) << answer;
  const std::string console = printed.text();
  // Counts how often the message was printed, moving one character past each find so that the
  // search goes on. At most two lines are allowed, so a bridge that retried in a tight loop and
  // printed each failure would fail here.
  std::size_t failures = 0;
  for (auto at = console.find("Cannot accept a connection:"); at != std::string::npos;
       at = console.find("Cannot accept a connection:", at + 1))
    ++failures;
  EXPECT_LE(failures, 2u) << console;
}

TEST(Bridge, RefusesUpgradesFromForeignOrigins) {
  RunningBridge bridge;
  const std::string port = std::to_string(bridge.port());
  for (const std::string& origin :
       std::vector<std::string>{"http://evil.example", "http://evil.example:" + port, "null",
                                "https://127.0.0.1:" + port, "http://127.0.0.1:1",
                                "http://127.0.0.1:" + port + ".evil.example", std::string()}) {
    try {
      // The constructor performs the handshake and throws when it is refused, so reaching the next
      // line already means that the origin was let in.
      PageClient page(bridge.port(), origin);
      ADD_FAILURE() << "accepted origin " << origin;
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "handshake refused with status 403") << origin;
    }
  }
  EXPECT_NO_THROW(PageClient(bridge.port(), "http://localhost:" + port));
  EXPECT_NO_THROW(PageClient(bridge.port(), "http://127.0.0.1:" + port));
}

TEST(Bridge, RefusesRequestsForAForeignHost) {
  RunningBridge bridge;
  const std::string port = std::to_string(bridge.port());
  for (const std::string& host : std::vector<std::string>{
           "evil.example:" + port, "evil.example", "127.0.0.1", "127.0.0.1:1", "localhost", ""}) {
    EXPECT_EQ(velorin::testing::httpGet(bridge.port(), "/bridge.js", {}, host).status, 403) << host;
  }
  EXPECT_EQ(httpGet(bridge.port(), "/bridge.js", {}, "LocalHost:" + port).status, 200);
}

TEST(Bridge, AnswersHostAndOriginVariantsByTheirStatus) {
  RunningBridge bridge;
  const std::string own = "127.0.0.1:" + std::to_string(bridge.port());
  // Refused requests end their connection; a served file request asks for the end itself.
  const auto get = [](const std::string& fields) {
    return "GET /bridge.js HTTP/1.1\r\n" + fields + "Connection: close\r\n\r\n";
  };
  // Builds a complete WebSocket handshake apart from Host and Origin, so the status in each case
  // depends on those two fields alone.
  const auto upgrade = [](const std::string& fields) {
    return "GET /bridge HTTP/1.1\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n"
           "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n" +
           fields + "\r\n";
  };
  // A field given twice is a malformed request and gets 400, whichever value comes first and even
  // when both are the bridge's own. A single wrong value gets 403. An Origin that differs only in
  // a capital HTTP or a closing slash is refused too, as is a Host with a dot after the port.
  const struct {
    std::string request;
    std::string status;
  } cases[] = {
      {get("Host: " + own + "\r\n"), "200"},
      {get("Host: " + own + "\r\nHost: evil.example\r\n"), "400"},
      {get("Host: evil.example\r\nHost: " + own + "\r\n"), "400"},
      {get("Host: " + own + "\r\nhost: " + own + "\r\n"), "400"},
      {get("Host: " + own + ".\r\n"), "403"},
      {get("Host: evil.example@" + own + "\r\n"), "403"},
      {get(""), "403"},
      {upgrade("Host: " + own + "\r\nOrigin: http://" + own +
               "\r\nOrigin: http://evil.example\r\n"),
       "400"},
      {upgrade("Host: " + own + "\r\nOrigin: http://evil.example\r\nOrigin: http://" + own +
               "\r\n"),
       "400"},
      {upgrade("Host: " + own + "\r\nOrigin: HTTP://" + own + "\r\n"), "403"},
      {upgrade("Host: " + own + "\r\nOrigin: http://" + own + "/\r\n"), "403"},
      {upgrade("Host: evil.example\r\nOrigin: http://" + own + "\r\n"), "403"},
      {upgrade("Host: " + own + "\r\nHost: evil.example\r\nOrigin: http://" + own + "\r\n"), "400"},
  };
  for (const auto& c : cases) {
    const std::string answer = velorin::testing::sendRaw(bridge.port(), c.request);
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 " + c.status)) << c.request << "\n" << answer;
  }
}

TEST(Bridge, ServesNothingOutsideTheWebFolder) {
  RunningBridge bridge;
  // The targets try to climb out in several spellings: plain dots, dots and slashes as percent
  // codes, a code that is itself encoded, backslashes, an absolute address and the link made by
  // WebFolder. For example, /templates/../../secret.txt goes from web/templates up to the folder
  // that holds the secret.
  for (const std::string target :
       {"/../secret.txt", "/templates/../../secret.txt", "/%2e%2e/secret.txt",
        "/%2E%2E%2Fsecret.txt", "/..%2fsecret.txt", "/templates%2f..%2f..%2fsecret.txt",
        "/link-out.txt", "/templates\\..\\..\\secret.txt", "//secret.txt", "/./bridge.js",
        "/bridge.js%00.png", "/%252e%252e/secret.txt", "secret.txt",
        "http://127.0.0.1/../secret.txt", "/templates/%2e%2e/%2e%2e/secret.txt"}) {
    const auto answer = httpGet(bridge.port(), target);
    EXPECT_TRUE(answer.status == 403 || answer.status == 404 || answer.status == 400)
        << target << " " << answer.status;
    // Checked apart from the status, because a refusal that carried the file's text in its body
    // would be just as wrong.
    EXPECT_EQ(answer.body.find("top secret"), std::string::npos) << target;
  }
}

TEST(Bridge, ServesFilesWithTypeAndRevalidation) {
  RunningBridge bridge;
  // The query plays no part in finding the file, so a page can add a version to a script's
  // address.
  const auto script = httpGet(bridge.port(), "/bridge.js?v=1");
  EXPECT_EQ(script.status, 200);
  EXPECT_EQ(script.body, "export const x = 1;\n");
  EXPECT_EQ(script.headers.at("content-type"), "text/javascript; charset=utf-8");
  EXPECT_EQ(script.headers.at("cache-control"), "no-cache");
  // Sending the etag back asks whether the file has changed. As it has not, the answer is 304.
  const auto again =
      httpGet(bridge.port(), "/bridge.js", {{"If-None-Match", script.headers.at("etag")}});
  EXPECT_EQ(again.status, 304);
  EXPECT_EQ(httpGet(bridge.port(), "/missing.js").status, 404);
  const auto root = httpGet(bridge.port(), "/");
  EXPECT_EQ(root.status, 302);
  EXPECT_EQ(root.headers.at("location"), "/templates/index.html");
}

// A browser opening a missing address sees the web folder's own not-found page in the frame
// of every page, with the status 404; a request that takes no HTML (a script, a picture, a
// program) gets the plain answer, as does every request while the folder has no such page.
TEST(Bridge, ShowsItsNotFoundPageToABrowserOpeningAMissingAddress) {
  RunningBridge bridge;
  const std::string browser = "text/html,application/xhtml+xml,*/*;q=0.8";
  // The web folder has no not_found.html yet, so even a browser gets the plain text.
  const auto before = httpGet(bridge.port(), "/templates/missing.html", {{"Accept", browser}});
  EXPECT_EQ(before.status, 404);
  EXPECT_EQ(before.body, "Not found");

  // Written while the bridge is running and used by the next request, so the bridge does not
  // settle at its start whether the page exists.
  bridge.web().write("templates/not_found.html", "<h1>No page here</h1>");
  const std::string html = "text/html; charset=utf-8";
  const std::string plain = "text/plain; charset=utf-8";
  const std::string page =
      "<html><title>Velorin</title><nav>not_found</nav><main><h1>No page here</h1></main></html>";
  const struct {
    std::string target;
    std::string accept;  // none sent when empty
    std::string type;
    std::string body;
  } cases[] = {
      {"/templates/missing.html", browser, html, page},
      {"/no/such/place?channel=1", browser, html, page},
      {"/missing.js", "*/*", plain, "Not found"},
      {"/missing.png", "image/avif,image/webp,*/*;q=0.8", plain, "Not found"},
      {"/templates/missing.html", "", plain, "Not found"},
  };
  for (const auto& c : cases) {
    std::map<std::string, std::string> headers;
    if (!c.accept.empty()) headers["Accept"] = c.accept;
    const auto answer = httpGet(bridge.port(), c.target, headers);
    EXPECT_EQ(answer.status, 404) << c.target << " " << c.accept;
    EXPECT_EQ(answer.headers.at("content-type"), c.type) << c.target << " " << c.accept;
    EXPECT_EQ(answer.body, c.body) << c.target << " " << c.accept;
  }
}

TEST(Bridge, RendersPagesInTheBaseLayout) {
  RunningBridge bridge;
  const auto page = httpGet(bridge.port(), "/templates/index.html");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.headers.at("content-type"), "text/html; charset=utf-8");
  EXPECT_EQ(page.headers.at("cache-control"), "no-store");
  // The heading from index.html stands inside the main element of base.html, and the nav partial
  // shows the page's name without its ending. The title Velorin reaches both the layout and the
  // inner page.
  EXPECT_EQ(page.body,
            "<html><title>Velorin</title><nav>index</nav><main><h1>Velorin</h1></main></html>");
  // The section is opened but not closed, so the template cannot be rendered. The answer is a 500,
  // not half a page.
  bridge.web().write("templates/broken.html", "{{#open}} never closed");
  EXPECT_EQ(httpGet(bridge.port(), "/templates/broken.html").status, 500);
}

TEST(Bridge, PageValuesReachEveryTemplateAndShowSectionsOnlyWhenGiven) {
  // No bridge is needed here: renderPage is called directly and finds the layout and the partial
  // from the page's path.
  const WebFolder web;
  // The section around the badge appears only when a value of that name is given. It sits in the
  // partial, so the test also shows that values passed for a page reach the templates included in
  // it.
  web.write("templates/nav.html", "<nav>{{#badge}}<b>{{badge}}</b>{{/badge}}</nav>");
  const auto page = web.web() / "templates" / "index.html";
  EXPECT_EQ(renderPage(page, {{"badge", "sandbox: simulated Twitch data"}}),
            "<html><title>Velorin</title><nav><b>sandbox: simulated Twitch data</b></nav>"
            "<main><h1>Velorin</h1></main></html>");
  EXPECT_EQ(renderPage(page),
            "<html><title>Velorin</title><nav></nav><main><h1>Velorin</h1></main></html>");
}

TEST(Bridge, BoundsAndSurvivesGarbage) {
  RunningBridge bridge;
  // The line is not HTTP at all, and it is still answered with a 400.
  EXPECT_TRUE(velorin::testing::sendRaw(bridge.port(), "\x01\x02 garbage\r\n\r\n")
                  .starts_with("HTTP/1.1 400"));
  const std::string hugeHeader =
      "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(bridge.port()) +
      "\r\nX-Big: " + std::string(100000, 'a') + "\r\n\r\n";
  // The server stops reading at its limit; the refusal may be lost when it closes first.
  const std::string refused = velorin::testing::sendRaw(bridge.port(), hugeHeader);
  EXPECT_TRUE(refused.empty() || refused.starts_with("HTTP/1.1 400")) << refused;

  PageClient page(bridge.port());
  try {
    // Two megabytes of spaces are more than one message may hold. Depending on timing, the bridge
    // closes the page after the send or during it; the second makes send throw, and both outcomes
    // pass.
    page.send(std::string(2 * 1024 * 1024, ' '));
    EXPECT_TRUE(page.waitForClose());
  } catch (const boost::system::system_error&) {
    // Closed while the frame was still being written.
  }
  // A fresh page must still be served after the other one was closed for its oversized message.
  PageClient next(bridge.port());
  EXPECT_EQ(call(next, R"({"jsonrpc":"2.0","id":1,"method":"add","params":[1,2]})").at("result"),
            3);
}

TEST(Bridge, AnswersFiveThousandCallsSentAtOnce) {
  RunningBridge bridge;
  PageClient page(bridge.port());
  constexpr int kCalls = 5000;
  // Each call adds 1 to its own id, so the right result can be worked out from the answer alone:
  // id 41 must bring 42.
  for (int id = 0; id < kCalls; ++id)
    page.send(fmt::format(R"({{"jsonrpc":"2.0","id":{},"method":"add","params":[{},1]}})", id, id));
  std::vector<bool> answered(kCalls, false);
  // The answers may come in any order, so each is ticked off by its id. An id out of range makes
  // at throw, and a repeated one leaves another unticked for the final count to find.
  for (int i = 0; i < kCalls; ++i) {
    const auto answer = parse(page.receive());
    const auto id = answer.at("id").as_int64();
    ASSERT_EQ(answer.at("result"), id + 1);
    answered.at(static_cast<std::size_t>(id)) = true;
  }
  EXPECT_EQ(std::count(answered.begin(), answered.end(), true), kCalls);
}

TEST(Bridge, RefusesRoughFramesAndKeepsServing) {
  RunningBridge bridge;
  PageClient page(bridge.port());
  // Lists nested 100,000 deep are well-formed JSON, yet they must be refused as unreadable, both
  // alone and inside the params of an otherwise proper call.
  const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
  const std::string deepParams = R"({"jsonrpc":"2.0","id":1,"method":"echo","params":[)" +
                                 std::string(100'000, '[') + std::string(100'000, ']') + "]}";
  // Some frames are valid JSON but do not fit the command, and get -32602 instead of -32700.
  // 9223372036854775808 is one more than a signed 64-bit integer can hold, and 1e400 is beyond the
  // range of a double. The frame with a single zero byte gives its length, because the literal
  // alone would make an empty string.
  const struct {
    std::string frame;
    int code;
  } cases[] = {
      {deep, -32700},
      {deepParams, -32700},
      {"", -32700},
      {"{", -32700},
      {std::string("\0", 1), -32700},
      {"nul", -32700},
      {R"({"jsonrpc":"2.0","id":1,"method":"add","params":[1,2]} trailing)", -32700},
      {R"({"jsonrpc":"2.0","id":1,"method":"add","params":[{},2]})", -32602},
      {R"({"jsonrpc":"2.0","id":1,"method":"add","params":[1e400,2]})", -32602},
      {R"({"jsonrpc":"2.0","id":1,"method":"add","params":[9223372036854775808,2]})", -32602},
      {R"({"jsonrpc":"2.0","id":1,"method":"greet","params":[null]})", -32602},
      {R"({"jsonrpc":"2.0","id":1,"method":"greet","params":["a","b","c"]})", -32602},
  };
  for (const auto& c : cases) {
    const auto answer = call(page, c.frame);
    // Only the first 80 characters are shown on a failure, as the nested frames are 200,000
    // characters long or more.
    EXPECT_EQ(answer.at("error").at("code"), c.code) << c.frame.substr(0, 80);
  }
  // A 50 MB message passes the limit: that page is closed, the others go on.
  PageClient flooding(bridge.port());
  try {
    flooding.send(std::string(50 * 1024 * 1024, ' '));
    EXPECT_TRUE(flooding.waitForClose());
  } catch (const boost::system::system_error&) {
    // Closed while the message was still being written.
  }
  // Uses the page from before the flood, to show that only the sender of the oversized message
  // lost its connection.
  EXPECT_EQ(call(page, R"({"jsonrpc":"2.0","id":2,"method":"add","params":[1,2]})").at("result"),
            3);
}

// The grace is just 10 ms, so a countdown that began at the start would have run out many times
// within these 200 ms. It must begin only after a page has been there.
TEST(Bridge, KeepsServingUntilAPageHasConnected) {
  RunningBridge bridge(10ms);
  EXPECT_FALSE(bridge.endsWithin(200ms));
}

TEST(Bridge, EndsWhenTheLastPageHasGone) {
  RunningBridge bridge(50ms);
  {
    // The page goes at the end of this block. The round trip comes first so that the bridge has
    // surely counted the page before it leaves.
    PageClient page(bridge.port());
    call(page, R"({"jsonrpc":"2.0","id":1,"method":"nothing"})");
  }
  EXPECT_TRUE(bridge.endsWithin(10s));
}

TEST(Bridge, KeepsServingWithoutPagesWhileTheProgramAsks) {
  std::mutex mutex;
  std::vector<bool> asked;
  std::atomic<bool> keep{true};
  // The bridge calls this while the test thread reads the same data, hence the lock around the
  // list and the atomic flag.
  RunningBridge bridge(20ms, {}, 0, 1s, [&](bool first) {
    const std::lock_guard lock(mutex);
    asked.push_back(first);
    return keep.load();
  });
  {
    PageClient page(bridge.port());
    call(page, R"({"jsonrpc":"2.0","id":1,"method":"nothing"})");
  }
  // Three questions show that the bridge asks again after each yes, not just once when the last
  // page leaves.
  ASSERT_TRUE(velorin::testing::waitUntil([&] {
    const std::lock_guard lock(mutex);
    return asked.size() >= 3;
  }));
  EXPECT_FALSE(bridge.endsWithin(0ms));
  // The next question is answered with no, which lets the bridge end although nobody calls stop.
  keep = false;
  EXPECT_TRUE(bridge.endsWithin(10s));
  const std::lock_guard lock(mutex);
  // The argument is true for the first question after the pages have gone and false for the one
  // that follows, so the program can tell a new wait from a continued one.
  EXPECT_TRUE(asked.at(0));
  EXPECT_FALSE(asked.at(1));
}

TEST(Bridge, AReloadWithinTheGracePeriodKeepsItRunning) {
  // Long enough for the page to come back even on a loaded machine.
  RunningBridge bridge(5s);
  std::optional<PageClient> page(std::in_place, bridge.port());
  call(*page, R"({"jsonrpc":"2.0","id":1,"method":"nothing"})");
  // Closing and then connecting again is what a reload looks like to the bridge: for a moment no
  // page is open, and the grace period has to bridge that gap.
  page->close();
  page.emplace(bridge.port());
  call(*page, R"({"jsonrpc":"2.0","id":1,"method":"nothing"})");
  EXPECT_FALSE(bridge.endsWithin(2s));
  // Now the page leaves for good, and the limit of ten seconds leaves room for the five seconds of
  // grace.
  page.reset();
  EXPECT_TRUE(bridge.endsWithin(10s));
}

TEST(Bridge, RefusesAnAddressThatIsTaken) {
  RunningBridge bridge;
  BridgeOptions options;
  options.webFolder = bridge.web().web();
  options.port = bridge.port();
  const CommandTable commands;
  // The constructor itself must throw, before run is called, so a program learns at once that the
  // port is in use.
  EXPECT_THROW(Bridge(options, commands), std::system_error);
}

// What an upload handler saw: the file's content and name, and the query.
struct SeenUpload {
  std::string content;
  std::filesystem::path path;
  std::map<std::string, std::string, std::less<>> query;
};

// Runs a bridge whose upload handler records what it was given and answers 202. The handler is
// called from the bridge's side while the test reads the records, so both go through mutex_.
class UploadTest : public ::testing::Test {
 protected:
  static constexpr std::uint64_t kLimit = 1000;

  RunningBridge bridge{60s,
                       [this](Upload upload) {
                         const std::lock_guard lock(mutex_);
                         // The content is read here because the file is removed once the handler
                         // lets go of it; afterwards only the recorded path is left.
                         seen_.push_back({common::readWholeFile(upload.file->path()).value_or(""),
                                          upload.file->path(), upload.query});
                         return UploadAnswer{202, boost::json::object{{"taken", true}}};
                       },
                       kLimit};
  // Declared after bridge, since the port is known only once the bridge has been built, and origin
  // in turn needs port.
  std::string port = std::to_string(bridge.port());
  std::string origin = "http://127.0.0.1:" + port;

  // Returns a copy made under the lock, so a test can look through it while further uploads come
  // in.
  std::vector<SeenUpload> seen() {
    const std::lock_guard lock(mutex_);
    return seen_;
  }
  // A missing folder counts as empty, because the folder need not exist when no upload has been
  // stored.
  bool noUploadLeft() const {
    return !std::filesystem::exists(bridge.uploads()) ||
           std::filesystem::is_empty(bridge.uploads());
  }

 private:
  std::mutex mutex_;
  std::vector<SeenUpload> seen_;
};

TEST_F(UploadTest, StreamsTheBodyIntoAFileOfItsOwnNameForTheHandler) {
  // Exactly kLimit bytes, so the test also shows that the limit itself is still allowed.
  std::string body(kLimit, '\0');
  // Multiples of 7 cut down to one byte run through all 256 values, so zeros and line ends are
  // among them and a body handled as text would come out changed. For example, i = 37 gives 259,
  // which is stored as 3.
  for (std::size_t i = 0; i < body.size(); ++i)
    body[i] = static_cast<char>(i * 7);
  const auto answer = velorin::testing::httpPost(
      bridge.port(), "/upload?channel=111&name=..%2F..%2Fsecret.txt&empty=&plus=a+b", body,
      {{"Origin", origin}});
  EXPECT_EQ(answer.status, 202);
  EXPECT_EQ(answer.headers.at("content-type"), "application/json");
  EXPECT_EQ(parse(answer.body), parse(R"({"taken":true})"));
  const auto uploads = seen();
  ASSERT_EQ(uploads.size(), 1U);
  EXPECT_EQ(uploads[0].content, body);
  // The sender's name is a parameter like any other, never the file's.
  EXPECT_EQ(uploads[0].path.parent_path(), bridge.uploads());
  EXPECT_TRUE(uploads[0].path.filename().string().starts_with("upload-"));
  // The percent codes in name are decoded to slashes, the plus becomes a space, and a parameter
  // with no value is kept as empty text.
  EXPECT_EQ(uploads[0].query,
            (std::map<std::string, std::string, std::less<>>{
                {"channel", "111"}, {"name", "../../secret.txt"}, {"empty", ""}, {"plus", "a b"}}));
  // The name pointed at this file two levels up, and its content must be as it was.
  EXPECT_EQ(common::readWholeFile(bridge.web().web().parent_path() / "secret.txt"), "top secret");
  // The handler let the file go: it is removed.
  EXPECT_TRUE(noUploadLeft());
  // An empty file is a file too.
  EXPECT_EQ(velorin::testing::httpPost(bridge.port(), "/upload", "", {{"Origin", origin}}).status,
            202);
  EXPECT_EQ(seen().at(1).content, "");
}

TEST_F(UploadTest, RefusesUploadsFromForeignPagesOrOfTheWrongKind) {
  const std::string ok(10, 'x');
  // Each case departs from an acceptable upload in its origin, host, method, query or size. Origin
  // and host faults get 403, another method 405, a query that cannot be read or repeats a name
  // 400, and a body of kLimit + 1 bytes 413.
  const struct {
    std::string what;
    std::string method;
    std::string target;
    std::map<std::string, std::string> headers;
    std::string body;
    std::optional<std::string> host;
    int status;
  } cases[] = {
      {"foreign origin", "POST", "/upload", {{"Origin", "http://evil.example"}}, ok, {}, 403},
      {"foreign origin, same host name",
       "POST",
       "/upload",
       {{"Origin", "http://127.0.0.1:" + port + ".evil.example"}},
       ok,
       {},
       403},
      {"origin over https",
       "POST",
       "/upload",
       {{"Origin", "https://127.0.0.1:" + port}},
       ok,
       {},
       403},
      {"no origin", "POST", "/upload", {}, ok, {}, 403},
      {"null origin", "POST", "/upload", {{"Origin", "null"}}, ok, {}, 403},
      {"foreign host", "POST", "/upload", {{"Origin", origin}}, ok, "evil.example:" + port, 403},
      {"not a POST", "GET", "/upload", {{"Origin", origin}}, "", {}, 405},
      {"a PUT", "PUT", "/upload", {{"Origin", origin}}, ok, {}, 405},
      {"malformed query", "POST", "/upload?name=%zz", {{"Origin", origin}}, ok, {}, 400},
      {"a parameter twice", "POST", "/upload?a=1&a=2", {{"Origin", origin}}, ok, {}, 400},
      {"too large by its length",
       "POST",
       "/upload",
       {{"Origin", origin}},
       std::string(kLimit + 1, 'x'),
       {},
       413},
  };
  // The GET case is sent with no body at all, while the others send theirs even when it is to be
  // refused.
  for (const auto& c : cases) {
    const auto answer = velorin::testing::httpRequest(
        bridge.port(), c.method, c.target, c.method == "GET" ? std::nullopt : std::optional(c.body),
        c.headers, c.host);
    EXPECT_EQ(answer.status, c.status) << c.what;
  }
  // A body without a length is bounded as it arrives.
  const std::string chunk(600, 'x');
  // Chunk sizes are written in hexadecimal, so 258 stands for the 600 bytes of each chunk. The
  // first fits within the limit of 1000 and the second brings the total to 1200, so the refusal
  // has to come after part of the body has been accepted.
  const std::string chunked = velorin::testing::sendRaw(
      bridge.port(), fmt::format("POST /upload HTTP/1.1\r\nHost: 127.0.0.1:{}\r\nOrigin: {}\r\n"
                                 "Transfer-Encoding: chunked\r\n\r\n258\r\n{}\r\n258\r\n{}\r\n"
                                 "0\r\n\r\n",
                                 port, origin, chunk, chunk));
  EXPECT_TRUE(chunked.starts_with("HTTP/1.1 413")) << chunked;
  // None of the refused uploads reached the handler, and the partly received one left no file
  // behind.
  EXPECT_TRUE(seen().empty());
  EXPECT_TRUE(noUploadLeft());
}

// The request has the bridge's own origin and would be accepted if a handler were set, so the 404
// comes from the missing handler alone.
TEST(Bridge, WithoutAnUploadHandlerThereIsNoUpload) {
  RunningBridge bridge;
  const std::string origin = "http://127.0.0.1:" + std::to_string(bridge.port());
  EXPECT_EQ(velorin::testing::httpPost(bridge.port(), "/upload", "x", {{"Origin", origin}}).status,
            404);
}

}  // namespace
}  // namespace velorin::bridge
