/*
 * Exercises the HTTP client over real sockets on the loopback address: what it sends, what it
 * hands back, and which error a failure turns into. Most tests script an answer on a local Server,
 * send a request and inspect what the server received. RawSocket takes the place of the server
 * where a connection must be refused or hang. A set of parameterised cases checks which TLS
 * certificates are accepted.
 */
#include "apiclient/http/client.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "apiclient/errors.h"
#include "fake_twitch/certificate.h"
#include "sandbox/server.h"
#include "support/temp_dir.h"

namespace velorin::apiclient::http {
namespace {

using namespace std::chrono_literals;
using sandbox::Reply;
using sandbox::Server;

// A TCP socket on 127.0.0.1 for tests that need a port that behaves badly. Closed on exit.
class RawSocket {
 public:
  RawSocket() : _fd(::socket(AF_INET, SOCK_STREAM, 0)) {
    // The port stays zero, so the system picks a free one at bind. getsockname then reads back
    // which one it was, and tests cannot collide over a fixed port.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (_fd < 0 || ::bind(_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      throw std::runtime_error("cannot bind a test socket");
    }
    socklen_t length = sizeof address;
    ::getsockname(_fd, reinterpret_cast<sockaddr*>(&address), &length);
    _port = ntohs(address.sin_port);
  }
  ~RawSocket() { ::close(_fd); }
  // The destructor closes the descriptor, so a copy would close it a second time, possibly after
  // the number had gone to another socket.
  RawSocket(const RawSocket&) = delete;
  RawSocket& operator=(const RawSocket&) = delete;

  int fd() const { return _fd; }
  unsigned short port() const { return _port; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(_port) + "/"; }

 private:
  int _fd;
  unsigned short _port = 0;
};

// Leaves the method at its default, which the server records as GET. Tests change the other parts
// on the result.
Request get(const std::string& url) {
  Request request;
  request.url = url;
  return request;
}

TEST(HttpClient, GetSendsOrderedQueryAndHeadersAndReadsTheAnswer) {
  Server server;
  Reply reply = Reply::json(R"({"ok":true})", 203);
  reply.headers.add("Ratelimit-Remaining", "7");
  server.script("GET", "/helix/users", {reply});

  Request request = get(server.base_url() + "/helix/users");
  // The order and the repeated id must survive: id=2 stays ahead of id=1, and the blank in "b c"
  // travels as a plus sign.
  request.query = {{"login", "b c"}, {"id", "2"}, {"id", "1"}};
  request.headers = {{"Client-ID", "abc"}, {"X-Empty", ""}};
  const Response response = Client().send(request);

  EXPECT_EQ(response.status, 203);
  EXPECT_EQ(response.body, R"({"ok":true})");
  // Names are looked up here in a different case than they were added, because HTTP header names
  // do not depend on letter case.
  EXPECT_EQ(response.headers.find("ratelimit-remaining"), "7");
  EXPECT_EQ(response.headers.find("CONTENT-TYPE"), "application/json");
  const auto received = server.requests();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].method, "GET");
  EXPECT_EQ(received[0].query, "login=b+c&id=2&id=1");
  EXPECT_EQ(received[0].headers.find("client-id"), "abc");
  EXPECT_EQ(received[0].headers.find("X-Empty"), "");
}

TEST(HttpClient, PostSendsItsBody) {
  Server server;
  server.script("POST", "/token", {Reply::json("{}")});
  Request request = get(server.base_url() + "/token");
  request.method = "POST";
  request.body = "a=1&b=2";
  request.headers.add("Content-Type", "application/x-www-form-urlencoded");
  EXPECT_EQ(Client().send(request).status, 200);
  const auto received = server.requests();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].method, "POST");
  EXPECT_EQ(received[0].body, "a=1&b=2");
}

TEST(HttpClient, FollowsRedirectsAndKeepsOnlyTheFinalHeaders) {
  Server server;
  Reply moved = Reply::text(302);
  // The target is a path without a host, so the client has to resolve it against the address of
  // the first request.
  moved.headers.add("Location", "/new");
  moved.headers.add("X-Old", "1");
  server.script("GET", "/old", {moved});
  server.script("GET", "/new", {Reply::text(200, "here")});
  const Response response = Client().send(get(server.base_url() + "/old"));
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, "here");
  EXPECT_FALSE(response.headers.contains("X-Old"));
}

TEST(HttpClient, ErrorStatusesAreAnswersNotErrors) {
  Server server;
  EXPECT_EQ(Client().send(get(server.base_url() + "/nowhere")).status, 404);
}

TEST(HttpClient, RequestsOnOneThreadReuseTheConnection) {
  Server server;
  server.script("GET", "/a", {Reply::text(200, "x")});
  // The same client serves the three calls. Three requests over one connection show that the
  // connection is kept open between them.
  const Client client;
  for (int i = 0; i < 3; ++i)
    client.send(get(server.base_url() + "/a"));
  EXPECT_EQ(server.request_count(), 3u);
  EXPECT_EQ(server.connection_count(), 1u);
}

