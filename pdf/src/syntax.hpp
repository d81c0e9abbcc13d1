// PDF syntax: the byte classes, and the parser of one value at a position.
// The parser enforces the nesting limit as it descends and charges every
// name, string and key byte to the payload budget, so no input can exhaust
// the stack or memory before a limit says no.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "vk/pdf/object.hpp"
#include "vk/pdf/reader.hpp"

namespace vk::pdf::detail {

inline bool is_white(unsigned char c) {
  return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}
inline bool is_delimiter(unsigned char c) {
  return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' ||
         c == '/' || c == '%';
}
inline bool is_regular(unsigned char c) { return !is_white(c) && !is_delimiter(c); }

inline ReaderError malformed(std::string message) { return {ReaderErrorKind::Malformed, std::move(message)}; }

// A name as PDF syntax writes it ("/Flate#20Decode"): every byte outside the
// printable regular ASCII characters, and '#', as '#' and two hex digits. The
// bytes of a name are the document's own, so a message that quotes one quotes
// it this way and stays printable UTF-8 whatever the document holds.
std::string name_text(std::string_view bytes);

// Running totals of one read, shared by every parse and decode.
struct Budget {
  std::uint64_t decoded = 0;
  std::uint64_t max_decoded = 0;
  std::uint64_t payload = 0;
  std::uint64_t max_payload = 0;
  bool count_payload = true;  // also gates the value count
  std::uint64_t values = 0;
  std::uint64_t max_values = 0;

  std::expected<void, ReaderError> add_payload(std::uint64_t n);
  std::expected<void, ReaderError> add_value();
  // Room left for decoded output.
  std::uint64_t decoded_room() const { return max_decoded > decoded ? max_decoded - decoded : 0; }
};

class Parser {
 public:
  Parser(std::string_view data, std::size_t pos, Budget& budget, std::uint32_t max_depth)
      : data_(data), pos_(pos), budget_(budget), max_depth_(max_depth) {}

  std::size_t pos() const { return pos_; }
  void seek(std::size_t pos) { pos_ = pos; }
  bool at_end() const { return pos_ >= data_.size(); }

  // Skips white space and comments.
  void skip_space();
  // The keyword at the position, followed by a non-regular byte or the end.
  bool keyword(std::string_view word);
  // An unsigned decimal integer token.
  std::optional<std::uint64_t> unsigned_number();

  // One value at `depth` (white space before it skipped).
  std::expected<Object, ReaderError> value(std::uint32_t depth);
  // "n g obj" header; the numbers.
  std::expected<ObjectId, ReaderError> object_header();

 private:
  std::expected<Object, ReaderError> number_or_reference();
  std::expected<Object, ReaderError> literal_string();
  std::expected<Object, ReaderError> hex_string();
  std::expected<std::string, ReaderError> name_bytes();
  std::expected<Object, ReaderError> dictionary(std::uint32_t depth);
  std::expected<Object, ReaderError> array(std::uint32_t depth);

  std::string_view data_;
  std::size_t pos_;
  Budget& budget_;
  std::uint32_t max_depth_;
};

}  // namespace vk::pdf::detail
