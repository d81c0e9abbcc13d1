#include "vk/json/reader.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>

#include "vk/json/writer.hpp"

namespace vk::json {

namespace {

using namespace msg;


// Takes an int so that the end-of-input value of peek or skip_ws can be passed in directly and
// simply is not a digit.
bool is_digit(int c) { return c >= '0' && c <= '9'; }

// The result is 0 to 15, or -1 for a byte that is no hexadecimal digit, which decode_hex4 turns
// into a failure.
int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Encodes a code point in one to four bytes, six payload bits per continuation byte: U+00E9
// becomes C3 A9. It does not check for surrogates; parse_str sorts those out before calling.
void push_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Strict UTF-8 (no surrogates, no overlongs, at most U+10FFFF).
bool valid_utf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  std::size_t n = s.size(), i = 0;
  while (i < n) {
    unsigned char c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t len;
    std::uint32_t cp;
    // Lead bytes C0 and C1 could start only overlong forms, so the range begins at C2 and two-byte
    // sequences need no further check below.
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    // A sequence cut off by the end of the text is refused here, before the loop reads its
    // continuation bytes; i < n keeps the subtraction from wrapping.
    if (n - i < len) return false;
    for (std::size_t k = 1; k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    // The lead byte alone does not exclude these: E0 80 80 decodes to 0 (overlong), ED A0 80 to
    // U+D800 (a surrogate), and F4 90 80 80 to U+110000 (too large).
    if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
      return false;
    i += len;
  }
  return true;
}

// Characters shown as \u{..} when a string is described in a message: the
// control characters and the invisible format characters.
bool non_printable(std::uint32_t cp) {
  return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0xAD || (cp >= 0x200B && cp <= 0x200F) ||
         (cp >= 0x2028 && cp <= 0x202E) || (cp >= 0x2060 && cp <= 0x2064) || cp == 0xFEFF ||
         (cp >= 0xFFF9 && cp <= 0xFFFB);
}

std::string debug_quote(std::string_view s) {
  std::string out = "\"";
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  std::size_t i = 0;
  while (i < s.size()) {
    unsigned char c = p[i];
    std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    // Clamping to the bytes left keeps the decoding loop and substr inside the text even if the
    // last sequence is cut short.
    len = std::min(len, s.size() - i);
    std::uint32_t cp = c;
    if (len > 1) {
      cp = c & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
      for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    switch (cp) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\t': out.append("\\t"); break;
      case '\n': out.append("\\n"); break;
      case '\r': out.append("\\r"); break;
      case 0: out.append("\\0"); break;
      default:
        if (non_printable(cp)) {
          char buf[16];
          auto res = std::to_chars(buf, buf + sizeof buf, cp, 16);
          out.append("\\u{");
          out.append(buf, res.ptr);
          out.push_back('}');
        } else {
          out.append(s.substr(i, len));
        }
    }
    i += len;
  }
  out.push_back('"');
  return out;
}

}  // namespace

// Carries the number's kind over, so that describe can say "integer" for both integer kinds and
// "floating point" for doubles.
Unexpected Unexpected::of(const Number& n) {
  Unexpected u;
  switch (n.kind) {
    case Number::Kind::U64:
      u.kind = Kind::Unsigned;
      u.u = n.u;
      break;
    case Number::Kind::I64:
      u.kind = Kind::Signed;
      u.i = n.i;
      break;
    case Number::Kind::F64:
      u.kind = Kind::Float;
      u.f = n.f;
      break;
  }
  return u;
}

// Gives the "found" half of a type or value error. The final return covers a kind for which no
// case returns.
std::string Unexpected::describe() const {
  switch (kind) {
    case Kind::Null: return "null";
    case Kind::Bool: return b ? "boolean `true`" : "boolean `false`";
    case Kind::Unsigned: return "integer `" + std::to_string(u) + "`";
    case Kind::Signed: return "integer `" + std::to_string(i) + "`";
    case Kind::Float: return "floating point `" + format_f64(f) + "`";
    case Kind::Str: return "string " + debug_quote(s);
    case Kind::Seq: return "sequence";
    case Kind::Map: return "map";
  }
  return "value";
}

// One name gives `a`, two give `a` or `b`, three give one of `a`, `b`, `c`. With no names the
// result is empty, so the callers here word that case themselves.
std::string one_of(const std::string_view* names, std::size_t count) {
  std::string s;
  if (count > 2) s.append("one of ");
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) s.append(count == 2 ? " or " : ", ");
    s.push_back('`');
    s.append(names[i].data(), names[i].size());
    s.push_back('`');
  }
  return s;
}

