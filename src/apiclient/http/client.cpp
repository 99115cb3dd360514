#include "apiclient/http/client.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "apiclient/errors.h"
#include "common/text.h"

namespace velorin::apiclient::http {

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr long MAX_REDIRECTS = 10;
// Longest single wait for socket activity when no read limit asks for a shorter one.
constexpr int MAX_POLL_MS = 1000;
// Receive buffer of a transfer. Large answers (chat replay pages of about 100 KB) then
// arrive in a few reads instead of one per 16 KB, each read a system call and a wake-up.
constexpr long RECEIVE_BUFFER_BYTES = 256 * 1024;

void initialiseCurlOnce() {
  static const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (result != CURLE_OK) throw std::runtime_error("libcurl cannot be initialised");
}

// The curl handles of one thread: a multi handle, whose connection pool outlives each
// request, and the one easy handle that carries each request in turn.
class ThreadHandles {
 public:
  ThreadHandles() : _multi(curl_multi_init()), _easy(curl_easy_init()) {
    if (_multi == nullptr || _easy == nullptr) {
      cleanup();
      throw std::runtime_error("libcurl handles cannot be created");
    }
  }
  ~ThreadHandles() { cleanup(); }
  ThreadHandles(const ThreadHandles&) = delete;
  ThreadHandles& operator=(const ThreadHandles&) = delete;

  CURLM* multi() const { return _multi; }
  CURL* easy() const { return _easy; }
  char* errorText() { return _errorText; }

 private:
  void cleanup() {
    if (_easy != nullptr) curl_easy_cleanup(_easy);
    if (_multi != nullptr) curl_multi_cleanup(_multi);
  }

  CURLM* _multi;
  CURL* _easy;
  char _errorText[CURL_ERROR_SIZE] = "";
};

ThreadHandles& threadHandles() {
  initialiseCurlOnce();
  thread_local ThreadHandles handles;
  return handles;
}

struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

// Clears the easy handle's options at both ends of a request, so that it never keeps
// pointers to one request's buffers and callbacks beyond it. The multi handle's connection
// pool survives the reset.
class CleanHandle {
 public:
  explicit CleanHandle(ThreadHandles& handles) : _easy(handles.easy()) {
    curl_easy_reset(_easy);
    handles.errorText()[0] = '\0';
  }
  ~CleanHandle() { curl_easy_reset(_easy); }
  CleanHandle(const CleanHandle&) = delete;
  CleanHandle& operator=(const CleanHandle&) = delete;

 private:
  CURL* _easy;
};

// Keeps the easy handle attached to the multi handle for the length of one transfer.
class Attachment {
 public:
  Attachment(CURLM* multi, CURL* easy) : _multi(multi), _easy(easy) {
    if (curl_multi_add_handle(_multi, _easy) != CURLM_OK) {
      throw std::runtime_error("libcurl cannot start a transfer");
    }
  }
  ~Attachment() { curl_multi_remove_handle(_multi, _easy); }
  Attachment(const Attachment&) = delete;
  Attachment& operator=(const Attachment&) = delete;

 private:
  CURLM* _multi;
  CURL* _easy;
};

bool hasLineBreak(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos;
}

Slist headerList(const Headers& headers) {
  Slist list;
  for (const auto& [name, value] : headers) {
    if (name.empty() || hasLineBreak(name) || hasLineBreak(value) ||
        name.find(':') != std::string::npos) {
      throw std::invalid_argument("invalid HTTP header field: " + name);
    }
    // "Name;" is curl's way to send a field with an empty value ("Name:" would drop it).
    const std::string line = value.empty() ? name + ";" : name + ": " + value;
    curl_slist* appended = curl_slist_append(list.get(), line.c_str());
    if (appended == nullptr) throw std::bad_alloc();
    list.release();
    list.reset(appended);
  }
  return list;
}

// What one transfer collects; the callbacks run on the sending thread.
struct Exchange {
  explicit Exchange(bool padded_) : padded(padded_) {}

  Response response;
  // A padded body is received straight into the memory it is kept in, sized from the
  // announced length instead of growing.
  const bool padded;
  common::PaddedTextBuilder text;
  SteadyClock::time_point lastActivity = SteadyClock::now();
  bool requestSent = false;

  void headerLine(std::string_view line) {
    lastActivity = SteadyClock::now();
    line = common::trim(line);
    if (line.starts_with("HTTP/")) {
      // A new answer begins (after a redirect or an interim answer): keep only the last.
      response.headers.clear();
      response.body.clear();
      text.clear();
      return;
    }
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return;
    const auto name = common::trim(line.substr(0, colon));
    const auto value = common::trim(line.substr(colon + 1));
    if (sameHeaderName(name, "Content-Length")) reserveBody(value);
    response.headers.add(std::string(name), std::string(value));
  }

  void reserveBody(std::string_view length) {
    constexpr std::int64_t MAX_RESERVE = 64 * 1024 * 1024;
    const auto size = common::parseWholeNumber(length);
    if (!size || *size <= 0) return;
    const auto bytes = static_cast<std::size_t>(std::min(*size, MAX_RESERVE));
    if (padded) {
      text.reserve(bytes);
    } else {
      response.body.reserve(bytes);
    }
  }