TEST(HttpClient, RefusedConnectionIsAConnectError) {
  // The socket is bound but never set to listen. The port is thus taken by nobody else, and a
  // connect to it is refused at once.
  const RawSocket notListening;
  EXPECT_THROW(Client().send(get(notListening.url())), ConnectError);
}

TEST(HttpClient, AnswerBrokenOffMidwayIsAConnectError) {
  Server server;
  Reply broken = Reply::text(200, std::string(1000, 'x'));
  // Only 10 of the 1000 body bytes arrive before the connection closes. A successful status must
  // not let the partial body pass for a whole one.
  broken.drop_after_body_bytes = 10;
  server.script("GET", "/broken", {broken});
  EXPECT_THROW(Client().send(get(server.base_url() + "/broken")), ConnectError);
}

TEST(HttpClient, ReadLimitEndsAStalledExchange) {
  Server server;
  Reply slow = Reply::text(200, "late");
  // The answer comes long after the read limit, so that a loaded machine still tells them
  // apart.
  slow.delay = 2s;
  server.script("GET", "/slow", {slow});
  Request request = get(server.base_url() + "/slow");
  request.timeouts.read = 50ms;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_THROW(Client().send(request), RequestTimeout);
  // The bound lies between the 50 ms limit and the 2 s delay. Staying below it proves that the
  // limit ended the exchange and not the late answer.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1500ms);

  // With a limit far above the delay the same slow answer is read to its end, so slowness alone is
  // not an error.
  request.timeouts.read = 30s;
  EXPECT_EQ(Client().send(request).body, "late");
}

TEST(HttpClient, ConnectLimitEndsAConnectThatHangsAsARequestTimeout) {
  // A listening socket whose accept queue is full drops further connection attempts
  // silently, so the next connect hangs.
  const RawSocket full;
  ASSERT_EQ(::listen(full.fd(), 0), 0);
  // The fillers must live until the test ends. Destroying one closes its socket, which could free
  // a place in the queue and let the connect under test through.
  std::vector<std::unique_ptr<RawSocket>> fillers;
  // The connects are non-blocking because the later ones are expected to hang as well. Their
  // results do not matter, only that they occupy the queue.
  for (int i = 0; i < 3; ++i) {
    auto filler = std::make_unique<RawSocket>();
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(full.port());
    ::fcntl(filler->fd(), F_SETFL, O_NONBLOCK);
    ::connect(filler->fd(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    fillers.push_back(std::move(filler));
  }
  Request request = get(full.url());
  request.timeouts.connect = 100ms;
  EXPECT_THROW(Client().send(request), RequestTimeout);
}

TEST(HttpClient, HeaderWithLineBreakIsRefused) {
  Server server;
  Request request = get(server.base_url() + "/");
  // Sent as it stands, the line break would end this header and begin a second one named Injected.
  // The request is refused before anything leaves the client.
  request.headers.add("X-Test", "a\r\nInjected: yes");
  EXPECT_THROW(Client().send(request), std::invalid_argument);
  EXPECT_EQ(server.request_count(), 0u);
}

// One certificate and the expected outcome: subjectAltName is the host it is made out to, trusted
// decides whether the client is given it as its CA file, and accepted says whether the request
// must succeed.
struct CertificateCase {
  const char* name;
  const char* subjectAltName;
  bool trusted;
  bool accepted;

  // GoogleTest finds this by its name and argument types and prints the case name in messages
  // instead of the bytes of the struct.
  friend void PrintTo(const CertificateCase& c, std::ostream* out) { *out << c.name; }
};

class HttpsClient : public ::testing::TestWithParam<CertificateCase> {};

TEST_P(HttpsClient, VerifiesTheServerCertificate) {
  const testing::TempDir dir;
  const auto tls =
      testing::fake_twitch::makeCertificate(dir.path(), "server", GetParam().subjectAltName);
  Server server(tls);
  server.script("GET", "/secure", {Reply::text(200, "secret")});
  ClientOptions options;
  // The server's own certificate serves as the CA file. Without it the client has no reason to
  // trust the newly made certificate.
  if (GetParam().trusted) options.ca_file = tls.certificate;
  const Client client(options);
  if (GetParam().accepted) {
    EXPECT_EQ(client.send(get(server.base_url() + "/secure")).body, "secret");
    EXPECT_EQ(server.request_count(), 1u);
  } else {
    EXPECT_THROW(client.send(get(server.base_url() + "/secure")), ConnectError);
    // The certificate is checked during the TLS handshake, before HTTP begins, so a rejected
    // server never gets to see the request.
    EXPECT_EQ(server.request_count(), 0u);
  }
}

// Trust and a matching address are both needed. OtherHost is trusted but made out to another name,
// and NotTrusted fits the address but is not given as CA file. Case names become part of the test
// names, so they have to be unique and free of blanks.
INSTANTIATE_TEST_SUITE_P(
    Certificates, HttpsClient,
    ::testing::Values(CertificateCase{"MatchingAndTrusted", "IP:127.0.0.1", true, true},
                      CertificateCase{"OtherHost", "DNS:other.invalid", true, false},
                      CertificateCase{"NotTrusted", "IP:127.0.0.1", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velorin::apiclient::http
