// The XML tokenizer, attribute cursor, reference resolution and namespace
// scope.
#include "vk/docx/xml.hpp"

#include <cctype>
#include <cstring>

#include "vk/unicode.hpp"

namespace vk::docx::xml {

namespace {

// Cuts XML text into events in one forward pass and gives callers the means to read what the
// events hold. Tokenizer::next looks at the character at pos_, and the routine it picks checks one
// construct, moves pos_ past it and returns an Event whose views point into the input, so the text
// must outlive the events. The names of open start tags wait in open_ for their end tags.
// Attributes are only checked at this stage; AttributeCursor walks the same bytes again later, and
// NamespaceScope uses it to collect declarations, with one push per element matched by one pop.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_name_start(char c) {
  auto b = static_cast<unsigned char>(c);
  // Bytes from 0x80 up count as name characters, so UTF-8 names pass without being decoded. The
  // unsigned copy matters because a plain char may be negative there.
  return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || b == '_' || b == ':' || b >= 0x80;
}
bool is_name_char(char c) {
  return is_name_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}
bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Length of the name at `at`, 0 when none starts there.
std::size_t name_length(std::string_view t, std::size_t at) {
  if (at >= t.size() || !is_name_start(t[at])) return 0;
  std::size_t end = at + 1;
  while (end < t.size() && is_name_char(t[end])) ++end;
  return end - at;
}

// Checks the attribute text of a start tag from `at` to its closing ">" or
// "/>". Returns the offset of that ">" or "/" or npos on a syntax error.
std::size_t scan_attributes(std::string_view t, std::size_t at) {
  for (;;) {
    std::size_t ws = at;
    while (at < t.size() && is_space(t[at])) ++at;
    if (at >= t.size()) return std::string_view::npos;
    if (t[at] == '>') return at;
    // A slash counts only when ">" follows at once, so "<a / >" is a syntax error.
    if (t[at] == '/') return at + 1 < t.size() && t[at + 1] == '>' ? at : std::string_view::npos;
    if (at == ws) return std::string_view::npos;  // attributes are separated by white space
    std::size_t n = name_length(t, at);
    if (n == 0) return std::string_view::npos;
    at += n;
    while (at < t.size() && is_space(t[at])) ++at;
    if (at >= t.size() || t[at] != '=') return std::string_view::npos;
    ++at;
    while (at < t.size() && is_space(t[at])) ++at;
    if (at >= t.size() || (t[at] != '"' && t[at] != '\'')) return std::string_view::npos;
    char quote = t[at++];
    std::size_t close = t.find(quote, at);
    if (close == std::string_view::npos) return std::string_view::npos;
    // A raw "<" may not stand in a value. The search covers only the bytes between the quotes.
    if (std::memchr(t.data() + at, '<', close - at) != nullptr) return std::string_view::npos;
    // The next round starts right after the quote, so a="1"b="2" fails there for want of white
    // space. Repeated names pass; Builder::open rejects those.
    at = close + 1;
  }
}

}  // namespace

Tokenizer::Tokenizer(std::string_view text, std::size_t max_depth) : text_(text), max_depth_(max_depth) {
  // Offsets still count from the start of the text, so the first event after a byte order mark
  // begins at 3. parse_tree relies on this.
  if (text_.starts_with("\xEF\xBB\xBF")) pos_ = 3;
}

std::expected<Event, Error> Tokenizer::fail(ErrorKind kind, std::size_t offset) {
  // The error is kept, and next() returns it again on each later call instead of resuming in the
  // middle of broken markup.
  error_ = Error{kind, offset};
  return std::unexpected(*error_);
}

std::expected<Event, Error> Tokenizer::next() {
  if (error_) return std::unexpected(*error_);
  // End comes back on every further call, and also while elements are still open, so the caller
  // has to check for unclosed ones.
  if (pos_ >= text_.size()) return Event{EventKind::End, text_.size(), text_.size(), {}, {}};
  char c = text_[pos_];
  if (c == '<') return markup();
  if (c == '&') return reference(pos_);
  std::size_t begin = pos_;
  // Text runs to the next "<" or "&".
  std::size_t end = text_.find_first_of("<&", pos_);
  if (end == std::string_view::npos) end = text_.size();
  pos_ = end;
  return Event{EventKind::Text, begin, end, {}, text_.substr(begin, end - begin)};
}

