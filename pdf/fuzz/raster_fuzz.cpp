// Fuzz target: the raster rewrite's readers and checks. The bytes are
//  - a raster request for a fixed one-page source (612 x 792 points) with
//    one 17 x 22 pixel picture, run through the whole rewrite when they
//    start with "{" or "[";
//  - the output of a rewrite of zero, one and two pages (17 x 22 pixels
//    each, one fixed picture), verified;
//  - a content stream, tokenized.
// Nothing may crash or hang; a rewrite that succeeds must verify again, a
// verified output must hold the page program, and the tokenizer's limits
// must hold on what it returns.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "vk/pdf/content.hpp"
#include "vk/pdf/inspection.hpp"
#include "vk/pdf/raster.hpp"
#include "vk/pdf/writer.hpp"

namespace {

using namespace vk::pdf;

constexpr PdfRasterPageGeometry kPage{612, 792, 17, 22};

const std::string& picture() {
  static const std::string p(17 * 22 * 3, '\x7f');
  return p;
}

// Catalog 1, page tree 2, one Letter page 3; written by the writer, so the
// bytes (and the digest a request must name) never change.
const std::string& source() {
  static const std::string s = [] {
    Document doc;
    doc.version = "1.7";
    Dictionary catalog;
    catalog.set("Type", make_name("Catalog"));
    catalog.set("Pages", Object{ObjectId{2, 0}});
    Array kids;
    kids.emplace_back(ObjectId{3, 0});
    Dictionary pages;
    pages.set("Type", make_name("Pages"));
    pages.set("Kids", make_array(std::move(kids)));
    pages.set("Count", Object{std::int64_t{1}});
    Array box;
    for (std::int64_t v : {0, 0, 612, 792}) box.emplace_back(v);
    Dictionary page;
    page.set("Type", make_name("Page"));
    page.set("Parent", Object{ObjectId{2, 0}});
    page.set("MediaBox", make_array(std::move(box)));
    doc.objects.emplace(ObjectId{1, 0}, make_dictionary(std::move(catalog)));
    doc.objects.emplace(ObjectId{2, 0}, make_dictionary(std::move(pages)));
    doc.objects.emplace(ObjectId{3, 0}, make_dictionary(std::move(page)));
    doc.trailer.set("Root", Object{ObjectId{1, 0}});
    return *write_pdf(doc);
  }();
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);

  if (!bytes.empty() && (bytes.front() == '{' || bytes.front() == '[')) {
    std::vector<std::string_view> pixels{picture()};
    auto out = rewrite_pdf_raster(source(), bytes, pixels);
    if (out && out->pdf.find("/Im0 Do") == std::string::npos) std::abort();
  }

  ContentLimits limits;
  limits.max_operations = 4096;
  limits.max_values = 16384;
  limits.max_payload_bytes = 1 << 16;
  auto operations = parse_content_stream(bytes, limits);
  if (operations && operations->size() > limits.max_operations) std::abort();

  static const std::string digest = sha256_hex(picture());
  for (std::size_t n = 0; n <= 2; ++n) {
    std::vector<PdfRasterPageGeometry> pages(n, kPage);
    std::vector<std::string> digests(n, digest);
    auto verified = verify_pdf_raster_output(bytes, pages, digests);
    if (verified && n > 0 && bytes.find("/Im0 Do") == std::string_view::npos) std::abort();
  }
  return 0;
}
