#pragma once
// Compact JSON output: no white space, keys in declaration order, strings
// escaped minimally, doubles in shortest round-trip form.

#include <cstdint>
#include <string>
#include <string_view>

namespace vk::json {

// Appends the shortest digit string that reads back to `value` (finite):
// plain notation for decimal exponents -5..15 with ".0" on integral values
// (0.00001, 12.34, 100.0, -0.0), otherwise one digit, the further digits after
// a point if any, "e", a signed exponent (1e+16, 1.5e-7). Non-finite values are
// written as NaN, inf and -inf (the writer writes them as null instead).
void append_f64(std::string& out, double value);
std::string format_f64(double value);

// Appends `text` between double quotes: `"` and `\` escaped with a backslash,
// U+0008/09/0A/0C/0D as \b \t \n \f \r, other bytes below 0x20 as \u00xx,
// everything else (slash, U+007F and non-ASCII included) unchanged.
void append_string(std::string& out, std::string_view text);
// The same without the quotes: a long string can be written in pieces, each
// escaped as append_string would escape it within the whole.
void append_string_content(std::string& out, std::string_view text);

// The most bytes append_string appends for `text`: a short text as if every
// byte took a six-byte escape, a long one counted exactly (it is scanned
// once more, which costs less than room for six times its size).
std::size_t string_size_bound(std::string_view text) noexcept;
// Writes at `out` what append_string appends, and returns the end of what it
// wrote; `out` has room for string_size_bound(text) bytes.
char* put_string(char* out, std::string_view text) noexcept;
// The same without the quotes (append_string_content's bytes); `out` has
// room for six bytes a byte of `text`.
char* put_string_content(char* out, std::string_view text) noexcept;

// True for the bytes append_string escapes: control characters, '"', '\\'.
constexpr bool needs_escape(unsigned char c) noexcept { return c < 0x20 || c == '"' || c == '\\'; }

// True when append_string writes `text` unchanged between its quotes.
constexpr bool needs_no_escape(std::string_view text) noexcept {
  for (const char ch : text)
    if (needs_escape(static_cast<unsigned char>(ch))) return false;
  return true;
}

// Appends values to a caller-owned buffer. Separators are the caller's job;
// ObjectWriter and the schema writers handle them.
class Writer {
 public:
  explicit Writer(std::string& out) : out_(out) {}

  std::string& buffer() { return out_; }
  void raw(char c) { out_.push_back(c); }
  void raw(std::string_view s) { out_.append(s); }
  void null() { out_.append("null"); }
  void boolean(bool b) { out_.append(b ? "true" : "false"); }
  void unsigned_int(std::uint64_t v);
  void signed_int(std::int64_t v);
  // NaN and the infinities are written as null.
  void f64(double v);
  void string(std::string_view s) { append_string(out_, s); }
  // `"key":` preceded by a comma unless `first`; clears `first`.
  void key(std::string_view k, bool& first);
  // The same for a key known to need no escape (needs_no_escape).
  void plain_key(std::string_view k, bool& first);

 private:
  std::string& out_;
};

}  // namespace vk::json
