// The value parser.
#include "syntax.hpp"

#include <algorithm>
#include <charconv>
#include <vector>

namespace vk::pdf::detail {

// Turns PDF bytes into Object values by recursive descent. Parser::value skips leading space,
// picks a branch by the next byte and hands over to the reader for that kind; the array and
// dictionary readers call value again one level deeper. The readers share one cursor, pos_, and
// one Budget that is charged for values and for name and string bytes. Errors travel up through
// std::expected, and parsing stops at the first. A failed keyword or unsigned_number leaves the
// cursor where it was, which is what lets callers try one reading and then another.
std::string name_text(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "/";
  out.reserve(1 + bytes.size());
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    // '#' is escaped although it is a regular byte, so that a '#' in the output always starts an
    // escape. The byte 0x28, an opening parenthesis, comes out as "#28": the high half gives 2,
    // the low half 8.
    if (b > 0x20 && b < 0x7F && b != '#' && is_regular(b)) {
      out.push_back(c);
    } else {
      out.push_back('#');
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 0xF]);
    }
  }
  return out;
}

std::expected<void, ReaderError> Budget::add_payload(std::uint64_t n) {
  if (!count_payload) return {};
  payload += n;
  // The amount is added before the test, so a total equal to the limit passes. With a limit of 100
  // and 90 used, 10 more is accepted and 11 more is refused.
  if (payload > max_payload)
    return std::unexpected(ReaderError{ReaderErrorKind::PayloadLimit, "object payload exceeds its limit"});
  return {};
}

// A comment ends before its line break; the outer loop then takes the break as white space and
// goes on, so runs of comments and blanks vanish in one call.
void Parser::skip_space() {
  while (pos_ < data_.size()) {
    unsigned char c = data_[pos_];
    if (is_white(c)) {
      ++pos_;
    } else if (c == '%') {
      while (pos_ < data_.size() && data_[pos_] != '\n' && data_[pos_] != '\r') ++pos_;
    } else {
      break;
    }
  }
}

// Moves the cursor only on a match, so words can be tried in turn. "null]" matches and stops at
// the bracket; "nullx" does not, because x would continue the token. The position must not lie
// beyond the end, where substr throws.
bool Parser::keyword(std::string_view word) {
  if (data_.substr(pos_, word.size()) != word) return false;
  std::size_t after = pos_ + word.size();
  if (after < data_.size() && is_regular(static_cast<unsigned char>(data_[after]))) return false;
  pos_ = after;
  return true;
}

// Gives nothing, with the cursor put back, for no digits, for overflow and for a token that goes
// on: "12a" and "1.5" both fail, since 'a' and '.' are regular bytes.
std::optional<std::uint64_t> Parser::unsigned_number() {
  std::size_t start = pos_;
  std::uint64_t value = 0;
  while (pos_ < data_.size() && data_[pos_] >= '0' && data_[pos_] <= '9') {
    std::uint64_t digit = static_cast<std::uint64_t>(data_[pos_] - '0');
    // Tests before multiplying, as the product itself could wrap. At 1844674407370955161 a further
    // digit 5 still fits and gives UINT64_MAX; a 6 is refused.
    if (value > (UINT64_MAX - digit) / 10) {
      pos_ = start;
      return std::nullopt;
    }
    value = value * 10 + digit;
    ++pos_;
  }
  if (pos_ == start || (pos_ < data_.size() && is_regular(static_cast<unsigned char>(data_[pos_])))) {
    pos_ = start;
    return std::nullopt;
  }
  return value;
}

std::expected<ObjectId, ReaderError> Parser::object_header() {
  skip_space();
  auto number = unsigned_number();
  skip_space();
  auto generation = unsigned_number();
  skip_space();
  // The keyword is tried only when both numbers were read; on success the cursor stands just
  // behind "obj".
  if (!number || !generation || !keyword("obj")) return std::unexpected(malformed("missing object header"));
  // Must come before the narrowing casts: generation 65536 would otherwise turn into 0 and name a
  // different object.
  if (*number > UINT32_MAX || *generation > UINT16_MAX)
    return std::unexpected(malformed("object header numbers out of range"));
  return ObjectId{static_cast<std::uint32_t>(*number), static_cast<std::uint16_t>(*generation)};
}

