#pragma once
// The byte-level JSON scanner under every typed reader.
//
// One pass over the input, no document tree: typed readers (schema.hpp) pull
// values straight into their records. Every operation returns false on the
// first failure and leaves the error in the reader; nothing is read after it.
//
// Positions follow one rule set. A syntax error is placed either at the byte
// just consumed ("consumed" errors) or at the byte looked at but not consumed
// ("peek" errors, column of that byte). A schema error (unknown or missing
// field, invalid type, value or length, unknown variant) starts without a
// position; the innermost typed value reader that is left places it at the
// current offset, after a container has consumed its closing bracket (or
// skipped white space up to a comma or stray byte). Errors met while re-reading
// a buffered tagged-union body never get a position of their own.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "vk/json/error.hpp"

namespace vk::json {

// Syntax messages of the reader.
namespace msg {
inline constexpr std::string_view kEofList = "EOF while parsing a list";
inline constexpr std::string_view kEofObject = "EOF while parsing an object";
inline constexpr std::string_view kEofString = "EOF while parsing a string";
inline constexpr std::string_view kEofValue = "EOF while parsing a value";
inline constexpr std::string_view kExpectedColon = "expected `:`";
inline constexpr std::string_view kExpectedListCommaOrEnd = "expected `,` or `]`";
inline constexpr std::string_view kExpectedObjectCommaOrEnd = "expected `,` or `}`";
inline constexpr std::string_view kExpectedIdent = "expected ident";
inline constexpr std::string_view kExpectedValue = "expected value";
inline constexpr std::string_view kExpectedDoubleQuote = "expected `\"`";
inline constexpr std::string_view kInvalidEscape = "invalid escape";
inline constexpr std::string_view kInvalidNumber = "invalid number";
inline constexpr std::string_view kNumberOutOfRange = "number out of range";
inline constexpr std::string_view kInvalidUnicode = "invalid unicode code point";
inline constexpr std::string_view kControlChar = "control character (\\u0000-\\u001F) found while parsing a string";
inline constexpr std::string_view kLoneSurrogate = "lone leading surrogate in hex escape";
inline constexpr std::string_view kKeyMustBeString = "key must be a string";
inline constexpr std::string_view kTrailingComma = "trailing comma";
inline constexpr std::string_view kTrailingCharacters = "trailing characters";
inline constexpr std::string_view kUnexpectedEndOfHex = "unexpected end of hex escape";
inline constexpr std::string_view kRecursionLimit = "recursion limit exceeded";
}  // namespace msg

// A JSON number as scanned: non-negative integers fitting 64 bits, negative
// integers fitting 64 bits, and everything else (fractions, exponents, -0,
// integers beyond 64 bits) as the nearest double.
struct Number {
  enum class Kind : std::uint8_t { U64, I64, F64 };
  Kind kind = Kind::U64;
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double f = 0.0;

  friend bool operator==(const Number&, const Number&) = default;
};

// How a value found is described in "invalid type" and "invalid value"
// messages.
struct Unexpected {
  enum class Kind : std::uint8_t { Null, Bool, Unsigned, Signed, Float, Str, Seq, Map };
  Kind kind = Kind::Null;
  bool b = false;
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double f = 0.0;
  std::string_view s{};

  static Unexpected of(const Number& n);
  std::string describe() const;
};

// "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
std::string one_of(const std::string_view* names, std::size_t count);

class Reader {
 public:
  // Containers (arrays and objects together) may nest 127 deep; the 128th
  // level fails with "recursion limit exceeded".
  static constexpr int kRecursionLimit = 128;

  explicit Reader(std::string_view text) noexcept;

  // ---- state -------------------------------------------------------------
  bool failed() const { return failed_; }
  const Error& error() const { return error_; }
  Error take_error() { return std::move(error_); }
  std::size_t offset() const { return index_; }
  std::string_view text() const { return {reinterpret_cast<const char*>(data_), size_}; }

  // Content mode: the reader re-reads a value that was already read and
  // checked whole (a tagged-union body, an untagged-union candidate, a Value).
  // Errors then carry no position, records given as arrays report surplus
  // elements as an invalid length, enum tags follow the buffered-value rules,
  // and the nesting limit is off (the first pass enforced it). Value mode is
  // content mode for a parsed Value, whose surplus-element message differs.
  bool content_mode() const { return mode_ != Mode::Text; }
  bool value_mode() const { return mode_ == Mode::Value; }
  // A reader in value mode over the compact text of a parsed Value.
  static Reader for_parsed_value(std::string_view text);

