// The object-model writer.
#include "vk/pdf/writer.hpp"

#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "syntax.hpp"

namespace vk::pdf {

namespace {

// Serialises an in-memory PDF document into a complete file held in one string. write_pdf first
// scans the object numbers, then writes the header and every object while noting each start
// offset, and finally emits a cross-reference stream built from those offsets. append_pdf_object
// does the per-value work by recursion and is used for that last stream too. Failures travel up as
// PdfWriteError values, and write_pdf then returns no partial file.
constexpr std::string_view kHexDigits = "0123456789ABCDEF";

// Bytes a name may hold unescaped: printable ASCII that is neither white
// space, a delimiter nor the escape character itself.
bool name_byte_plain(unsigned char c) { return c > 0x20 && c < 0x7F && c != '#' && detail::is_regular(c); }

// The loop variable is an unsigned char so that bytes above 0x7F shift and index as 0 to 255
// rather than as negative numbers. The three bytes "A B" come out as /A#20B.
void append_name(std::string& out, std::string_view bytes) {
  out.push_back('/');
  for (unsigned char c : bytes) {
    if (name_byte_plain(c)) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('#');
      out.push_back(kHexDigits[c >> 4]);
      out.push_back(kHexDigits[c & 0xF]);
    }
  }
}

// The largest 64-bit value has 20 digits, so the 24-byte buffer cannot overflow and ec needs no
// check.
void append_unsigned(std::string& out, std::uint64_t v) {
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
  out.append(buffer, end);
}

void append_signed(std::string& out, std::int64_t v) {
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
  out.append(buffer, end);
}

// Emits the most significant byte first: value 0x1234 with width 4 gives 00 00 12 34. Bytes above
// the width are dropped silently, so callers must keep the value in range.
void append_big_endian(std::string& out, std::uint64_t value, std::uint32_t width) {
  for (std::uint32_t i = width; i-- > 0;) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

}  // namespace

std::string PdfWriteError::message() const {
  switch (kind_) {
    case Kind::NonFiniteReal: return "a real number must be finite";
    case Kind::RealNotFormatted: return "a real number could not be formatted";
    case Kind::StreamLengthMismatch: return "stream Length does not match its content";
    case Kind::TwoGenerations:
      return "object number " + std::to_string(std::get<ObjectNumber>(values_).number) + " has two generations";
    case Kind::ObjectNumbersExhausted: return "object numbers are exhausted";
    case Kind::OffsetRangeExceeded: return "file exceeds the 4-byte offset range";
    case Kind::UnknownObjectKind: return "unknown object kind";
  }
  // Reached only for a kind without a case above; the message is then empty.
  return {};
}

std::expected<std::string, PdfWriteError> format_pdf_real(float value) {
  // PDF number syntax has no spelling for infinity or NaN, so these are refused before formatting.
  if (!std::isfinite(value)) return std::unexpected(PdfWriteError::of(PdfWriteError::Kind::NonFiniteReal));
  // Fixed notation without a precision is the shortest form that reads back
  // as the same float; it never has an exponent and drops ".0".
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (ec != std::errc()) return std::unexpected(PdfWriteError::of(PdfWriteError::Kind::RealNotFormatted));
  return std::string(buffer, end);
}

// Appends the object's PDF syntax to out, calling itself for array elements and dictionary values.
// On failure, out may already hold part of the object, so the caller must discard it.
std::expected<void, PdfWriteError> append_pdf_object(std::string& out, const Object& object) {
  switch (object.kind()) {
    case Kind::Null:
      out += "null";
      return {};
    case Kind::Boolean:
      out += *object.boolean() ? "true" : "false";
      return {};
    case Kind::Integer:
      append_signed(out, *object.integer());
      return {};
    case Kind::Real: {
      auto text = format_pdf_real(*object.real());
      if (!text) return std::unexpected(text.error());
      out += *text;
      return {};
    }
    case Kind::Name:
      append_name(out, object.name()->bytes);
      return {};
    // Strings are written in hexadecimal form, so parentheses, backslashes and binary bytes need
    // no escaping. "Hi" becomes <4869>, twice the length plus two.
    case Kind::String:
      out.push_back('<');
      for (unsigned char c : object.string()->bytes) {
        out.push_back(kHexDigits[c >> 4]);
        out.push_back(kHexDigits[c & 0xF]);
      }
      out.push_back('>');
      return {};
    case Kind::Array: {
      out.push_back('[');
      bool first = true;
      for (const Object& element : *object.array()) {
        if (!first) out.push_back(' ');
        first = false;
        if (auto r = append_pdf_object(out, element); !r) return r;
      }
      out.push_back(']');
      return {};
    }
    case Kind::Dictionary: {
      out += "<<";
      for (const auto& [key, value] : object.dictionary()->entries) {
        out.push_back(' ');
        append_name(out, key);
        out.push_back(' ');
        if (auto r = append_pdf_object(out, value); !r) return r;
      }
      out += " >>";
      return {};
    }
    case Kind::Stream: {
      const Stream& stream = *object.stream();
      const Object* length = stream.dict.find("Length");
      const std::int64_t* n = length ? length->integer() : nullptr;
      // Length must be a direct integer equal to the byte count. Testing for a negative value
      // first keeps the cast from turning it into a huge unsigned number. This runs before
      // anything of the stream is appended.
      if (!n || *n < 0 || static_cast<std::uint64_t>(*n) != stream.data.size())
        return std::unexpected(PdfWriteError::of(PdfWriteError::Kind::StreamLengthMismatch));
      // The dictionary is cloned because the source stream is const, and wrapped as an object so
      // the dictionary case above can write it.
      Object head = make_dictionary(stream.dict.clone());
      if (auto r = append_pdf_object(out, head); !r) return r;
      out += "\nstream\n";
      out += stream.data;
      // The newline before endstream is a separator and is not counted in Length.
      out += "\nendstream";
      return {};
    }
    case Kind::Reference: {
      const ObjectId& id = *object.reference();
      append_unsigned(out, id.number);
      out.push_back(' ');
      append_unsigned(out, id.generation);
      out += " R";
      return {};
    }
  }
  return std::unexpected(PdfWriteError::of(PdfWriteError::Kind::UnknownObjectKind));
}

std::expected<std::string, PdfWriteError> write_pdf(const Document& document) {
  std::uint64_t highest = 0;
  std::uint64_t estimate = 64;
  std::optional<std::uint32_t> previous_number;
  // Only neighbouring entries are compared, and highest simply takes the last number seen, so both
  // rely on document.objects iterating in ascending object number.
  for (const auto& [id, object] : document.objects) {
    if (previous_number && *previous_number == id.number)
      return std::unexpected(PdfWriteError::two_generations(id.number));
    previous_number = id.number;
    highest = id.number;
    estimate += 128;
    if (const Stream* s = object.stream()) estimate += s->data.size();
  }
  // The cross-reference stream takes the next number after the highest. With objects 1 and 3 it
  // becomes object 4, and size is 5 because number 0 counts too.
  const std::uint64_t xref_number = highest + 1;
  if (xref_number > UINT32_MAX)
    return std::unexpected(PdfWriteError::of(PdfWriteError::Kind::ObjectNumbersExhausted));
  const std::uint64_t size = xref_number + 1;
  constexpr std::uint64_t kRow = kXrefTypeWidth + kXrefOffsetWidth + kXrefGenerationWidth;
  constexpr std::uint64_t kMaxOffset = (std::uint64_t{1} << (8 * kXrefOffsetWidth)) - 1;

  std::string out;
  // The estimate only limits reallocation; a wrong guess does not change the output.
  out.reserve(static_cast<std::size_t>(estimate + size * kRow + 256));
  out += "%PDF-";
  out += document.version;
  // A comment line of bytes above 0x7F is the usual hint to transfer tools that the file is
  // binary.
  out += "\n%\xBB\xAD\xC0\xDE\n";

  // offsets[n] of object n; 0 marks a free number.
  std::vector<std::uint64_t> offsets(static_cast<std::size_t>(size), 0);
  std::vector<std::uint16_t> generations(static_cast<std::size_t>(size), 0);
  // Must run right before the object's body is appended, since the current length of out is
  // recorded as its offset. The header is already written, so no real offset is 0 and 0 can mark a
  // free number.
  auto open_object = [&](ObjectId id) -> std::expected<void, PdfWriteError> {
    if (out.size() > kMaxOffset)
      return std::unexpected(PdfWriteError::of(PdfWriteError::Kind::OffsetRangeExceeded));
    offsets[id.number] = out.size();
    generations[id.number] = id.generation;
    append_unsigned(out, id.number);
    out.push_back(' ');
    append_unsigned(out, id.generation);
    out += " obj\n";
    return {};
  };
  for (const auto& [id, object] : document.objects) {
    if (auto r = open_object(id); !r) return std::unexpected(r.error());
    if (auto r = append_pdf_object(out, object); !r) return std::unexpected(r.error());
    out += "\nendobj\n";
  }

  ObjectId xref_id{static_cast<std::uint32_t>(xref_number), 0};
  // Opened before the rows are built, so that the table also contains the entry for the
  // cross-reference stream itself.
  if (auto r = open_object(xref_id); !r) return std::unexpected(r.error());
  const std::uint64_t xref_offset = offsets[xref_number];
  std::string rows;
  rows.reserve(static_cast<std::size_t>(size * kRow));
  for (std::uint64_t n = 0; n < size; ++n) {
    bool in_use = offsets[n] != 0;
    append_big_endian(rows, in_use ? 1 : 0, kXrefTypeWidth);
    append_big_endian(rows, in_use ? offsets[n] : 0, kXrefOffsetWidth);
    // Object 0 heads the free list and by convention has generation 65535. Other gaps, such as
    // number 2 when only 1 and 3 exist, get an all-zero row.
    append_big_endian(rows, in_use ? generations[n] : (n == 0 ? 0xFFFF : 0), kXrefGenerationWidth);
  }
  Stream xref;
  // A cross-reference stream's dictionary also serves as the file trailer, so the document's
  // trailer entries are carried over here.
  xref.dict = document.trailer.clone();
  xref.dict.set("Type", make_name("XRef"));
  xref.dict.set("Size", Object{static_cast<std::int64_t>(size)});
  {
    Array widths;
    widths.emplace_back(std::int64_t{kXrefTypeWidth});
    widths.emplace_back(std::int64_t{kXrefOffsetWidth});
    widths.emplace_back(std::int64_t{kXrefGenerationWidth});
    xref.dict.set("W", make_array(std::move(widths)));
    Array index;
    index.emplace_back(std::int64_t{0});
    index.emplace_back(static_cast<std::int64_t>(size));
    xref.dict.set("Index", make_array(std::move(index)));
  }
  // Length is taken before rows is moved away, and must match for append_pdf_object to accept the
  // stream.
  xref.dict.set("Length", Object{static_cast<std::int64_t>(rows.size())});
  xref.data = std::move(rows);
  if (auto r = append_pdf_object(out, make_stream(std::move(xref))); !r) return std::unexpected(r.error());
  out += "\nendobj\n\nstartxref\n";
  append_unsigned(out, xref_offset);
  out += "\n%%EOF";
  return out;
}

}  // namespace vk::pdf