// The reader keeps a pointer into the text, not a copy, so the bytes must outlive it.
Reader::Reader(std::string_view text) noexcept
    : data_(reinterpret_cast<const unsigned char*>(text.data())), size_(text.size()) {}

// Starts a second reader at `start`, an index into text(), leaving this reader's cursor where it
// is. While content_mode() holds, enter_nested does not enforce the depth limit and fix_position
// adds no position.
Reader Reader::content_reader(std::size_t start) const {
  Reader sub(text());
  sub.index_ = start;
  sub.mode_ = Mode::Content;
  return sub;
}

Reader Reader::for_parsed_value(std::string_view text) {
  Reader r(text);
  r.mode_ = Mode::Value;
  return r;
}

// ---- errors ------------------------------------------------------------------

Error Reader::make_error(std::string_view message, std::size_t at) const {
  Error e;
  e.message = std::string(message);
  // The position may lie at the end of the text but not beyond it, which also bounds the scan
  // below.
  at = std::min(at, size_);
  std::size_t start_of_line = 0;
  std::uint64_t line = 1;
  for (std::size_t i = 0; i < at; ++i) {
    if (data_[i] == '\n') {
      ++line;
      start_of_line = i + 1;
    }
  }
  e.line = line;
  e.column = at - start_of_line;
  return e;
}

// For errors noticed after the offending byte was consumed: the column is that of the last byte
// read.
bool Reader::fail_at_index(std::string_view message) {
  error_ = make_error(message, index_);
  failed_ = true;
  return false;
}

// For errors noticed while looking at a byte not yet consumed: one is added so that the column
// names that byte. At the end of the text there is no such byte, and the position stays at the
// end.
bool Reader::fail_peek(std::string_view message) {
  error_ = make_error(message, std::min(size_, index_ + 1));
  failed_ = true;
  return false;
}

bool Reader::fail_custom(std::string message) {
  error_ = Error{std::move(message), 0, 0};
  failed_ = true;
  return false;
}

void Reader::fix_position() {
  // An error that already has a line keeps it, so the innermost call that sets a position wins and
  // repeated calls from enclosing containers change nothing.
  if (!failed_ || error_.line != 0 || content_mode()) return;
  Error e = make_error("", index_);
  error_.line = e.line;
  error_.column = e.column;
}

// Composes messages such as: invalid type: integer `5`, expected a boolean. Like the helpers below
// it leaves the position open, because it goes through fail_custom.
bool Reader::fail_invalid_type(const Unexpected& found, std::string_view expected) {
  return fail_custom("invalid type: " + found.describe() + ", expected " + std::string(expected));
}

bool Reader::fail_invalid_value(const Unexpected& found, std::string_view expected) {
  return fail_custom("invalid value: " + found.describe() + ", expected " + std::string(expected));
}

bool Reader::fail_invalid_length(std::size_t length, std::string_view expected) {
  return fail_custom("invalid length " + std::to_string(length) + ", expected " + std::string(expected));
}

// With names a and b, an unknown key c gives: unknown field `c`, expected `a` or `b`. The empty
// list needs its own wording, since one_of would return nothing.
bool Reader::fail_unknown_field(std::string_view key, const std::string_view* names, std::size_t count) {
  if (count == 0) return fail_custom("unknown field `" + std::string(key) + "`, there are no fields");
  return fail_custom("unknown field `" + std::string(key) + "`, expected " + one_of(names, count));
}

bool Reader::fail_unknown_variant(std::string_view tag, const std::string_view* names, std::size_t count) {
  if (count == 0) return fail_custom("unknown variant `" + std::string(tag) + "`, there are no variants");
  return fail_custom("unknown variant `" + std::string(tag) + "`, expected " + one_of(names, count));
}

bool Reader::fail_missing_field(std::string_view name) {
  return fail_custom("missing field `" + std::string(name) + "`");
}

bool Reader::fail_duplicate_field(std::string_view name) {
  return fail_custom("duplicate field `" + std::string(name) + "`");
}

// ---- scanning ------------------------------------------------------------------

int Reader::skip_ws() {
  // Stops at the first byte that is not JSON white space and returns it unconsumed, or returns -1
  // at the end. Callers rely on the cursor resting on the returned byte.
  while (index_ < size_) {
    unsigned char c = data_[index_];
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return c;
    ++index_;
  }
  return -1;
}

// To be called after the outermost value: anything but white space behind it is an error.
bool Reader::finish() {
  if (skip_ws() >= 0) return fail_peek(kTrailingCharacters);
  return true;
}