  void bodyPart(std::string_view part) {
    lastActivity = SteadyClock::now();
    if (padded) {
      text.append(part);
    } else {
      response.body.append(part);
    }
  }
};

size_t onHeader(char* data, size_t size, size_t count, void* user) {
  static_cast<Exchange*>(user)->headerLine(std::string_view(data, size * count));
  return size * count;
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
  static_cast<Exchange*>(user)->bodyPart(std::string_view(data, size * count));
  return size * count;
}

int onRequestReady(void* user, char*, char*, int, int) {
  auto* exchange = static_cast<Exchange*>(user);
  exchange->requestSent = true;
  exchange->lastActivity = SteadyClock::now();
  return CURL_PREREQFUNC_OK;
}

template <typename T>
void setOption(CURL* easy, CURLoption option, T value) {
  const CURLcode result = curl_easy_setopt(easy, option, value);
  if (result != CURLE_OK) {
    throw std::runtime_error(fmt::format("libcurl option {} refused: {}", static_cast<int>(option),
                                         curl_easy_strerror(result)));
  }
}

void setMethodAndBody(CURL* easy, const Request& request) {
  if (request.method == "GET" && !request.body) {
    setOption(easy, CURLOPT_HTTPGET, 1L);
    return;
  }
  if (request.method == "POST") {
    setOption(easy, CURLOPT_POST, 1L);
  } else {
    setOption(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  const std::string_view body = request.body ? std::string_view(*request.body) : "";
  setOption(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  setOption(easy, CURLOPT_POSTFIELDS, body.data());
}

[[noreturn]] void throwFailure(CURLcode result, const char* detail, const Request& request) {
  const std::string message =
      fmt::format("{} {}: {}", request.method, addressForMessages(request.url),
                  detail[0] != '\0' ? detail : curl_easy_strerror(result));
  switch (result) {
    case CURLE_OPERATION_TIMEDOUT:
      throw RequestTimeout(message);
    case CURLE_ABORTED_BY_CALLBACK:
      throw RequestCancelled(message);
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_BAD_FUNCTION_ARGUMENT:
      throw std::invalid_argument(message);
    default:
      throw ConnectError(message);
  }
}

// Drives the transfer until it ends; a read limit is checked between socket waits so that
// it holds to the millisecond.
CURLcode perform(CURLM* multi, CURL* easy, const Request& request, Exchange& exchange) {
  const Attachment attachment(multi, easy);
  const auto& readLimit = request.timeouts.read;
  for (;;) {
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) return CURLE_FAILED_INIT;
    if (running == 0) break;
    if (request.cancelled && request.cancelled()) return CURLE_ABORTED_BY_CALLBACK;
    int waitMs = MAX_POLL_MS;
    if (readLimit && exchange.requestSent) {
      const auto idle = SteadyClock::now() - exchange.lastActivity;
      if (idle >= *readLimit) return CURLE_OPERATION_TIMEDOUT;
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*readLimit - idle);
      waitMs = static_cast<int>(std::clamp<std::int64_t>(left.count(), 1, MAX_POLL_MS));
    }
    if (curl_multi_poll(multi, nullptr, 0, waitMs, nullptr) != CURLM_OK) return CURLE_FAILED_INIT;
  }
  int queued = 0;
  while (const CURLMsg* message = curl_multi_info_read(multi, &queued)) {
    if (message->msg == CURLMSG_DONE && message->easy_handle == easy) return message->data.result;
  }
  return CURLE_FAILED_INIT;
}

}  // namespace

Client::Client(ClientOptions options) : _options(std::move(options)) {}

Response Client::send(const Request& request) const {
  ThreadHandles& handles = threadHandles();
  CURL* easy = handles.easy();
  const CleanHandle clean(handles);

  Exchange exchange(request.padded_body);
  const std::string url = request.fullUrl();
  const Slist headers = headerList(request.headers);

  setOption(easy, CURLOPT_URL, url.c_str());
  setOption(easy, CURLOPT_NOSIGNAL, 1L);
  setOption(easy, CURLOPT_BUFFERSIZE, RECEIVE_BUFFER_BYTES);
  setOption(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  setOption(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  setOption(easy, CURLOPT_FOLLOWLOCATION, 1L);
  setOption(easy, CURLOPT_MAXREDIRS, MAX_REDIRECTS);
  setOption(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  setOption(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  if (_options.ca_file) setOption(easy, CURLOPT_CAINFO, _options.ca_file->c_str());
  setOption(easy, CURLOPT_HTTPHEADER, headers.get());
  setOption(easy, CURLOPT_ERRORBUFFER, handles.errorText());
  setOption(easy, CURLOPT_HEADERFUNCTION, &onHeader);
  setOption(easy, CURLOPT_HEADERDATA, &exchange);
  setOption(easy, CURLOPT_WRITEFUNCTION, &onBody);
  setOption(easy, CURLOPT_WRITEDATA, &exchange);
  setOption(easy, CURLOPT_PREREQFUNCTION, &onRequestReady);
  setOption(easy, CURLOPT_PREREQDATA, &exchange);
  if (request.timeouts.connect) {
    // curl reads 0 as "no limit"; the shortest real limit is one millisecond.
    setOption(easy, CURLOPT_CONNECTTIMEOUT_MS,
              static_cast<long>(std::max<std::int64_t>(request.timeouts.connect->count(), 1)));
  }
  setMethodAndBody(easy, request);

  const CURLcode result = perform(handles.multi(), easy, request, exchange);
  if (result != CURLE_OK) throwFailure(result, handles.errorText(), request);

  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  exchange.response.status = static_cast<int>(status);
  if (exchange.padded) exchange.response.text = exchange.text.finish();
  return std::move(exchange.response);
}

}  // namespace velorin::apiclient::http