std::expected<Event, Error> Tokenizer::reference(std::size_t begin) {
  std::size_t at = begin + 1;
  if (at < text_.size() && text_[at] == '#') {
    ++at;
    // Only a lowercase x marks hexadecimal. "&#X41;" finds no decimal digit at the X and fails
    // below.
    bool hex = at < text_.size() && text_[at] == 'x';
    if (hex) ++at;
    std::size_t digits = at;
    while (at < text_.size() && (hex ? std::isxdigit(static_cast<unsigned char>(text_[at])) != 0
                                     : (text_[at] >= '0' && text_[at] <= '9'))) {
      ++at;
    }
    if (at == digits) return fail(ErrorKind::Syntax, begin);
  } else {
    std::size_t n = name_length(text_, at);
    if (n == 0) return fail(ErrorKind::Syntax, begin);
    at += n;
  }
  if (at >= text_.size() || text_[at] != ';') return fail(ErrorKind::Syntax, begin);
  // Only the form is checked here; whether the name is known is left to resolve_reference. For
  // "&#x41;" at offset 0, at is 5, pos_ becomes 6 and the event's name is "#x41".
  pos_ = at + 1;
  return Event{EventKind::Reference, begin, pos_, text_.substr(begin + 1, at - begin - 1), {}};
}

std::expected<Event, Error> Tokenizer::markup() {
  std::size_t begin = pos_;
  if (begin + 1 >= text_.size()) return fail(ErrorKind::Syntax, begin);
  switch (text_[begin + 1]) {
    case '/': return end_tag(begin);
    case '?': return question(begin);
    case '!': return bang(begin);
    default: return tag(begin);
  }
}

std::expected<Event, Error> Tokenizer::tag(std::size_t begin) {
  std::size_t n = name_length(text_, begin + 1);
  if (n == 0) return fail(ErrorKind::Syntax, begin);
  std::string_view name = text_.substr(begin + 1, n);
  std::size_t attrs = begin + 1 + n;
  std::size_t close = scan_attributes(text_, attrs);
  if (close == std::string_view::npos) return fail(ErrorKind::Syntax, begin);
  // Empty tags are held to the limit too, although they are never pushed: with max_depth_ 2 and
  // two elements open, "<c/>" is TooDeep.
  if (open_.size() >= max_depth_) return fail(ErrorKind::TooDeep, begin);
  Event e;
  e.begin = begin;
  e.name = name;
  // The content must stay a view into text_, even when empty, because AttributeCursor derives its
  // start offset from the pointer.
  e.content = text_.substr(attrs, close - attrs);
  if (text_[close] == '/') {
    e.kind = EventKind::EmptyTag;
    pos_ = close + 2;
  } else {
    e.kind = EventKind::StartTag;
    pos_ = close + 1;
    open_.push_back(name);
  }
  e.end = pos_;
  return e;
}

std::expected<Event, Error> Tokenizer::end_tag(std::size_t begin) {
  std::size_t n = name_length(text_, begin + 2);
  if (n == 0) return fail(ErrorKind::Syntax, begin);
  std::string_view name = text_.substr(begin + 2, n);
  std::size_t at = begin + 2 + n;
  while (at < text_.size() && is_space(text_[at])) ++at;
  if (at >= text_.size() || text_[at] != '>') return fail(ErrorKind::Syntax, begin);
  // This test has to come before back(), which is undefined on an empty vector.
  if (open_.empty()) return fail(ErrorKind::UnopenedEnd, begin);
  if (open_.back() != name) return fail(ErrorKind::MismatchedEnd, begin);
  open_.pop_back();
  pos_ = at + 1;
  return Event{EventKind::EndTag, begin, pos_, name, {}};
}