// Matches the remainder of null, true or false; the caller has consumed the first letter. A wrong
// byte is consumed before failing, so nulx is reported at column 4. What follows the word is not
// looked at, so in nullx the x is left for the next step to refuse.
bool Reader::parse_ident(std::string_view rest) {
  for (char expected : rest) {
    if (index_ >= size_) return fail_at_index(kEofValue);
    if (data_[index_++] != static_cast<unsigned char>(expected)) return fail_at_index(kExpectedIdent);
  }
  return true;
}

namespace {

// Four hexadecimal digits of a \u escape.
bool decode_hex4(const unsigned char* p, std::uint16_t& out) {
  // The caller must have made sure that four bytes are readable. `out` is written only when all
  // four are valid digits.
  std::uint16_t v = 0;
  for (int k = 0; k < 4; ++k) {
    int h = hex_value(p[k]);
    if (h < 0) return false;
    v = static_cast<std::uint16_t>((v << 4) | h);
  }
  out = v;
  return true;
}

}  // namespace

// Starts just after the opening quote and ends just after the closing one. Plain bytes are copied
// in runs between escapes instead of singly. On failure `out` may hold the part decoded so far.
bool Reader::parse_str(std::string& out) {
  out.clear();
  // Marks the beginning of the run not yet copied; it is moved behind each escape at the bottom of
  // the loop.
  std::size_t start = index_;
  for (;;) {
    while (index_ < size_) {
      unsigned char c = data_[index_];
      if (c == '"' || c == '\\' || c < 0x20) break;
      ++index_;
    }
    if (index_ >= size_) return fail_at_index(kEofString);
    unsigned char c = data_[index_];
    if (c == '"') {
      out.append(reinterpret_cast<const char*>(data_ + start), index_ - start);
      ++index_;
      // The bytes are checked once, after decoding, so an encoding error is reported at the
      // closing quote and not at the bad byte.
      if (!valid_utf8(out)) return fail_at_index(kInvalidUnicode);
      return true;
    }
    if (c != '\\') {
      // Consuming the control character makes the reported column point at it.
      ++index_;
      return fail_at_index(kControlChar);
    }
    out.append(reinterpret_cast<const char*>(data_ + start), index_ - start);
    ++index_;
    if (index_ >= size_) return fail_at_index(kEofString);
    unsigned char e = data_[index_++];
    switch (e) {
      case '"': out.push_back('"'); break;
      case '\\': out.push_back('\\'); break;
      case '/': out.push_back('/'); break;
      case 'b': out.push_back('\b'); break;
      case 'f': out.push_back('\f'); break;
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 't': out.push_back('\t'); break;
      case 'u': {
        std::uint16_t n;
        if (size_ - index_ < 4) {
          // With fewer than four bytes left the digits cannot be complete, so the error is placed
          // at the end of the text.
          index_ = size_;
          return fail_at_index(kEofString);
        }
        bool ok = decode_hex4(data_ + index_, n);
        index_ += 4;
        if (!ok) return fail_at_index(kInvalidEscape);
        // A trailing surrogate with no leading one before it stands for no character.
        if (n >= 0xDC00 && n <= 0xDFFF) return fail_at_index(kLoneSurrogate);
        if (n < 0xD800 || n > 0xDBFF) {
          push_utf8(out, n);
          break;
        }
        // A leading surrogate must be followed by a \u escape of a trailing one.
        if (index_ >= size_) return fail_at_index(kEofString);
        if (data_[index_] != '\\') {
          ++index_;
          return fail_at_index(kUnexpectedEndOfHex);
        }
        ++index_;
        if (index_ >= size_) return fail_at_index(kEofString);
        if (data_[index_] != 'u') {
          ++index_;
          return fail_at_index(kUnexpectedEndOfHex);
        }
        ++index_;
        std::uint16_t n2;
        if (size_ - index_ < 4) {
          index_ = size_;
          return fail_at_index(kEofString);
        }
        ok = decode_hex4(data_ + index_, n2);
        index_ += 4;
        if (!ok) return fail_at_index(kInvalidEscape);
        if (n2 < 0xDC00 || n2 > 0xDFFF) return fail_at_index(kLoneSurrogate);
        push_utf8(out, ((static_cast<std::uint32_t>(n - 0xD800) << 10) | (n2 - 0xDC00)) + 0x10000);
        break;
      }
      default:
        return fail_at_index(kInvalidEscape);
    }
    start = index_;
  }
}

