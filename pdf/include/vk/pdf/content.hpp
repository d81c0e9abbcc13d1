// The content-stream tokenizer: a page program's bytes as a list of
// operations, each an operator with the operands that precede it.
//
//   auto ops = vk::pdf::parse_content_stream("q\n612 0 0 792 0 0 cm\n/Im0 Do\nQ", {});
//   // ops->size() == 4; (*ops)[1].op == "cm"; (*ops)[1].operands.size() == 6
//   bool same = vk::pdf::same_object(a, b);   // Reals as 32-bit floats, Names by bytes
//
// Operands are read by the object parser of the reader (numbers, names,
// strings, arrays, dictionaries, true, false, null); any other run of regular
// bytes is an operator. The data of an inline image (between "ID" and "EI")
// becomes the single String operand of the "ID" operation. Limits are checked
// while reading: nesting, operand values, payload bytes, operations.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "vk/pdf/object.hpp"
#include "vk/pdf/reader.hpp"

namespace vk::pdf {

struct ContentOperation {
  std::string op;  // the operator's bytes, e.g. "cm"
  Array operands;  // in the order written
};

struct ContentLimits {
  // Operations in one stream.
  std::uint64_t max_operations = 1'000'000;
  // Operand values (every array element and dictionary value counts).
  std::uint64_t max_values = 4'000'000;
  // Bytes held in names, strings and dictionary keys.
  std::uint64_t max_payload_bytes = 134'217'728;
  // Nesting of operand values: an operand at depth 0.
  std::uint32_t max_depth = 128;
};

// Why a content stream was refused. message() is the text the raster
// verification quotes.
//
//   ContentError::unexpected_delimiter(4).message();   // "unexpected delimiter at offset 4"
class ContentError {
 public:
  enum class Kind : std::uint8_t {
    Operand,                 // Operand: the object parser refused an operand or a limit of it
    TooManyOperations,       // OperationLimit
    UnexpectedDelimiter,     // Offset: a delimiter that starts no operand
    InlineImageSeparator,    // None: "ID" not followed by one white-space byte
    InlineImageUnterminated, // None: inline image data with no "EI"
    TrailingOperands,        // None: operands after the last operator
  };
  struct None {
    friend bool operator==(const None&, const None&) = default;
  };
  struct Operand {
    ReaderErrorKind reader_kind = ReaderErrorKind::Malformed;  // which check of the object parser
    std::string text;                                          // the object parser's message
    friend bool operator==(const Operand&, const Operand&) = default;
  };
  struct OperationLimit {
    std::uint64_t limit = 0;  // ContentLimits::max_operations
    friend bool operator==(const OperationLimit&, const OperationLimit&) = default;
  };
  struct Offset {
    std::uint64_t offset = 0;  // byte offset in the stream
    friend bool operator==(const Offset&, const Offset&) = default;
  };
  using Values = std::variant<None, Operand, OperationLimit, Offset>;

  static ContentError of(Kind kind) { return {kind, None{}}; }
  static ContentError operand(ReaderError error) {
    return {Kind::Operand, Operand{error.kind, std::move(error.message)}};
  }
  static ContentError too_many_operations(std::uint64_t limit) {
    return {Kind::TooManyOperations, OperationLimit{limit}};
  }
  static ContentError unexpected_delimiter(std::uint64_t offset) {
    return {Kind::UnexpectedDelimiter, Offset{offset}};
  }

  Kind kind() const noexcept { return kind_; }
  const Values& values() const noexcept { return values_; }
  // The display text.
  std::string message() const;

  friend bool operator==(const ContentError&, const ContentError&) = default;

 private:
  ContentError(Kind kind, Values values) : kind_(kind), values_(std::move(values)) {}

  Kind kind_;
  Values values_;
};

// Fails on malformed syntax, operands after the last operator, a stray
// closing delimiter, an inline image without its "EI", or an exceeded limit.
std::expected<std::vector<ContentOperation>, ContentError> parse_content_stream(std::string_view data,
                                                                                const ContentLimits& limits);

// Same kind and value: Integers, Booleans and References by value, Reals as
// 32-bit floats, Names and Strings by bytes, Arrays element by element,
// Dictionaries entry by entry in stored order, Streams by dictionary and
// content.
bool same_object(const Object& a, const Object& b);

}  // namespace vk::pdf