std::expected<Event, Error> Tokenizer::bang(std::size_t begin) {
  std::string_view rest = text_.substr(begin);
  if (rest.starts_with("<!--")) {
    // The search starts after the opening four characters, so the dashes of "<!-->" cannot also
    // close the comment.
    std::size_t close = text_.find("-->", begin + 4);
    if (close == std::string_view::npos) return fail(ErrorKind::Syntax, begin);
    pos_ = close + 3;
    return Event{EventKind::Comment, begin, pos_, {}, text_.substr(begin + 4, close - begin - 4)};
  }
  if (rest.starts_with("<![CDATA[")) {
    std::size_t close = text_.find("]]>", begin + 9);
    if (close == std::string_view::npos) return fail(ErrorKind::Syntax, begin);
    pos_ = close + 3;
    return Event{EventKind::CData, begin, pos_, {}, text_.substr(begin + 9, close - begin - 9)};
  }
  if (rest.size() >= 9 && ascii_iequals(rest.substr(2, 7), "doctype")) {
    // To the ">" that ends the declaration, past quoted literals and an
    // internal subset in brackets.
    std::size_t at = begin + 9;
    int brackets = 0;
    while (at < text_.size()) {
      char c = text_[at];
      // Quoted literals are skipped whole, so a ">" or bracket inside one does not count. An
      // unclosed literal leaves the loop and ends as a syntax error.
      if (c == '"' || c == '\'') {
        std::size_t close = text_.find(c, at + 1);
        if (close == std::string_view::npos) break;
        at = close + 1;
        continue;
      }
      if (c == '[') ++brackets;
      if (c == ']') --brackets;
      // In "<!DOCTYPE a [<!ELEMENT a ANY>]>" the first ">" is met with brackets at 1 and passed
      // over; the last one, at 0, ends the declaration.
      if (c == '>' && brackets <= 0) {
        pos_ = at + 1;
        return Event{EventKind::Doctype, begin, pos_, {}, text_.substr(begin + 9, at - begin - 9)};
      }
      ++at;
    }
    return fail(ErrorKind::Syntax, begin);
  }
  return fail(ErrorKind::Syntax, begin);
}

std::expected<Event, Error> Tokenizer::question(std::size_t begin) {
  std::size_t n = name_length(text_, begin + 2);
  if (n == 0) return fail(ErrorKind::Syntax, begin);
  std::string_view target = text_.substr(begin + 2, n);
  std::size_t close = text_.find("?>", begin + 2 + n);
  if (close == std::string_view::npos) return fail(ErrorKind::Syntax, begin);
  std::size_t after = begin + 2 + n;
  // The target must be followed by white space or directly by "?>", so "<?a+b?>" fails.
  if (after < close && !is_space(text_[after])) return fail(ErrorKind::Syntax, begin);
  pos_ = close + 2;
  // The comparison is case-sensitive. The position of a declaration is not checked here but in
  // parse_tree.
  Event e{target == "xml" ? EventKind::Declaration : EventKind::ProcessingInstruction, begin, pos_, target,
          text_.substr(after, close - after)};
  return e;
}

// ---------------------------------------------------------------- attributes

AttributeCursor::AttributeCursor(std::string_view text, const Event& tag)
    : text_(text),
      pos_(static_cast<std::size_t>(tag.content.data() - text.data())),
      end_(pos_ + tag.content.size()) {}

// Expects a tag event that Tokenizer made from this same text. The empty result means the end of
// the attributes but also malformed input, which the tokenizer's check has already ruled out.
std::optional<Attribute> AttributeCursor::next() {
  while (pos_ < end_ && is_space(text_[pos_])) ++pos_;
  if (pos_ >= end_) return std::nullopt;
  std::size_t n = name_length(text_, pos_);
  if (n == 0) return std::nullopt;
  Attribute a;
  a.name = text_.substr(pos_, n);
  pos_ += n;
  while (pos_ < end_ && text_[pos_] != '"' && text_[pos_] != '\'') ++pos_;
  if (pos_ >= end_) return std::nullopt;
  char quote = text_[pos_++];
  std::size_t close = text_.find(quote, pos_);
  // The quote was searched for in the whole text, so a hit beyond the tag has to be discarded.
  if (close == std::string_view::npos || close > end_) return std::nullopt;
  a.value_begin = pos_;
  a.raw_value = text_.substr(pos_, close - pos_);
  pos_ = close + 1;
  return a;
}

QName split_qname(std::string_view qname) {
  std::size_t colon = qname.find(':');
  // Without a colon the prefix is empty; "w:p" gives "w" and "p", and later colons stay in the
  // local part.
  if (colon == std::string_view::npos) return QName{{}, qname};
  return QName{qname.substr(0, colon), qname.substr(colon + 1)};
}

// ---------------------------------------------------------------- references

