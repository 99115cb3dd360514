/*
 * Keeps the address and process id of the serving program in one ini section and judges whether
 * such a record still describes a live server. What readInstanceFile returns can go straight into
 * runningInstanceUrl, which tests the process first and the address second. An unreadable or
 * incomplete file gives no record instead of an exception, while errors from writing reach the
 * caller.
 */
#include "app/instance_file.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <charconv>

#include "config/ini.h"

namespace velorin::app {
namespace {

constexpr std::string_view kSection = "instance";

// Takes the whole text or nothing: as a uint16_t, "8080" gives 8080, but "80x" stops before the
// end and "70000" is out of range, so both give nothing.
template <typename Number>
std::optional<Number> number(const std::optional<std::string>& text) {
  Number value{};
  if (!text || text->empty()) return std::nullopt;
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
  if (error != std::errc() || end != text->data() + text->size()) return std::nullopt;
  return value;
}

bool processRuns(pid_t pid) {
  // Zero and negative numbers are refused because kill takes them for process groups. The
  // program's own pid is refused because a stale record may hold a number that the system has
  // since given to this process.
  if (pid <= 0 || pid == ::getpid()) return false;
  // Signal 0 delivers nothing and only tests for the process; EPERM means that it exists but
  // belongs to another user.
  return ::kill(pid, 0) == 0 || errno == EPERM;
}

bool isIpv6(const std::string& host) {
  return host.find(':') != std::string::npos;
}

// Whether a server takes connections at the address (loopback: the answer is immediate).
bool takesConnections(const std::string& host, std::uint16_t port) {
  sockaddr_storage storage{};
  socklen_t size = 0;
  if (isIpv6(host)) {
    auto& address = reinterpret_cast<sockaddr_in6&>(storage);
    address.sin6_family = AF_INET6;
    address.sin6_port = htons(port);
    if (::inet_pton(AF_INET6, host.c_str(), &address.sin6_addr) != 1) return false;
    size = sizeof address;
  } else {
    auto& address = reinterpret_cast<sockaddr_in&>(storage);
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    // inet_pton reads numeric addresses only, so a host name ends here with false.
    if (::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) return false;
    size = sizeof address;
  }
  const int socket = ::socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socket < 0) return false;
  const bool connected = ::connect(socket, reinterpret_cast<const sockaddr*>(&storage), size) == 0;
  ::close(socket);
  return connected;
}

}  // namespace

std::optional<InstanceRecord> readInstanceFile(const std::filesystem::path& file) {
  config::Ini ini;
  try {
    ini = config::Ini::readFile(file);
  } catch (const config::IniError&) {
    return std::nullopt;
  }
  const auto host = ini.get(kSection, "host");
  const auto port = number<std::uint16_t>(ini.get(kSection, "port"));
  // Host and port are both required, but a missing or malformed pid only leaves the record without
  // a holder.
  if (!host || !port || *port == 0) return std::nullopt;
  return InstanceRecord{*host, *port, number<pid_t>(ini.get(kSection, "pid"))};
}

void writeInstanceFile(const InstanceRecord& record, const std::filesystem::path& file) {
  config::Ini ini;
  ini.addSection(kSection);
  ini.set(kSection, "host", record.host);
  ini.set(kSection, "port", std::to_string(record.port));
  // Without a pid the key is left out, and readInstanceFile then gives an empty pid again: the
  // address is remembered while nobody holds the lock.
  if (record.pid) ini.set(kSection, "pid", std::to_string(*record.pid));
  config::replaceSettingsFile(file, ini);
}

std::optional<std::string> runningInstanceUrl(const std::optional<InstanceRecord>& record,
                                              std::string_view startPage) {
  if (!record || !record->pid || !processRuns(*record->pid)) return std::nullopt;
  // A running pid is not enough, since the system may have given the number to an unrelated
  // process.
  if (!takesConnections(record->host, record->port)) return std::nullopt;
  const std::string host = isIpv6(record->host) ? "[" + record->host + "]" : record->host;
  return fmt::format("http://{}:{}/{}", host, record->port, startPage);
}

}  // namespace velorin::app