// Finds the end of a string by parse_str's rules for quotes, control characters and escapes, but
// builds no text. Surrogate pairing and UTF-8 validity are therefore not examined.
bool Reader::ignore_str() {
  for (;;) {
    while (index_ < size_) {
      unsigned char c = data_[index_];
      if (c == '"' || c == '\\' || c < 0x20) break;
      ++index_;
    }
    if (index_ >= size_) return fail_at_index(kEofString);
    unsigned char c = data_[index_];
    if (c == '"') {
      ++index_;
      return true;
    }
    // The control character stays unconsumed here, so the column is one lower than parse_str
    // reports for the same input.
    if (c != '\\') return fail_at_index(kControlChar);
    ++index_;
    if (index_ >= size_) return fail_at_index(kEofString);
    unsigned char e = data_[index_++];
    switch (e) {
      case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't':
        break;
      case 'u': {
        std::uint16_t n;
        if (size_ - index_ < 4) {
          index_ = size_;
          return fail_at_index(kEofString);
        }
        bool ok = decode_hex4(data_ + index_, n);
        index_ += 4;
        if (!ok) return fail_at_index(kInvalidEscape);
        break;
      }
      default:
        return fail_at_index(kInvalidEscape);
    }
  }
}

// The cursor must be on the first digit; when `positive` is false the minus sign has already been
// consumed and is the byte before it. Integers that fit 64 bits stay exact as U64 or I64, and
// other numbers become F64.
bool Reader::parse_number(bool positive, Number& out) {
  // The text of the number (sign included) is converted at the end with
  // correct rounding; the scan itself decides the error positions.
  const std::size_t text_start = positive ? index_ : index_ - 1;
  if (index_ >= size_) return fail_at_index(kEofValue);
  unsigned char c = data_[index_++];
  std::uint64_t significand = 0;
  bool nonzero = false;   // a non-zero digit in the mantissa
  bool is_float = false;  // fraction, exponent or integer beyond 64 bits
  if (c == '0') {
    // A leading zero must stand alone: 0 and 0.5 pass, 01 is refused.
    if (is_digit(peek())) return fail_peek(kInvalidNumber);
  } else if (c >= '1' && c <= '9') {
    significand = c - '0';
    nonzero = true;
    while (is_digit(peek())) {
      unsigned digit = static_cast<unsigned>(data_[index_] - '0');
      // Tests significand * 10 + digit for overflow without computing it. After
      // 1844674407370955161 a digit 5 still fits, giving the 64-bit maximum, while a 6 does not.
      // The remaining digits are then just passed over, because the conversion below reads them
      // from the text.
      if (significand > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
        is_float = true;
        while (is_digit(peek())) ++index_;
        break;
      }
      ++index_;
      significand = significand * 10 + digit;
    }
  } else {
    return fail_at_index(kInvalidNumber);
  }
  if (peek() == '.') {
    is_float = true;
    ++index_;
    bool any = false;
    while (is_digit(peek())) {
      // Remembers whether the mantissa has any value, so that 0.0e999 is zero and not out of
      // range.
      if (data_[index_] != '0') nonzero = true;
      ++index_;
      any = true;
    }
    // At least one digit must follow the point. Running out of text is reported differently from
    // meeting another character.
    if (!any) return fail_peek(index_ < size_ ? kInvalidNumber : kEofValue);
  }
  if (peek() == 'e' || peek() == 'E') {
    is_float = true;
    ++index_;
    bool positive_exp = true;
    if (peek() == '+') {
      ++index_;
    } else if (peek() == '-') {
      ++index_;
      positive_exp = false;
    }
    if (index_ >= size_) return fail_at_index(kEofValue);
    unsigned char d = data_[index_++];
    if (!is_digit(d)) return fail_at_index(kInvalidNumber);
    std::int64_t exp = d - '0';
    while (is_digit(peek())) {
      unsigned digit = static_cast<unsigned>(data_[index_] - '0');
      ++index_;
      // Keeping `exp` within 32 bits also keeps the later sum with the digit count far from
      // overflow.
      if (exp * 10 + digit > std::numeric_limits<std::int32_t>::max()) {
        // An exponent beyond 32 bits: infinity is refused, anything that
        // would round to zero is zero.
        if (nonzero && positive_exp) return fail_at_index(kNumberOutOfRange);
        while (is_digit(peek())) ++index_;
        out.kind = Number::Kind::F64;
        out.f = positive ? 0.0 : -0.0;
        return true;
      }
      exp = exp * 10 + digit;
    }
  }
  if (!is_float) {
    if (positive) {
      out.kind = Number::Kind::U64;
      out.u = significand;
    } else {
      // -0 and integers below the 64-bit range become doubles.
      std::uint64_t neg_bits = ~significand + 1;
      auto neg = static_cast<std::int64_t>(neg_bits);
      // Negating in unsigned arithmetic avoids signed overflow. A significand of 2^63 gives the
      // smallest 64-bit integer and is kept as I64. One more gives a positive bit pattern, and
      // zero gives zero; both land in the double branch, which also preserves the sign of -0.
      if (neg >= 0) {
        out.kind = Number::Kind::F64;
        out.f = -static_cast<double>(significand);
      } else {
        out.kind = Number::Kind::I64;
        out.i = neg;
      }
    }
    return true;
  }
  const char* first = reinterpret_cast<const char*>(data_ + text_start);
  const char* last = reinterpret_cast<const char*>(data_ + index_);
  double value = 0.0;
  // The range includes the minus sign, so the conversion handles it, and it does not depend on the
  // locale.
  auto res = std::from_chars(first, last, value, std::chars_format::general);
  // This code covers results too large and too small alike and leaves `value` unset, so the two
  // must be told apart here.
  if (res.ec == std::errc::result_out_of_range) {
    if (!nonzero) {
      value = 0.0;
    } else {
      // Decide overflow against underflow from the decimal magnitude: the
      // position of the first non-zero digit relative to the point, plus the
      // exponent.
      const char* p = first + (positive ? 0 : 1);
      std::int64_t magnitude = 0;
      bool seen_point = false, seen_digit = false;
      for (; p < last && *p != 'e' && *p != 'E'; ++p) {
        if (*p == '.') {
          seen_point = true;
          continue;
        }
        if (!seen_digit && *p != '0') seen_digit = true;
        // Counts integer digits from the first non-zero one, or counts down for zeros right after
        // the point. 123.4e400 gives 3 + 400, an overflow; 0.001e-400 gives -2 - 400, which
        // becomes zero.
        if (seen_digit && !seen_point) ++magnitude;
        if (!seen_digit && seen_point) --magnitude;
      }
      std::int64_t exp = 0;
      if (p < last) {
        ++p;
        bool neg = false;
        if (*p == '+' || *p == '-') neg = *p++ == '-';
        for (; p < last; ++p) exp = exp * 10 + (*p - '0');
        if (neg) exp = -exp;
      }
      if (magnitude + exp > 0) return fail_at_index(kNumberOutOfRange);
      value = 0.0;
    }
    // The zero assigned above has no sign yet, so -1e-400 gets its minus back here.
    if (!positive) value = -value;
  } else if (res.ec != std::errc()) {
    return fail_at_index(kInvalidNumber);
  }
  out.kind = Number::Kind::F64;
  out.f = value;
  return true;
}

