// The PDF object-model writer: a Document in, the bytes of a one-revision
// file with a cross-reference stream out.
//
//   vk::pdf::Document doc;
//   doc.version = "1.7";
//   doc.objects.emplace(vk::pdf::ObjectId{1, 0}, vk::pdf::make_dictionary(catalog));
//   doc.trailer.set("Root", vk::pdf::Object{vk::pdf::ObjectId{1, 0}});
//   auto bytes = vk::pdf::write_pdf(doc);        // or the writer's display text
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

#include "vk/pdf/object.hpp"

namespace vk::pdf {

// Cross-reference entry widths: type (1 byte), offset (4 bytes, so a file
// stays below 4 GiB), generation (2 bytes).
inline constexpr std::uint32_t kXrefTypeWidth = 1;
inline constexpr std::uint32_t kXrefOffsetWidth = 4;
inline constexpr std::uint32_t kXrefGenerationWidth = 2;

// Appends one value in PDF syntax. Reals take the shortest decimal that
// reads back as the same 32-bit float, without exponent and without a
// decimal point when whole; names escape every byte outside the regular
// printable ASCII range as #xx; strings are written in hexadecimal.
// Fails on a non-finite real.
std::expected<void, std::string> append_pdf_object(std::string& out, const Object& object);

// The shortest round-trip decimal of a 32-bit float, as above.
std::expected<std::string, std::string> format_pdf_real(float value);

// Writes the whole document. Every stream must carry its content length as
// the Integer `Length`. Fails (with a display text) on a non-finite real, a
// stream whose Length disagrees with its content, two generations of one
// object number, or a file that outgrows 4-byte offsets.
std::expected<std::string, std::string> write_pdf(const Document& document);

}  // namespace vk::pdf