std::optional<char32_t> resolve_reference(std::string_view body) {
  // These five names need no declaration. Any other named reference gives the empty result.
  if (body == "amp") return U'&';
  if (body == "lt") return U'<';
  if (body == "gt") return U'>';
  if (body == "quot") return U'"';
  if (body == "apos") return U'\'';
  if (body.size() < 2 || body[0] != '#') return std::nullopt;
  bool hex = body[1] == 'x';
  std::string_view digits = body.substr(hex ? 2 : 1);
  if (digits.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : digits) {
    std::uint32_t d;
    if (c >= '0' && c <= '9') {
      d = static_cast<std::uint32_t>(c - '0');
    } else if (hex && c >= 'a' && c <= 'f') {
      d = static_cast<std::uint32_t>(c - 'a' + 10);
    } else if (hex && c >= 'A' && c <= 'F') {
      d = static_cast<std::uint32_t>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    value = value * (hex ? 16 : 10) + d;
    // Testing after each digit also prevents overflow: the value before a step is at most
    // 0x10FFFF, and sixteen times that plus 15 still fits in 32 bits. For "#x41" the value goes 4,
    // then 4 * 16 + 1 = 65.
    if (value > 0x10FFFF) return std::nullopt;
  }
  // Zero and the surrogate range are not accepted as characters.
  if (value == 0 || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
  return static_cast<char32_t>(value);
}

void append_normalized_text(std::string_view raw, std::string& out) {
  // Text without a carriage return is appended in one piece. Otherwise "\r\n" and a lone "\r" each
  // become one "\n".
  std::size_t cr = raw.find('\r');
  if (cr == std::string_view::npos) {
    out.append(raw);
    return;
  }
  for (std::size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    if (c == '\r') {
      out.push_back('\n');
      if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
    } else {
      out.push_back(c);
    }
  }
}

bool unescape(std::string_view raw, std::string& out, bool attribute) {
  for (std::size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    if (c == '&') {
      // The body runs to the next ";" wherever that is, so a stray "&" fails either here or in
      // resolve_reference. On failure, out keeps what was appended so far.
      std::size_t semi = raw.find(';', i + 1);
      if (semi == std::string_view::npos) return false;
      auto ch = resolve_reference(raw.substr(i + 1, semi - i - 1));
      if (!ch) return false;
      // Referenced characters bypass the white space rules below: in an attribute a literal tab
      // becomes a space, while "&#9;" stays a tab.
      unicode::append_utf8(out, *ch);
      i = semi;
    } else if (c == '\r') {
      if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
      out.push_back(attribute ? ' ' : '\n');
    } else if (attribute && (c == '\n' || c == '\t')) {
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return true;
}

// ---------------------------------------------------------------- namespaces

bool NamespaceScope::push(std::string_view text, const Event& tag) {
  // The frame records the binding count before this tag and is pushed even when nothing is
  // declared, so that pop() always has one to remove.
  frame_sizes_.push_back(static_cast<std::uint32_t>(bindings_.size()));
  // A quick way out for most tags. A match inside a value merely costs the walk, since the names
  // are compared below.
  if (tag.content.find("xmlns") == std::string_view::npos) return true;
  AttributeCursor cursor(text, tag);
  while (auto a = cursor.next()) {
    std::string_view prefix;
    if (a->name == "xmlns") {
      prefix = {};
    } else if (a->name.starts_with("xmlns:")) {
      prefix = a->name.substr(6);
    } else {
      continue;
    }
    Binding b;
    b.prefix = std::string(prefix);
    if (!unescape(a->raw_value, b.uri, true)) return false;
    // Stores the index that the next line fills, so it must run before the push, and before b is
    // moved from.
    by_prefix_[b.prefix].push_back(static_cast<std::uint32_t>(bindings_.size()));
    bindings_.push_back(std::move(b));
  }
  return true;
}

void NamespaceScope::pop() {
  if (frame_sizes_.empty()) return;
  while (bindings_.size() > frame_sizes_.back()) {
    // Bindings go newest first, so the last index listed for a prefix is the one being removed.
    // Emptied lists are erased, which lets resolve() call back() unchecked.
    auto found = by_prefix_.find(bindings_.back().prefix);
    found->second.pop_back();
    if (found->second.empty()) by_prefix_.erase(found);
    bindings_.pop_back();
  }
  frame_sizes_.pop_back();
}

std::optional<std::string_view> NamespaceScope::resolve(std::string_view prefix) const {
  if (prefix == "xml") return kXmlNamespace;
  if (by_prefix_.empty()) return std::nullopt;
  auto found = by_prefix_.find(std::string(prefix));
  if (found == by_prefix_.end()) return std::nullopt;
  // The last index is the innermost declaration. The view points into bindings_, so a later push
  // or pop can invalidate it.
  const std::string& uri = bindings_[found->second.back()].uri;
  // An empty URI, as in xmlns="", hides outer declarations and reads as unbound.
  if (uri.empty()) return std::nullopt;
  return std::string_view(uri);
}

}  // namespace vk::docx::xml