// Called with the cursor on a value of the wrong type, and returns false in every case. Scalars
// are read in full so that the message can quote them, and a syntax error inside one takes
// precedence over the type error.
bool Reader::peek_invalid_type(std::string_view expected) {
  int c = peek();
  Unexpected found;
  switch (c) {
    case 'n':
      eat();
      if (!parse_ident("ull")) return false;
      found.kind = Unexpected::Kind::Null;
      break;
    case 't':
      eat();
      if (!parse_ident("rue")) return false;
      found.kind = Unexpected::Kind::Bool;
      found.b = true;
      break;
    case 'f':
      eat();
      if (!parse_ident("alse")) return false;
      found.kind = Unexpected::Kind::Bool;
      found.b = false;
      break;
    case '-': {
      eat();
      Number n;
      if (!parse_number(false, n)) return false;
      found = Unexpected::of(n);
      break;
    }
    case '"':
      eat();
      if (!parse_str(scratch_)) return false;
      found.kind = Unexpected::Kind::Str;
      found.s = scratch_;
      break;
    case '[':
      // Arrays and objects are named by kind without being entered. The bracket stays unread, so
      // the position is that of the byte before it.
      found.kind = Unexpected::Kind::Seq;
      break;
    case '{':
      found.kind = Unexpected::Kind::Map;
      break;
    default:
      if (is_digit(c)) {
        Number n;
        if (!parse_number(true, n)) return false;
        found = Unexpected::of(n);
        break;
      }
      return fail_peek(kExpectedValue);
  }
  // The position is fixed after the scalar has been consumed and thus names its last byte.
  fail_invalid_type(found, expected);
  fix_position();
  return false;
}

// Called before the opening bracket is consumed, so that the limit error points at the bracket.
// The count is lowered first, so the level that brings it to 0 is already refused. On success a
// later seq_end or map_end has to give the level back.
bool Reader::enter_nested() {
  --remaining_depth_;
  if (remaining_depth_ <= 0 && !content_mode()) return fail_peek(msg::kRecursionLimit);
  return true;
}