std::expected<void, ReaderError> Budget::add_value() {
  if (!count_payload) return {};
  // Tested before counting, unlike the payload: with a limit of 3, the fourth value fails and the
  // total stays at 3.
  if (values >= max_values)
    return std::unexpected(ReaderError{ReaderErrorKind::ValueLimit, "too many values in the loaded objects"});
  ++values;
  return {};
}

std::expected<Object, ReaderError> Parser::value(std::uint32_t depth) {
  // A depth equal to the limit is still accepted. The check runs before any recursion, so it
  // bounds the stack used by nested arrays and dictionaries.
  if (depth > max_depth_)
    return std::unexpected(ReaderError{ReaderErrorKind::DepthLimit, "objects nested too deeply"});
  if (auto r = budget_.add_value(); !r) return std::unexpected(r.error());
  skip_space();
  if (pos_ >= data_.size()) return std::unexpected(malformed("unexpected end of data"));
  unsigned char c = data_[pos_];
  switch (c) {
    case '/': {
      ++pos_;
      auto bytes = name_bytes();
      if (!bytes) return std::unexpected(bytes.error());
      if (auto r = budget_.add_payload(bytes->size()); !r) return std::unexpected(r.error());
      return make_name(std::move(*bytes));
    }
    case '(':
      return literal_string();
    case '<':
      // One byte of lookahead separates "<<", a dictionary, from a single '<', a hex string.
      if (pos_ + 1 < data_.size() && data_[pos_ + 1] == '<') return dictionary(depth);
      return hex_string();
    case '[':
      return array(depth);
    default:
      break;
  }
  if (c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9')) return number_or_reference();
  if (keyword("true")) return Object{true};
  if (keyword("false")) return Object{false};
  if (keyword("null")) return Object{Null{}};
  return std::unexpected(malformed("unexpected token at offset " + std::to_string(pos_)));
}

std::expected<Object, ReaderError> Parser::number_or_reference() {
  std::size_t start = pos_;
  std::size_t p = pos_;
  if (data_[p] == '+' || data_[p] == '-') ++p;
  bool digits = false, point = false;
  while (p < data_.size()) {
    char ch = data_[p];
    if (ch >= '0' && ch <= '9') {
      digits = true;
    } else if (ch == '.' && !point) {
      point = true;
    } else {
      break;
    }
    ++p;
  }
  // Refuses a lone sign or point for lack of digits, and "1.2.3" because the scan stops at the
  // second point, which is a regular byte.
  if (!digits || (p < data_.size() && is_regular(static_cast<unsigned char>(data_[p]))))
    return std::unexpected(malformed("malformed number at offset " + std::to_string(start)));
  std::string_view token = data_.substr(start, p - start);
  pos_ = p;
  if (point) {
    std::string_view body = token;
    bool negative = false;
    if (body.front() == '+' || body.front() == '-') {
      negative = body.front() == '-';
      body.remove_prefix(1);
    }
    float value = 0.0f;
    std::string text(body);
    // The sign is already off, so "-.5" is read as "0.5" and negated at the end, and "4." is read
    // as "4".
    if (text.front() == '.') text.insert(text.begin(), '0');
    if (text.back() == '.') text.pop_back();
    // from_chars reports the same error for too large and too small, so the text decides: an
    // integer part of zeros only, with a nonzero digit after the point, means too small.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    // A real too small for a float reads as zero; one too large is refused.
    bool underflow = ec == std::errc::result_out_of_range && text.find_first_not_of("0.") != std::string::npos &&
                     text.find_first_not_of('0') == text.find('.');
    if (underflow) value = 0.0f;
    else if (ec != std::errc() || end != text.data() + text.size())
      return std::unexpected(malformed("real number out of range at offset " + std::to_string(start)));
    return Object{negative ? -value : value};
  }
  std::int64_t value = 0;
  // from_chars takes a leading minus but not a plus, so only the plus is cut off.
  std::string_view body = token.front() == '+' ? token.substr(1) : token;
  auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
  if (ec != std::errc() || end != body.data() + body.size())
    return std::unexpected(malformed("integer out of range at offset " + std::to_string(start)));
  // "n g R": an unsigned number followed by another and the keyword R.
  if (token.front() >= '0' && token.front() <= '9') {
    // Looking ahead may fail, so the end of the first number is kept. In "[1 2 3]" the 2 is read
    // as a possible generation, no R follows, and the cursor returns to just after the 1.
    std::size_t save = pos_;
    skip_space();
    auto generation = unsigned_number();
    if (generation) {
      skip_space();
      if (keyword("R")) {
        if (value > UINT32_MAX || *generation > UINT16_MAX)
          return std::unexpected(malformed("reference numbers out of range at offset " + std::to_string(start)));
        return Object{ObjectId{static_cast<std::uint32_t>(value), static_cast<std::uint16_t>(*generation)}};
      }
    }
    pos_ = save;
  }
  return Object{value};
}

namespace {
// Returns -1 for a byte that is no hex digit; callers test the sign before using the result.
int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

// Expects the cursor behind the slash and may return an empty name. It does not charge the budget;
// both callers do that with the decoded size.
std::expected<std::string, ReaderError> Parser::name_bytes() {
  std::string out;
  while (pos_ < data_.size() && is_regular(static_cast<unsigned char>(data_[pos_]))) {
    char ch = data_[pos_++];
    if (ch == '#') {
      if (pos_ + 2 > data_.size()) return std::unexpected(malformed("malformed name escape"));
      int hi = hex_value(data_[pos_]), lo = hex_value(data_[pos_ + 1]);
      if (hi < 0 || lo < 0) return std::unexpected(malformed("malformed name escape"));
      // "#20" gives 2 * 16 + 0 = 32, a space. An escaped byte does not end the name, even if it is
      // white space or a delimiter.
      out.push_back(static_cast<char>(hi * 16 + lo));
      pos_ += 2;
    } else {
      out.push_back(ch);
    }
  }
  return out;
}

std::expected<Object, ReaderError> Parser::literal_string() {
  std::size_t start = pos_;
  ++pos_;
  std::string out;
  std::uint64_t open = 1;
  while (true) {
    if (pos_ >= data_.size()) return std::unexpected(malformed("unterminated string at offset " + std::to_string(start)));
    char ch = data_[pos_++];
    if (ch == '(') {
      ++open;
      out.push_back(ch);
    } else if (ch == ')') {
      // Balanced inner parentheses belong to the text and only the outermost pair is dropped:
      // "(a(b)c)" yields "a(b)c".
      if (--open == 0) break;
      out.push_back(ch);
    } else if (ch == '\r') {
      if (pos_ < data_.size() && data_[pos_] == '\n') ++pos_;
      out.push_back('\n');
    } else if (ch == '\\') {
      // Goes back to the loop head, where the end-of-data test reports the unterminated string.
      if (pos_ >= data_.size()) continue;
      char e = data_[pos_++];
      switch (e) {
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        // A backslash before a line break joins the lines: neither it nor the break, CR LF
        // included, reaches the output.
        case '\r':
          if (pos_ < data_.size() && data_[pos_] == '\n') ++pos_;
          break;
        case '\n':
          break;
        default:
          if (e >= '0' && e <= '7') {
            int v = e - '0';
            // Takes at most two more octal digits, so "\0053" is byte 5 followed by the character
            // '3'. A value above 255 keeps its low eight bits: "\777" is 511 and becomes 255.
            for (int i = 0; i < 2 && pos_ < data_.size() && data_[pos_] >= '0' && data_[pos_] <= '7'; ++i)
              v = v * 8 + (data_[pos_++] - '0');
            out.push_back(static_cast<char>(v & 0xFF));
          } else {
            // Drops the backslash and keeps the byte, so an escaped parenthesis never changes the
            // nesting count.
            out.push_back(e);
          }
      }
    } else {
      out.push_back(ch);
    }
  }
  if (auto r = budget_.add_payload(out.size()); !r) return std::unexpected(r.error());
  return make_string(std::move(out));
}

std::expected<Object, ReaderError> Parser::hex_string() {
  std::size_t start = pos_;
  ++pos_;
  std::string out;
  int pending = -1;
  while (true) {
    if (pos_ >= data_.size()) return std::unexpected(malformed("unterminated hex string at offset " + std::to_string(start)));
    unsigned char ch = data_[pos_++];
    if (ch == '>') break;
    if (is_white(ch)) continue;
    int v = hex_value(ch);
    if (v < 0) return std::unexpected(malformed("malformed hex string at offset " + std::to_string(start)));
    if (pending < 0) {
      pending = v;
    } else {
      out.push_back(static_cast<char>(pending * 16 + v));
      pending = -1;
    }
  }
  // An odd last digit counts as the high half with a zero behind it: "<901>" gives the bytes 0x90
  // and 0x10.
  if (pending >= 0) out.push_back(static_cast<char>(pending * 16));
  if (auto r = budget_.add_payload(out.size()); !r) return std::unexpected(r.error());
  return make_string(std::move(out));
}

std::expected<Object, ReaderError> Parser::array(std::uint32_t depth) {
  ++pos_;
  Array items;
  while (true) {
    skip_space();
    if (pos_ >= data_.size()) return std::unexpected(malformed("unterminated array"));
    if (data_[pos_] == ']') {
      ++pos_;
      break;
    }
    // Each element is one level deeper than its array, which is how the check in value sees the
    // nesting.
    auto item = value(depth + 1);
    if (!item) return std::unexpected(item.error());
    items.push_back(std::move(*item));
  }
  return make_array(std::move(items));
}

std::expected<Object, ReaderError> Parser::dictionary(std::uint32_t depth) {
  std::size_t start = pos_;
  pos_ += 2;
  Dictionary dict;
  while (true) {
    skip_space();
    if (pos_ >= data_.size()) return std::unexpected(malformed("unterminated dictionary"));
    if (data_[pos_] == '>') {
      if (pos_ + 1 < data_.size() && data_[pos_ + 1] == '>') {
        pos_ += 2;
        break;
      }
      return std::unexpected(malformed("malformed dictionary end at offset " + std::to_string(pos_)));
    }
    if (data_[pos_] != '/')
      return std::unexpected(malformed("dictionary key is not a name at offset " + std::to_string(pos_)));
    ++pos_;
    auto key = name_bytes();
    if (!key) return std::unexpected(key.error());
    if (auto r = budget_.add_payload(key->size()); !r) return std::unexpected(r.error());
    // A key without a value fails here, since value finds no token that starts with '>'.
    auto item = value(depth + 1);
    if (!item) return std::unexpected(item.error());
    dict.entries.emplace_back(std::move(*key), std::move(*item));
  }
  // Duplicate keys make a dictionary mean different things to different
  // readers; refuse them. Sorting keeps large dictionaries linearithmic.
  std::vector<std::string_view> keys;
  // The views point into dict.entries, so they are taken once the list is complete; growing it
  // would move the strings. Sorting views leaves the entries in document order.
  keys.reserve(dict.entries.size());
  for (const auto& entry : dict.entries) keys.push_back(entry.first);
  std::sort(keys.begin(), keys.end());
  // Keys are compared after unescaping, so "/A" and "/#41" are duplicates.
  if (auto dup = std::adjacent_find(keys.begin(), keys.end()); dup != keys.end())
    return std::unexpected(malformed("duplicate dictionary key " + name_text(*dup) +
                                     " in dictionary at offset " + std::to_string(start)));
  return make_dictionary(std::move(dict));
}

}  // namespace vk::pdf::detail