  // After the top-level value: only white space may follow.
  bool finish();

  // ---- error construction ----------------------------------------------
  // Each returns false so callers can `return r.fail...(...)`.
  bool fail_at_index(std::string_view message);  // position of the offset
  bool fail_peek(std::string_view message);      // position of the next byte
  bool fail_custom(std::string message);          // no position yet
  // Places a positionless error at the current offset (content mode: no-op).
  void fix_position();
  // Formats "invalid type: {}, expected {}" (positionless).
  bool fail_invalid_type(const Unexpected& found, std::string_view expected);
  bool fail_invalid_value(const Unexpected& found, std::string_view expected);
  bool fail_invalid_length(std::size_t length, std::string_view expected);
  bool fail_unknown_field(std::string_view key, const std::string_view* names, std::size_t count);
  bool fail_unknown_variant(std::string_view tag, const std::string_view* names, std::size_t count);
  bool fail_missing_field(std::string_view name);
  bool fail_duplicate_field(std::string_view name);
  // Keeps the first error when a tidy-up step fails after it.
  void restore_error(Error saved) { error_ = std::move(saved); failed_ = true; }

  // ---- scanning primitives ------------------------------------------------
  // Skips space, tab, line feed and carriage return; returns the next byte or
  // -1 at the end of the input.
  int skip_ws();
  int peek() const { return index_ < size_ ? data_[index_] : -1; }
  void eat() { ++index_; }
  // Consumes the rest of `null`/`true`/`false` after its first byte.
  bool parse_ident(std::string_view rest);
  // After the opening quote: decodes the string into `out` (cleared first).
  bool parse_str(std::string& out);
  // After the opening quote: checks the string without keeping it (escapes
  // syntax-checked, surrogates not paired).
  bool ignore_str();
  // Scans a number whose sign, if any, was consumed.
  bool parse_number(bool positive, Number& out);
  // Validates and discards any value (unknown keys of lenient records); no
  // nesting limit applies inside it.
  bool ignore_value();
  // Reads any value fully, as the first pass of a tagged union buffers it:
  // numbers converted (range checked), strings decoded, nesting counted.
  bool read_any_discard();
  // Fails with the invalid-type error for the value at the current offset,
  // consuming a scalar to describe it; positions the error. Always false.
  bool peek_invalid_type(std::string_view expected);

  // ---- typed values (position fixed on failure) --------------------------
  bool read_bool(bool& out);
  bool read_string(std::string& out, std::string_view expected = "a string");
  bool read_unsigned(std::uint64_t max, std::string_view expected, std::uint64_t& out);
  bool read_signed(std::int64_t min, std::int64_t max, std::string_view expected, std::int64_t& out);
  bool read_f64(double& out);
  // Option: consumes `null` and sets `is_null`, else leaves the value unread.
  bool read_null(bool& is_null);
  // A unit value (`null`) expected as "unit".
  bool read_unit();

  // ---- containers -----------------------------------------------------------
  // A container opened with *_begin must be closed with *_end(ok), which
  // consumes the closing bracket (also after a failure inside, to place the
  // error) and restores the nesting budget.
  enum class Open : std::uint8_t { Array, Object };
  // Struct-like value: an object or an array. Fails (positioned) on anything
  // else with the invalid type naming `expected`.
  bool struct_begin(std::string_view expected, Open& form);
  bool seq_begin(std::string_view expected);
  bool map_begin(std::string_view expected);
  // 1: an element follows, 0: the array ends, -1: failure.
  int seq_next(bool& first);
  // 1: a key was read into `key`, 0: the object ends, -1: failure.
  int map_next_key(bool& first, std::string& key);
  bool map_colon();
  bool seq_end(bool ok);
  bool map_end(bool ok);

  // Nesting budget of a container entered by hand (tag objects).
  bool enter_nested();
  void leave_nested() { ++remaining_depth_; }

  // Sub-reader over the same text for a buffered body, in content mode.
  Reader content_reader(std::size_t start) const;

 private:
  Error make_error(std::string_view message, std::size_t at) const;
  bool end_seq_strict();
  // A number where `expected` is wanted; anything else is an invalid type.
  bool scan_number(std::string_view expected, Number& n);
  bool end_map_strict();

  const unsigned char* data_;
  std::size_t size_;
  std::size_t index_ = 0;
  int remaining_depth_ = kRecursionLimit;
  enum class Mode : std::uint8_t { Text, Content, Value };
  Mode mode_ = Mode::Text;
  bool failed_ = false;
  Error error_;
  std::string scratch_;
};

}  // namespace vk::json