bool Reader::ignore_value() {
  // Iterative, with the open containers on an explicit stack (one byte per
  // level), so a skipped value may nest to any depth.
  std::string stack;
  // `enclosing` holds the innermost open container while one of its values is read; `stack` holds
  // those around it. A value in a flat container therefore never touches the stack.
  bool enclosing_set = false;
  char enclosing = 0;
  for (;;) {
    int c = skip_ws();
    if (c < 0) return fail_peek(kEofValue);
    char frame = 0;
    switch (c) {
      case 'n': eat(); if (!parse_ident("ull")) return false; break;
      case 't': eat(); if (!parse_ident("rue")) return false; break;
      case 'f': eat(); if (!parse_ident("alse")) return false; break;
      case '"': eat(); if (!ignore_str()) return false; break;
      case '[':
      case '{':
        // Opening a nested container moves the current one to the stack, and the new one becomes
        // `frame`.
        if (enclosing_set) stack.push_back(enclosing);
        enclosing_set = false;
        eat();
        frame = static_cast<char>(c);
        break;
      default: {
        if (c != '-' && !is_digit(c)) return fail_peek(kExpectedValue);
        if (c == '-') eat();
        // Integer part.
        int d = index_ < size_ ? data_[index_] : 0;
        if (index_ < size_) ++index_;
        if (d == '0') {
          if (is_digit(peek())) return fail_peek(kInvalidNumber);
        } else if (d >= '1' && d <= '9') {
          while (is_digit(peek())) eat();
        } else {
          return fail_at_index(kInvalidNumber);
        }
        if (peek() == '.') {
          eat();
          bool any = false;
          while (is_digit(peek())) {
            eat();
            any = true;
          }
          if (!any) return fail_peek(kInvalidNumber);
        }
        if (peek() == 'e' || peek() == 'E') {
          eat();
          if (peek() == '+' || peek() == '-') eat();
          if (!is_digit(peek())) {
            if (index_ < size_) eat();
            return fail_at_index(kInvalidNumber);
          }
          while (is_digit(peek())) eat();
        }
        break;
      }
    }
    // False right after an opening bracket, where a comma may not stand, and true once a value has
    // been completed.
    bool accept_comma;
    char current;
    if (frame != 0) {
      accept_comma = false;
      current = frame;
    } else if (enclosing_set) {
      accept_comma = true;
      current = enclosing;
      enclosing_set = false;
    } else if (!stack.empty()) {
      accept_comma = true;
      current = stack.back();
      stack.pop_back();
    } else {
      // A scalar outside any container is the whole value.
      return true;
    }
    for (;;) {
      int p = skip_ws();
      if (p == ',' && accept_comma) {
        eat();
        break;
      }
      // Closing a container completes a value in the one around it, so the loop goes on with that
      // one and several closers are handled in a row. In [1,{"a":2}] the brace pops the list, and
      // the list's bracket then finds the stack empty and ends the call.
      if ((p == ']' && current == '[') || (p == '}' && current == '{')) {
        eat();
        if (stack.empty()) return true;
        current = stack.back();
        stack.pop_back();
        accept_comma = true;
        continue;
      }
      if (p < 0) return fail_peek(current == '[' ? kEofList : kEofObject);
      if (accept_comma) return fail_peek(current == '[' ? kExpectedListCommaOrEnd : kExpectedObjectCommaOrEnd);
      // The first element or key follows an opening bracket directly and is read by the code below
      // or by the next round.
      break;
    }
    // In an object the key and colon are consumed here, so that the outer loop finds a value next
    // in both kinds of container.
    if (current == '{') {
      int p = skip_ws();
      if (p == '"') {
        eat();
      } else if (p < 0) {
        return fail_peek(kEofObject);
      } else {
        return fail_peek(kKeyMustBeString);
      }
      if (!ignore_str()) return false;
      p = skip_ws();
      if (p == ':') {
        eat();
      } else if (p < 0) {
        return fail_peek(kEofObject);
      } else {
        return fail_peek(kExpectedColon);
      }
    }
    enclosing = current;
    enclosing_set = true;
  }
}

// Drops a value but reads it with the same functions as a wanted one: strings are decoded and
// checked, numbers are range-checked, and nesting goes through enter_nested. Input such as 1e999
// or a lone surrogate therefore fails here though ignore_value accepts it.
bool Reader::read_any_discard() {
  int c = skip_ws();
  if (c < 0) return fail_peek(kEofValue);
  switch (c) {
    case 'n': eat(); return parse_ident("ull");
    case 't': eat(); return parse_ident("rue");
    case 'f': eat(); return parse_ident("alse");
    case '-': {
      eat();
      Number n;
      return parse_number(false, n);
    }
    case '"':
      eat();
      return parse_str(scratch_);
    case '[': {
      if (!enter_nested()) return false;
      eat();
      bool first = true, ok = true;
      for (;;) {
        int k = seq_next(first);
        if (k < 0) {
          ok = false;
          break;
        }
        // The closing bracket is still unread at this point; seq_end consumes it.
        if (k == 0) break;
        if (!read_any_discard()) {
          ok = false;
          break;
        }
      }
      // Also needed on failure, to restore the depth and complete the error's position.
      return seq_end(ok);
    }
    case '{': {
      if (!enter_nested()) return false;
      eat();
      bool first = true, ok = true;
      std::string key;
      for (;;) {
        int k = map_next_key(first, key);
        if (k < 0) {
          ok = false;
          break;
        }
        if (k == 0) break;
        if (!map_colon() || !read_any_discard()) {
          ok = false;
          break;
        }
      }
      return map_end(ok);
    }
    default:
      if (is_digit(c)) {
        Number n;
        return parse_number(true, n);
      }
      return fail_peek(kExpectedValue);
  }
}

