// Verification of a raster rewrite's output: the written bytes read back as
// any reader would see them, checked against the pages and filled digests.
#include <array>
#include <set>

#include "raster_errors.hpp"
#include "vk/pdf/content.hpp"
#include "vk/pdf/inspection.hpp"
#include "vk/pdf/raster.hpp"
#include "vk/pdf/reader.hpp"

namespace vk::pdf {

namespace {

using detail::verification_failed;

// Keys each kind of object of the output may hold.
constexpr std::array<std::string_view, 2> kCatalogKeys{"Type", "Pages"};
constexpr std::array<std::string_view, 3> kPageTreeKeys{"Type", "Kids", "Count"};
constexpr std::array<std::string_view, 5> kPageKeys{"Type", "Parent", "MediaBox", "Resources", "Contents"};
constexpr std::array<std::string_view, 8> kImageKeys{"Type",       "Subtype",          "Width",  "Height",
                                                     "ColorSpace", "BitsPerComponent", "Filter", "Length"};
constexpr std::array<std::string_view, 6> kXrefKeys{"Type", "Size", "W", "Index", "Root", "Length"};
constexpr std::array<std::string_view, 1> kContentKeys{"Length"};

template <std::size_t N>
bool keys_within(const Dictionary& d, const std::array<std::string_view, N>& allowed) {
  for (const auto& [key, value] : d.entries) {
    bool found = false;
    for (std::string_view a : allowed) found = found || key == a;
    if (!found) return false;
  }
  return true;
}

// The page-tree walk of a reader: from the trailer's Root catalog through
// Pages and Kids, depth first. A node is an intermediate node when it is a
// dictionary of Type Pages; anything else a Kids entry leads to is a page
// (nullptr when the entry's reference leads nowhere). Stops as soon as more
// than `expected` pages are found, at a node seen twice or deeper than the
// nesting limit: the tree then cannot be the one written.
class PageTreeWalk {
 public:
  PageTreeWalk(const Document& doc, std::size_t expected) : doc_(doc), expected_(expected) {}

  // The pages, or nullopt for a tree that is not a plain tree of at most
  // `expected` pages.
  std::optional<std::vector<const Object*>> run() {
    const Object* root = doc_.trailer.find("Root");
    const Object* catalog = root ? doc_.follow(*root) : nullptr;
    const Dictionary* catalog_dict = catalog ? catalog->dictionary() : nullptr;
    const Object* pages = catalog_dict ? catalog_dict->find("Pages") : nullptr;
    if (!pages) return pages_;
    // The root is always a page-tree node: anything else there (a number, a
    // stream, a page itself) holds no pages.
    const Object* root_node = doc_.follow(*pages);
    const Dictionary* root_dict = root_node ? root_node->dictionary() : nullptr;
    const Object* root_type = root_dict ? root_dict->find("Type") : nullptr;
    if (!root_type || !root_type->is_name("Pages")) return pages_;
    if (!node(*pages, 0)) return std::nullopt;
    return pages_;
  }

 private:
  bool node(const Object& entry, std::uint32_t depth) {
    if (depth > kMaxPdfWalkDepth) return false;
    if (const ObjectId* id = entry.reference())
      if (!seen_.insert(*id).second) return false;
    const Object* target = doc_.follow(entry);
    const Dictionary* d = target ? target->dictionary() : nullptr;
    const Object* type = d ? d->find("Type") : nullptr;
    if (type && type->is_name("Pages")) {
      const Object* kids = d->find("Kids");
      const Object* kids_target = kids ? doc_.follow(*kids) : nullptr;
      const Array* list = kids_target ? kids_target->array() : nullptr;
      if (!list) return true;  // a node without kids holds no pages
      for (const Object& kid : *list)
        if (!node(kid, depth + 1)) return false;
      return true;
    }
    if (pages_.size() >= expected_) return false;
    pages_.push_back(target);
    return true;
  }

