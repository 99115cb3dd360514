/*
 * Composes the full error text once, at construction, and keeps file, position and reason beside
 * it, so that a caller can use each without taking the text apart.
 */
#include "chatfile/chat_file_error.h"

#include <fmt/format.h>

namespace velorin::chatfile {
namespace {

std::string messageOf(std::string_view file, const std::optional<TextPosition>& position,
                      std::string_view reason) {
  if (!position) return fmt::format("{}: {}", file, reason);
  // Column 0 stands for a whole line, so the text names no column.
  if (position->column == 0) return fmt::format("{}: line {}: {}", file, position->line, reason);
  return fmt::format("{}: line {}, column {}: {}", file, position->line, position->column, reason);
}

}  // namespace

ChatFileError::ChatFileError(std::string_view file, std::optional<TextPosition> position,
                             std::string_view reason)
    : std::runtime_error(messageOf(file, position, reason)),
      _file(file),
      _position(position),
      _reason(reason) {}

}  // namespace velorin::chatfile
