// The image-only PDF writer: fixed objects, zlib level 9 images, the page
// program.
#include <zlib.h>

#include <limits>

#include "raster_errors.hpp"
#include "vk/pdf/raster.hpp"
#include "vk/pdf/writer.hpp"

namespace vk::pdf {

namespace {

using detail::verification_failed;

// Builds a PDF in which each page is one full-page RGB picture. The constructor sets up the
// catalog, add_page compresses a picture and stores it with a content program and a page object,
// and finish writes the page tree and serialises the document. The steps share document_, the
// growing object number highest_number_ and the page list kids_. Pages appear in the order they
// were added, and finish comes last because it empties the document.
constexpr int kImageCompressionLevel = 9;
constexpr int kImageWindowBits = 15;  // 32 KiB window, zlib header and trailer
constexpr int kImageMemoryLevel = 8;

// Why zlib could not compress a picture.
struct DeflateError {
  enum class Kind : std::uint8_t {
    Init,        // deflateInit2 refused; `zlib_message` is zlib's own text, if it gave one
    Stream,      // deflate reported an inconsistent stream
    Unfinished,  // the input ran out before the stream ended
  };
  Kind kind = Kind::Init;
  std::string zlib_message;

  // The display text.
  std::string message() const {
    switch (kind) {
      case Kind::Init: return zlib_message.empty() ? "deflate initialisation failed" : zlib_message;
      case Kind::Stream: return "deflate stream error";
      case Kind::Unfinished: return "deflate did not finish its stream";
    }
    // Reached only if kind holds a value outside its enumerators.
    return {};
  }
};

// zlib format (RFC 1950) at level 9 with a 32 KiB window. Fed in chunks so
// that inputs above the 32-bit counts of z_stream work too.
std::expected<std::string, DeflateError> zlib_compress(std::string_view input) {
  z_stream z{};
  int rc = deflateInit2(&z, kImageCompressionLevel, Z_DEFLATED, kImageWindowBits, kImageMemoryLevel,
                        Z_DEFAULT_STRATEGY);
  if (rc != Z_OK) return std::unexpected(DeflateError{DeflateError::Kind::Init, z.msg ? z.msg : ""});
  std::string out;
  // The bound is normally enough for the whole output; the loop below still grows the buffer if it
  // fills up.
  out.resize(static_cast<std::size_t>(deflateBound(&z, static_cast<uLong>(input.size()))));
  constexpr std::size_t kChunk = std::size_t{1} << 30;
  std::size_t in_pos = 0;
  std::size_t out_pos = 0;
  do {
    std::size_t in_now = std::min(kChunk, input.size() - in_pos);
    // Input is set once per chunk, outside the inner loop, because deflate advances next_in and
    // avail_in itself.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data() + in_pos));
    z.avail_in = static_cast<uInt>(in_now);
    // Also true at once for empty input, so the loop body runs once and still produces a complete,
    // if empty, zlib stream.
    bool last = in_pos + in_now == input.size();
    do {
      if (out_pos == out.size()) out.resize(out.size() + 65536);
      std::size_t out_now = std::min(kChunk, out.size() - out_pos);
      z.next_out = reinterpret_cast<Bytef*>(out.data() + out_pos);
      z.avail_out = static_cast<uInt>(out_now);
      // Z_FINISH may be passed only with the final chunk, since no input can follow it. Only a
      // stream error aborts: a buffer error here merely means that no progress was possible.
      rc = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
      if (rc == Z_STREAM_ERROR) {
        deflateEnd(&z);
        return std::unexpected(DeflateError{DeflateError::Kind::Stream, {}});
      }
      out_pos += out_now - z.avail_out;
    } while (z.avail_out == 0 || (last && rc != Z_STREAM_END));
    in_pos += in_now;
  } while (in_pos < input.size());
  deflateEnd(&z);
  if (rc != Z_STREAM_END) return std::unexpected(DeflateError{DeflateError::Kind::Unfinished, {}});
  // Cuts the buffer from its estimated size to the bytes actually written.
  out.resize(out_pos);
  out.shrink_to_fit();
  return out;
}

Object integer(std::int64_t v) { return Object{v}; }
Object reference(ObjectId id) { return Object{id}; }

}  // namespace

// An image is drawn into a unit square, so the matrix scales it by the page's width and height: a
// 612 by 792 point page gets a picture 612 wide and 792 high with its corner at the origin. q and
// Q confine the matrix to this drawing. The name Im0 must match the key add_page puts in the
// page's resources.
std::expected<std::string, PdfWriteError> encode_image_page_content(double width_points, double height_points) {
  auto w = format_pdf_real(static_cast<float>(width_points));
  if (!w) return std::unexpected(w.error());
  auto h = format_pdf_real(static_cast<float>(height_points));
  if (!h) return std::unexpected(h.error());
  return "q\n" + *w + " 0 0 " + *h + " 0 0 cm\n/Im0 Do\nQ";
}

ImageOnlyPdfWriter::ImageOnlyPdfWriter() {
  document_.version = "1.7";
  // The page tree root takes number 1 now and is stored last, once its Kids
  // are known; the catalog is 2.
  highest_number_ = 1;
  Dictionary catalog;
  catalog.set("Type", make_name("Catalog"));
  catalog.set("Pages", reference(ObjectId{1, 0}));
  // The increment moves highest_number_ from 1 to 2; finish names object 2 as the Root, so the
  // catalog has to be the first object numbered here.
  document_.objects.emplace(ObjectId{++highest_number_, 0}, make_dictionary(std::move(catalog)));
}

// Expects the picture as rows of 8-bit red, green and blue samples matching the pixel size in
// page, as the image dictionary declares. Takes three object numbers, in the order image, content,
// page.
std::expected<void, PdfRasterError> ImageOnlyPdfWriter::add_page(std::string filled_pixels,
                                                                 const PdfRasterPageGeometry& page) {
  // Checked once for all three numbers, so none of the increments below can wrap.
  if (highest_number_ > UINT32_MAX - 3)
    return verification_failed("PDF raster output could not be written: object numbers are exhausted");
  Stream image;
  image.dict.set("Type", make_name("XObject"));
  image.dict.set("Subtype", make_name("Image"));
  image.dict.set("Width", integer(page.width_pixels));
  image.dict.set("Height", integer(page.height_pixels));
  image.dict.set("ColorSpace", make_name("DeviceRGB"));
  image.dict.set("BitsPerComponent", integer(8));
  image.data = std::move(filled_pixels);
  image.dict.set("Length", integer(static_cast<std::int64_t>(image.data.size())));
  // Runs before a number is taken, so a failed compression leaves the document unchanged.
  auto compressed = zlib_compress(image.data);
  if (!compressed) return verification_failed("PDF raster image compression failed: " + compressed.error().message());
  image.data = std::move(*compressed);  // releases the raw picture
  image.dict.set("Filter", make_name("FlateDecode"));
  // Length counts the bytes as stored, so it is taken after compression has replaced the data.
  image.dict.set("Length", integer(static_cast<std::int64_t>(image.data.size())));
  ObjectId image_id{++highest_number_, 0};
  document_.objects.emplace(image_id, make_stream(std::move(image)));

  auto program = encode_image_page_content(page.width_points, page.height_points);
  if (!program) return verification_failed("PDF raster content encoding failed: " + program.error().message());
  Stream content;
  content.dict.set("Length", integer(static_cast<std::int64_t>(program->size())));
  content.data = std::move(*program);
  ObjectId content_id{++highest_number_, 0};
  document_.objects.emplace(content_id, make_stream(std::move(content)));

  Dictionary xobjects;
  xobjects.set("Im0", reference(image_id));
  Dictionary resources;
  resources.set("XObject", make_dictionary(std::move(xobjects)));
  Array media_box;
  media_box.push_back(integer(0));
  media_box.push_back(integer(0));
  // Uses the same conversion to float as the content program, so that the picture and the page box
  // agree.
  media_box.push_back(Object{static_cast<float>(page.width_points)});
  media_box.push_back(Object{static_cast<float>(page.height_points)});
  Dictionary page_dict;
  page_dict.set("Type", make_name("Page"));
  // Refers to the page tree root before it exists; finish stores it under this number.
  page_dict.set("Parent", reference(ObjectId{1, 0}));
  page_dict.set("MediaBox", make_array(std::move(media_box)));
  page_dict.set("Resources", make_dictionary(std::move(resources)));
  page_dict.set("Contents", reference(content_id));
  ObjectId page_id{++highest_number_, 0};
  document_.objects.emplace(page_id, make_dictionary(std::move(page_dict)));
  // The order of this list is the page order of the finished file.
  kids_.push_back(page_id);
  return {};
}

// Call once, after the last add_page. The constructor's catalog is dropped with the document and
// not rebuilt, so the writer cannot start a second file.
std::expected<std::string, PdfRasterError> ImageOnlyPdfWriter::finish() {
  Array kids;
  kids.reserve(kids_.size());
  for (ObjectId id : kids_) kids.push_back(reference(id));
  Dictionary root;
  root.set("Type", make_name("Pages"));
  root.set("Kids", make_array(std::move(kids)));
  root.set("Count", integer(static_cast<std::int64_t>(kids_.size())));
  document_.objects.emplace(ObjectId{1, 0}, make_dictionary(std::move(root)));
  document_.trailer.set("Root", reference(ObjectId{2, 0}));
  auto bytes = write_pdf(document_);
  // Releases the stored pages as soon as they are serialised, and does so before the error check
  // so that a failed write frees them too.
  document_ = Document{};
  kids_.clear();
  if (!bytes) return verification_failed("PDF raster output could not be written: " + bytes.error().message());
  return std::move(*bytes);
}

}  // namespace vk::pdf