// ---- typed values --------------------------------------------------------------

bool Reader::read_bool(bool& out) {
  int c = skip_ws();
  if (c < 0) return fail_peek(kEofValue);
  if (c == 't') {
    eat();
    if (!parse_ident("rue")) return false;
    out = true;
    return true;
  }
  if (c == 'f') {
    eat();
    if (!parse_ident("alse")) return false;
    out = false;
    return true;
  }
  return peek_invalid_type("a boolean");
}

bool Reader::read_string(std::string& out, std::string_view expected) {
  int c = skip_ws();
  if (c < 0) return fail_peek(kEofValue);
  if (c == '"') {
    eat();
    return parse_str(out);
  }
  return peek_invalid_type(expected);
}

// Shared start of the numeric readers: consumes a minus sign, since parse_number expects to begin
// at a digit, and reports other values against `expected`.
bool Reader::scan_number(std::string_view expected, Number& n) {
  int c = skip_ws();
  if (c < 0) return fail_peek(kEofValue);
  if (c == '-') {
    eat();
    return parse_number(false, n);
  }
  if (is_digit(c)) return parse_number(true, n);
  return peek_invalid_type(expected);
}

// An integer outside 0..max is an invalid value, while a double is an invalid type even if
// integral. With max 255, both 256 and -1 are invalid values and 1.0 is an invalid type; so is -0,
// which parse_number returns as a double.
bool Reader::read_unsigned(std::uint64_t max, std::string_view expected, std::uint64_t& out) {
  Number n;
  if (!scan_number(expected, n)) return false;
  switch (n.kind) {
    case Number::Kind::U64:
      if (n.u <= max) {
        out = n.u;
        return true;
      }
      fail_invalid_value(Unexpected::of(n), expected);
      break;
    case Number::Kind::I64:
      fail_invalid_value(Unexpected::of(n), expected);
      break;
    case Number::Kind::F64:
      fail_invalid_type(Unexpected::of(n), expected);
      break;
  }
  fix_position();
  return false;
}

bool Reader::read_signed(std::int64_t min, std::int64_t max, std::string_view expected, std::int64_t& out) {
  Number n;
  if (!scan_number(expected, n)) return false;
  switch (n.kind) {
    case Number::Kind::U64:
      // parse_number yields U64 for numbers without a minus sign, so only the upper bound matters
      // here. The cast requires max to be non-negative.
      if (n.u <= static_cast<std::uint64_t>(max)) {
        out = static_cast<std::int64_t>(n.u);
        return true;
      }
      fail_invalid_value(Unexpected::of(n), expected);
      break;
    case Number::Kind::I64:
      if (n.i >= min && n.i <= max) {
        out = n.i;
        return true;
      }
      fail_invalid_value(Unexpected::of(n), expected);
      break;
    case Number::Kind::F64:
      fail_invalid_type(Unexpected::of(n), expected);
      break;
  }
  fix_position();
  return false;
}

bool Reader::read_f64(double& out) {
  Number n;
  if (!scan_number("f64", n)) return false;
  switch (n.kind) {
    // Integers are accepted too; beyond 2^53 they may be rounded to a nearby double.
    case Number::Kind::U64: out = static_cast<double>(n.u); break;
    case Number::Kind::I64: out = static_cast<double>(n.i); break;
    case Number::Kind::F64: out = n.f; break;
  }
  return true;
}

// Tests for an optional value. True with is_null false means that nothing but white space was
// consumed and the caller must read the value itself; this includes the end of the text. False
// means a word starting with n that is not null.
bool Reader::read_null(bool& is_null) {
  is_null = false;
  if (skip_ws() == 'n') {
    eat();
    if (!parse_ident("ull")) return false;
    is_null = true;
  }
  return true;
}

bool Reader::read_unit() {
  int c = skip_ws();
  if (c < 0) return fail_peek(kEofValue);
  if (c == 'n') {
    eat();
    return parse_ident("ull");
  }
  return peek_invalid_type("unit");
}

