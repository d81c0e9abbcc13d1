#pragma once
// The one error type of the JSON reader: a message and the position at which
// reading stopped.

#include <cstdint>
#include <string>

namespace vk::json {

// A reader failure. `line` and `column` count from 1; a column of 0 stands
// before the first byte of its line, and columns count bytes. `line` 0 means the
// failure carries no position (an error found after its value was read, with
// no enclosing container left to place it).
struct Error {
  std::string message;
  std::uint64_t line = 0;
  std::uint64_t column = 0;

  bool has_position() const { return line != 0; }
  // "{message} at line {line} column {column}", or the message alone when the
  // error has no position.
  std::string to_string() const;

  friend bool operator==(const Error&, const Error&) = default;
};

}  // namespace vk::json
