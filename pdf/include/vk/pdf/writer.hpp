// The PDF object-model writer: a Document in, the bytes of a one-revision
// file with a cross-reference stream out.
//
//   vk::pdf::Document doc;
//   doc.version = "1.7";
//   doc.objects.emplace(vk::pdf::ObjectId{1, 0}, vk::pdf::make_dictionary(catalog));
//   doc.trailer.set("Root", vk::pdf::Object{vk::pdf::ObjectId{1, 0}});
//   auto bytes = vk::pdf::write_pdf(doc);        // or a PdfWriteError
//
// Layout: the header "%PDF-{version}" and a binary comment line, every object
// in ascending number as "n g obj" ... "endobj", then the cross-reference
// stream under the next free number (its dictionary is the trailer plus
// Type, Size, W [1 4 2], Index and Length; no filter), "startxref", its
// offset and "%%EOF". Numbers without an object are written as free entries.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>

#include "vk/pdf/object.hpp"

namespace vk::pdf {

// Cross-reference entry widths: type (1 byte), offset (4 bytes, so a file
// stays below 4 GiB), generation (2 bytes).
inline constexpr std::uint32_t kXrefTypeWidth = 1;
inline constexpr std::uint32_t kXrefOffsetWidth = 4;
inline constexpr std::uint32_t kXrefGenerationWidth = 2;

// Why a document could not be written. Only TwoGenerations carries a value;
// message() is the text the raster rewrite quotes.
//
//   PdfWriteError::two_generations(7).message();   // "object number 7 has two generations"
class PdfWriteError {
 public:
  enum class Kind : std::uint8_t {
    NonFiniteReal,           // None: a real that is infinite or NaN
    RealNotFormatted,        // None: the decimal did not fit the formatting buffer
    StreamLengthMismatch,    // None: a stream's Length is not its content's size
    TwoGenerations,          // ObjectNumber
    ObjectNumbersExhausted,  // None: no number is left for the cross-reference stream
    OffsetRangeExceeded,     // None: an object would start past the 4-byte offset range
    UnknownObjectKind,       // None: an object of no kind the writer knows
  };
  struct None {
    friend bool operator==(const None&, const None&) = default;
  };
  struct ObjectNumber {
    std::uint32_t number = 0;
    friend bool operator==(const ObjectNumber&, const ObjectNumber&) = default;
  };
  using Values = std::variant<None, ObjectNumber>;

  static PdfWriteError of(Kind kind) { return {kind, None{}}; }
  static PdfWriteError two_generations(std::uint32_t number) {
    return {Kind::TwoGenerations, ObjectNumber{number}};
  }

  Kind kind() const noexcept { return kind_; }
  const Values& values() const noexcept { return values_; }
  // The display text.
  std::string message() const;

  friend bool operator==(const PdfWriteError&, const PdfWriteError&) = default;

 private:
  PdfWriteError(Kind kind, Values values) : kind_(kind), values_(values) {}

  Kind kind_;
  Values values_;
};

// Appends one value in PDF syntax. Reals take the shortest decimal that
// reads back as the same 32-bit float, without exponent and without a
// decimal point when whole; names escape every byte outside the regular
// printable ASCII range as #xx; strings are written in hexadecimal.
// Fails on a non-finite real.
std::expected<void, PdfWriteError> append_pdf_object(std::string& out, const Object& object);

// The shortest round-trip decimal of a 32-bit float, as above.
std::expected<std::string, PdfWriteError> format_pdf_real(float value);

// Writes the whole document. Every stream must carry its content length as
// the Integer `Length`. Fails on a non-finite real, a
// stream whose Length disagrees with its content, two generations of one
// object number, or a file that outgrows 4-byte offsets.
std::expected<std::string, PdfWriteError> write_pdf(const Document& document);

}  // namespace vk::pdf