// ---- containers --------------------------------------------------------------------

bool Reader::struct_begin(std::string_view expected, Open& form) {
  int c = skip_ws();
  if (c < 0) return fail_peek(kEofValue);
  if (c != '[' && c != '{') return peek_invalid_type(expected);
  if (!enter_nested()) return false;
  eat();
  form = c == '[' ? Open::Array : Open::Object;
  return true;
}

bool Reader::seq_begin(std::string_view expected) {
  int c = skip_ws();
  if (c < 0) return fail_peek(kEofValue);
  if (c != '[') return peek_invalid_type(expected);
  if (!enter_nested()) return false;
  eat();
  return true;
}

bool Reader::map_begin(std::string_view expected) {
  int c = skip_ws();
  if (c < 0) return fail_peek(kEofValue);
  if (c != '{') return peek_invalid_type(expected);
  if (!enter_nested()) return false;
  eat();
  return true;
}

// Returns 1 when an element should be read next, 0 at the closing bracket, which is left unread,
// and -1 on failure. `first` must start as true and is cleared here.
int Reader::seq_next(bool& first) {
  int c = skip_ws();
  if (c == ']') return 0;
  // A comma before the first element is not consumed: the call returns 1 and the element's own
  // reader meets the comma.
  if (c == ',' && !first) {
    eat();
    c = skip_ws();
    if (c == ']') return fail_peek(kTrailingComma), -1;
    if (c < 0) return fail_peek(kEofValue), -1;
    return 1;
  }
  if (c < 0) return fail_peek(kEofList), -1;
  if (!first) return fail_peek(kExpectedListCommaOrEnd), -1;
  first = false;
  return 1;
}

// Uses the same results as seq_next, but 1 also means that the key has been decoded into `key`.
// The caller must then call map_colon before reading the value.
int Reader::map_next_key(bool& first, std::string& key) {
  int c = skip_ws();
  if (c == '}') return 0;
  if (c == ',' && !first) {
    eat();
    c = skip_ws();
  } else if (c < 0) {
    return fail_peek(kEofObject), -1;
  } else if (first) {
    first = false;
  } else {
    return fail_peek(kExpectedObjectCommaOrEnd), -1;
  }
  if (c == '"') {
    eat();
    return parse_str(key) ? 1 : -1;
  }
  // Reached only behind a comma, since a brace in any other place has returned 0 above.
  if (c == '}') return fail_peek(kTrailingComma), -1;
  if (c < 0) return fail_peek(kEofValue), -1;
  return fail_peek(kKeyMustBeString), -1;
}

bool Reader::map_colon() {
  int c = skip_ws();
  if (c == ':') {
    eat();
    return true;
  }
  if (c < 0) return fail_peek(kEofObject);
  return fail_peek(kExpectedColon);
}

// Expects the closing bracket at once. A caller that stopped early, say after two elements of
// [1,2,3], gets the trailing-characters error.
bool Reader::end_seq_strict() {
  int c = skip_ws();
  if (c == ']') {
    eat();
    return true;
  }
  if (c == ',') {
    // The comma is consumed to see whether a bracket follows, which separates a trailing comma
    // from surplus elements.
    eat();
    if (skip_ws() == ']') return fail_peek(kTrailingComma);
    return fail_peek(kTrailingCharacters);
  }
  if (c < 0) return fail_peek(kEofList);
  return fail_peek(kTrailingCharacters);
}

bool Reader::end_map_strict() {
  int c = skip_ws();
  if (c == '}') {
    eat();
    return true;
  }
  if (c == ',') return fail_peek(kTrailingComma);
  if (c < 0) return fail_peek(kEofObject);
  return fail_peek(kTrailingCharacters);
}

bool Reader::seq_end(bool ok) {
  // Gives back the level taken by enter_nested, whether or not the elements were read
  // successfully.
  leave_nested();
  if (ok) {
    if (end_seq_strict()) return true;
  } else {
    // After a failure the closing bracket is still tried, just to move the cursor past it when it
    // comes next. An error from that attempt is dropped in favour of the saved one.
    Error saved = std::move(error_);
    end_seq_strict();
    restore_error(std::move(saved));
  }
  // Completes an error that has no position yet, using the cursor as moved above.
  fix_position();
  return false;
}

bool Reader::map_end(bool ok) {
  leave_nested();
  if (ok) {
    if (end_map_strict()) return true;
  } else {
    Error saved = std::move(error_);
    end_map_strict();
    restore_error(std::move(saved));
  }
  fix_position();
  return false;
}

}  // namespace vk::json