  const Document& doc_;
  std::size_t expected_;
  std::set<ObjectId> seen_;
  std::vector<const Object*> pages_;
};

// The 32-bit float nearest to `v`, widened back. Out of line on purpose: at
// -O2 GCC 12's SLP vectorizer turns two adjacent double-to-float-to-double
// conversions into plain copies, which would compare the page size unrounded.
[[gnu::noinline]] double nearest_f32(double v) { return static_cast<double>(static_cast<float>(v)); }

// A MediaBox entry as a 64-bit float; nullopt for anything but a number.
std::optional<double> box_number(const Object& o) {
  if (const std::int64_t* i = o.integer()) return static_cast<double>(*i);
  if (const float* r = o.real()) return static_cast<double>(*r);
  return std::nullopt;
}

bool integer_equals(const Dictionary& d, std::string_view key, std::int64_t value) {
  const Object* o = d.find(key);
  return o && o->integer() && *o->integer() == value;
}

bool name_equals(const Dictionary& d, std::string_view key, std::string_view value) {
  const Object* o = d.find(key);
  return o && o->is_name(value);
}

bool same_operations(const std::vector<ContentOperation>& a, const std::vector<ContentOperation>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].op != b[i].op || a[i].operands.size() != b[i].operands.size()) return false;
    for (std::size_t k = 0; k < a[i].operands.size(); ++k)
      if (!same_object(a[i].operands[k], b[i].operands[k])) return false;
  }
  return true;
}

std::expected<void, PdfRasterError> verify_page(const Document& doc, const Object* page,
                                                const PdfRasterPageGeometry& geometry,
                                                const std::string& filled_digest) {
  const Dictionary* d = page ? page->dictionary() : nullptr;
  if (!d) return verification_failed("PDF raster output page is invalid");

  const Object* media_box = d->find("MediaBox");
  const Array* box = media_box ? media_box->array() : nullptr;
  if (!box) return verification_failed("PDF raster output MediaBox is invalid");
  const std::array<double, 4> expected_box{0.0, 0.0, nearest_f32(geometry.width_points),
                                           nearest_f32(geometry.height_points)};
  bool geometry_matches = box->size() == 4;
  for (std::size_t i = 0; geometry_matches && i < 4; ++i) {
    auto v = box_number((*box)[i]);
    geometry_matches = v && *v == expected_box[i];
  }
  if (!geometry_matches) return verification_failed("PDF raster output page geometry differs from its source observation");

  const Object* resources_entry = d->find("Resources");
  const Dictionary* resources = resources_entry ? resources_entry->dictionary() : nullptr;
  if (!resources) return verification_failed("PDF raster output resources are invalid");
  if (resources->size() != 1) return verification_failed("PDF raster output resources contain non-image entries");
  const Object* xobject_entry = resources->find("XObject");
  const Dictionary* xobjects = xobject_entry ? xobject_entry->dictionary() : nullptr;
  if (!xobjects) return verification_failed("PDF raster output XObjects are invalid");
  if (xobjects->size() != 1) return verification_failed("PDF raster output page must reference exactly one image");
  const Object* image_entry = xobjects->find("Im0");
  const ObjectId* image_ref = image_entry ? image_entry->reference() : nullptr;
  if (!image_ref) return verification_failed("PDF raster output image reference is invalid");
  const Object* image_object = doc.get(*image_ref);
  const Stream* image = image_object ? image_object->stream() : nullptr;
  if (!image) return verification_failed("PDF raster output image is invalid");

  const Dictionary& params = image->dict;
  bool parameters_match = name_equals(params, "Type", "XObject") && name_equals(params, "Subtype", "Image") &&
                          integer_equals(params, "Width", geometry.width_pixels) &&
                          integer_equals(params, "Height", geometry.height_pixels) &&
                          name_equals(params, "ColorSpace", "DeviceRGB") &&
                          integer_equals(params, "BitsPerComponent", 8) && name_equals(params, "Filter", "FlateDecode");
  if (!parameters_match)
    return verification_failed("PDF raster output image parameters differ from the supplied RGB8 page");
  {
    // The only decoded image held at this point; released before the next page.
    // No page of the contract holds more than the per-page pixel limit.
    auto pixels = decode_stream(*image, kMaxPdfRasterPagePixelBytes);
    if (!pixels) return verification_failed("PDF raster output image could not be decoded: " + pixels.error().message);
    if (sha256_hex(*pixels) != filled_digest)
      return verification_failed("PDF raster output image pixels differ from the destructively filled page");
  }

  const Object* contents_entry = d->find("Contents");
  const ObjectId* contents_ref = contents_entry ? contents_entry->reference() : nullptr;
  if (!contents_ref) return verification_failed("PDF raster output content reference is invalid");
  const Object* contents_object = doc.get(*contents_ref);
  const Stream* contents = contents_object ? contents_object->stream() : nullptr;
  if (!contents) return verification_failed("PDF raster output content stream is invalid");
  auto operations = parse_content_stream(contents->data, ContentLimits{});
  if (!operations)
    return verification_failed("PDF raster output content could not be decoded: " + operations.error().message());
  auto program = encode_image_page_content(geometry.width_points, geometry.height_points);
  if (!program) return verification_failed("PDF raster content encoding failed: " + program.error().message());
  auto expected = parse_content_stream(*program, ContentLimits{});
  if (!expected)
    return verification_failed("PDF raster expected content could not be decoded: " + expected.error().message());
  if (!same_operations(*operations, *expected))
    return verification_failed("PDF raster output content operators differ from the image-only program");
  return {};
}

