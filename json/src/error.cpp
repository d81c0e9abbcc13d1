/*
 * Renders an Error as its message followed by its position, or as the bare message when line is 0,
 * meaning none.
 */
#include "vk/json/error.hpp"

namespace vk::json {

std::string Error::to_string() const {
  if (line == 0) return message;
  const std::string where = " at line " + std::to_string(line) + " column " + std::to_string(column);
  std::string s;
  s.reserve(message.size() + where.size());
  s.append(message.data(), message.size());
  s.append(where.data(), where.size());
  return s;
}

}  // namespace vk::json
