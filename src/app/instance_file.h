#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "config/settings_folder.h"

namespace velorin::app {

using config::instanceFile;

// What "instance.ini" holds: the address the pages were served at last, and the
// process id of the program while it serves them. It is the one-program lock (a program
// that serves holds it with its pid) and the memory of the port, so that a restart serves
// at the same address and open pages find it again.
struct InstanceRecord {
  std::string host;
  std::uint16_t port = 0;
  std::optional<pid_t> pid;  // absent once the program has ended

  bool operator==(const InstanceRecord&) const = default;
};

// The record in `file`; nothing when there is none or it cannot be read (a damaged file is
// a lock nobody holds).
std::optional<InstanceRecord> readInstanceFile(const std::filesystem::path& file = instanceFile());

// Replaces the file whole and atomically; its folder is created when missing. Throws
// std::system_error.
void writeInstanceFile(const InstanceRecord& record,
                       const std::filesystem::path& file = instanceFile());

// The start page of another program that serves from this folder now: the record's process
// runs and its address takes connections. Nothing when the lock is free or stale.
std::optional<std::string> runningInstanceUrl(const std::optional<InstanceRecord>& record,
                                              std::string_view startPage);

}  // namespace velorin::app