struct ObjectCounts {
  std::uint64_t catalogs = 0;
  std::uint64_t page_tree_nodes = 0;
  std::uint64_t pages = 0;
  std::uint64_t content_streams = 0;
  std::uint64_t xref_streams = 0;
};

std::expected<void, PdfRasterError> check_allowlist(const Object& object, ObjectCounts& counts) {
  switch (object.kind()) {
    case Kind::Dictionary: {
      const Dictionary& d = *object.dictionary();
      bool allowed = false;
      if (name_equals(d, "Type", "Catalog")) {
        allowed = keys_within(d, kCatalogKeys);
        ++counts.catalogs;
      } else if (name_equals(d, "Type", "Pages")) {
        allowed = keys_within(d, kPageTreeKeys);
        ++counts.page_tree_nodes;
      } else if (name_equals(d, "Type", "Page")) {
        allowed = keys_within(d, kPageKeys);
        ++counts.pages;
      }
      if (!allowed) return verification_failed("PDF raster output contains a dictionary outside the image-only allowlist");
      return {};
    }
    case Kind::Stream: {
      const Dictionary& d = object.stream()->dict;
      if (name_equals(d, "Subtype", "Image")) {
        if (!keys_within(d, kImageKeys))
          return verification_failed("PDF raster output image contains a non-allowlisted field");
      } else if (name_equals(d, "Type", "XRef")) {
        if (!keys_within(d, kXrefKeys))
          return verification_failed("PDF raster output cross-reference contains a non-allowlisted field");
        ++counts.xref_streams;
      } else {
        if (!keys_within(d, kContentKeys))
          return verification_failed("PDF raster output contains a stream outside the image-only allowlist");
        ++counts.content_streams;
      }
      return {};
    }
    case Kind::String:
      return verification_failed("PDF raster output contains a string object");
    default:
      return verification_failed("PDF raster output contains an object outside the image-only allowlist");
  }
}

}  // namespace

std::expected<void, PdfRasterError> check_raster_output_size(std::uint64_t length) {
  if (length > kMaxPdfRasterOutputBytes) return detail::raster_limit("PDF raster output exceeds its byte limit");
  return {};
}

std::expected<void, PdfRasterError> verify_pdf_raster_output(std::string_view output,
                                                             const std::vector<PdfRasterPageGeometry>& pages,
                                                             const std::vector<std::string>& filled_digests) {
  if (auto r = check_raster_output_size(output.size()); !r) return r;
  // The output is this call's own, but it is read with bounds all the same:
  // no stream it holds may decode beyond the output limit, and its payload
  // cannot exceed its own length.
  ReaderLimits limits;
  limits.max_decoded_bytes = kMaxPdfRasterOutputBytes;
  limits.max_payload_bytes = kMaxPdfRasterOutputBytes;
  limits.check_stream_filters = false;
  auto doc = read_pdf(output, limits);
  if (!doc) return verification_failed("PDF raster output could not be reparsed: " + doc.error().message);

  const std::uint64_t expected_objects = 3 * static_cast<std::uint64_t>(pages.size()) + 3;
  if (doc->objects.size() != expected_objects)
    return verification_failed("PDF raster output contains " + std::to_string(doc->objects.size()) +
                               " objects; expected " + std::to_string(expected_objects) + " image-only objects");

  auto found = PageTreeWalk(*doc, pages.size()).run();
  if (!found || found->size() != pages.size() || filled_digests.size() != pages.size())
    return verification_failed("PDF raster output page tree differs from the rewrite contract");
  for (std::size_t k = 0; k < pages.size(); ++k)
    if (auto r = verify_page(*doc, (*found)[k], pages[k], filled_digests[k]); !r) return r;

  ObjectCounts counts;
  for (const auto& [id, object] : doc->objects)
    if (auto r = check_allowlist(object, counts); !r) return r;
  if (counts.catalogs != 1 || counts.page_tree_nodes != 1 || counts.pages != pages.size() ||
      counts.content_streams != pages.size() || counts.xref_streams != 1)
    return verification_failed("PDF raster output image pixels differ from the destructively filled pages");
  return {};
}

}  // namespace vk::pdf
