// The content-stream tokenizer and object equality.
#include "vk/pdf/content.hpp"

#include "syntax.hpp"

namespace vk::pdf {

namespace {

using detail::is_regular;
using detail::is_white;

// Breaks a content stream into operations, each an operator with the operands written before it,
// and compares two objects by value. The parse loop picks its path from the first byte of a token:
// bytes that can open a number, string, name, array or dictionary go to the shared parser, other
// regular bytes are scanned here as a keyword or operator. Pending operands are the state carried
// from token to token, and each operator takes them and leaves the list empty. Inline image data
// follows no token syntax, so its end is searched for separately. The first error ends the parse
// and no partial list is returned.
bool starts_operand(unsigned char c) {
  return c == '/' || c == '(' || c == '<' || c == '[' || c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9');
}

// The end of the inline image data that starts at `from` (one past the
// white-space byte after "ID"): the position of the white-space byte before
// an "EI" that is followed by a non-regular byte or the end; npos when there
// is none. Empty data shares its one white-space byte with the "ID".
std::size_t inline_image_end(std::string_view data, std::size_t from) {
  for (std::size_t at = from;;) {
    std::size_t ei = data.find("EI", at);
    if (ei == std::string_view::npos) return std::string_view::npos;
    bool before = is_white(static_cast<unsigned char>(data[ei - 1]));
    bool after = ei + 2 >= data.size() || !is_regular(static_cast<unsigned char>(data[ei + 2]));
    if (before && after) return ei - 1;
    // An "EI" inside the image bytes fails one of the two tests, and the search goes on just
    // behind it.
    at = ei + 1;
  }
}

}  // namespace

// Each case reads the variant alternative that belongs to its kind; std::get throws if an error
// was built with another one.
std::string ContentError::message() const {
  switch (kind_) {
    case Kind::Operand: return std::get<Operand>(values_).text;
    case Kind::TooManyOperations:
      return "content stream holds more than " + std::to_string(std::get<OperationLimit>(values_).limit) +
             " operations";
    case Kind::UnexpectedDelimiter:
      return "unexpected delimiter at offset " + std::to_string(std::get<Offset>(values_).offset);
    case Kind::InlineImageSeparator: return "inline image data must follow ID and one white-space byte";
    case Kind::InlineImageUnterminated: return "inline image data has no EI";
    case Kind::TrailingOperands: return "content stream ends with operands and no operator";
  }
  return {};
}

std::expected<std::vector<ContentOperation>, ContentError> parse_content_stream(std::string_view data,
                                                                                const ContentLimits& limits) {
  detail::Budget budget;
  budget.max_payload = limits.max_payload_bytes;
  budget.max_values = limits.max_values;
  // No filter runs here, so nothing may be charged as decoded output.
  budget.max_decoded = 0;
  detail::Parser parser(data, 0, budget, limits.max_depth);
  std::vector<ContentOperation> operations;
  Array operands;
  auto emit = [&](std::string op) -> std::expected<void, ContentError> {
    // Tested before the push, so exactly max_operations operations are still accepted.
    if (operations.size() >= limits.max_operations)
      return std::unexpected(ContentError::too_many_operations(limits.max_operations));
    operations.push_back(ContentOperation{std::move(op), std::move(operands)});
    // A moved-from array has no guaranteed content; the fresh one keeps operands from leaking into
    // the next operator.
    operands = Array{};
    return {};
  };
  while (true) {
    parser.skip_space();
    if (parser.at_end()) break;
    std::size_t start = parser.pos();
    unsigned char c = static_cast<unsigned char>(data[start]);
    if (starts_operand(c)) {
      auto value = parser.value(0);
      if (!value) return std::unexpected(ContentError::operand(std::move(value.error())));
      operands.push_back(std::move(*value));
      continue;
    }
    if (!is_regular(c)) return std::unexpected(ContentError::unexpected_delimiter(start));
    std::size_t end = start;
    while (end < data.size() && is_regular(static_cast<unsigned char>(data[end]))) ++end;
    std::string_view token = data.substr(start, end - start);
    // The operator was scanned by hand, so the parser must be moved behind it before the next
    // round.
    parser.seek(end);
    // These keywords start with letters and miss the operand test above. They are values, not
    // operators, and are charged to the budget here because parser.value never sees them.
    if (token == "true" || token == "false" || token == "null") {
      if (auto r = budget.add_value(); !r) return std::unexpected(ContentError::operand(std::move(r.error())));
      operands.push_back(token == "null" ? Object{Null{}} : Object{token == "true"});
      continue;
    }
    if (token == "ID") {
      // One white-space byte ends the operator; the image data runs up to
      // the white space before "EI".
      std::size_t from = end + 1;
      if (end >= data.size() || !is_white(static_cast<unsigned char>(data[end])))
        return std::unexpected(ContentError::of(ContentError::Kind::InlineImageSeparator));
      std::size_t stop = inline_image_end(data, from);
      if (stop == std::string_view::npos)
        return std::unexpected(ContentError::of(ContentError::Kind::InlineImageUnterminated));
      // For "ID EI" the data would start at 3 while the white space before "EI" is at 2, so the
      // length is 0. For "ID abc EI" the stop is 6 and the length 3.
      std::size_t length = stop >= from ? stop - from : 0;
      if (auto r = budget.add_payload(length); !r) return std::unexpected(ContentError::operand(std::move(r.error())));
      if (auto r = budget.add_value(); !r) return std::unexpected(ContentError::operand(std::move(r.error())));
      // The image bytes become the last operand of "ID", after the keys and values collected since
      // "BI".
      operands.push_back(make_string(std::string(data.substr(from, length))));
      if (auto r = emit("ID"); !r) return std::unexpected(r.error());
      // Skips the white-space byte and the two letters of "EI", which then becomes an operation
      // without operands of its own.
      parser.seek(stop + 3);
      if (auto r = emit("EI"); !r) return std::unexpected(r.error());
      continue;
    }
    if (auto r = emit(std::string(token)); !r) return std::unexpected(r.error());
  }
  if (!operands.empty()) return std::unexpected(ContentError::of(ContentError::Kind::TrailingOperands));
  return operations;
}

// Kinds must match first, so the integer 1 and the real 1.0 differ. References are compared by
// object id and not followed, which keeps the recursion finite on objects that refer to each
// other.
bool same_object(const Object& a, const Object& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case Kind::Null:
      return true;
    case Kind::Boolean:
      return *a.boolean() == *b.boolean();
    case Kind::Integer:
      return *a.integer() == *b.integer();
    case Kind::Real:
      return *a.real() == *b.real();
    case Kind::Name:
      return a.name()->bytes == b.name()->bytes;
    case Kind::String:
      return a.string()->bytes == b.string()->bytes;
    case Kind::Array: {
      const Array& x = *a.array();
      const Array& y = *b.array();
      if (x.size() != y.size()) return false;
      for (std::size_t i = 0; i < x.size(); ++i)
        if (!same_object(x[i], y[i])) return false;
      return true;
    }
    case Kind::Dictionary:
    case Kind::Stream: {
      const Dictionary& x = a.dictionary() ? *a.dictionary() : a.stream()->dict;
      const Dictionary& y = b.dictionary() ? *b.dictionary() : b.stream()->dict;
      if (a.stream() && a.stream()->data != b.stream()->data) return false;
      if (x.size() != y.size()) return false;
      // Entries are paired by index, so both sides must hold their keys in the same order to be
      // equal.
      for (std::size_t i = 0; i < x.entries.size(); ++i)
        if (x.entries[i].first != y.entries[i].first || !same_object(x.entries[i].second, y.entries[i].second))
          return false;
      return true;
    }
    case Kind::Reference:
      return *a.reference() == *b.reference();
  }
  return false;
}

}  // namespace vk::pdf
