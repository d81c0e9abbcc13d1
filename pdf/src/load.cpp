// The loading stage: size limit, the reader, the checks over every loaded
// object (completeness, payload and nesting, references), the catalog and the
// page tree with inherited attributes and effective geometry.
#include <cmath>
#include <optional>
#include <set>

#include "errors.hpp"
#include "vk/pdf/reader.hpp"
#include "vk/pdf/stages.hpp"

namespace vk::pdf {

namespace {

using detail::document_limit;
using detail::invalid_document;
using Status = std::expected<void, PdfInspectionError>;

// Turns raw PDF bytes into a parsed document and a flat list of pages in tree order, each with its
// effective width and height. load_pdf_pages runs the steps: size limit, reader, completeness,
// payload and nesting, references, catalog, and finally PageTreeWalk. The first failure ends the
// load, either as an exceeded limit or as an invalid document. The object checks recurse through
// direct values and do not enter referenced objects, while PageTreeWalk follows references and
// therefore keeps its own guard against cycles.
const Object* follow(const Document& doc, const Object& value) { return doc.follow(value); }

// Decides whether load_pdf_pages skips its completeness check. Anything but an indirect reference
// to a loaded dictionary counts as not encrypted, and the check then runs.
bool is_encrypted(const Document& doc) {
  const Object* encrypt = doc.trailer.find("Encrypt");
  const ObjectId* ref = encrypt ? encrypt->reference() : nullptr;
  if (!ref) return false;
  const Object* target = doc.get(*ref);
  return target && target->dictionary();
}

// A top-level object has depth 0, and a value at exactly kMaxPdfObjectDepth still passes. Calling
// this on entry also bounds the recursion of the checks that use it.
Status depth_check(std::uint32_t depth) {
  if (depth > kMaxPdfObjectDepth)
    return document_limit("PDF objects must not be nested deeper than " + std::to_string(kMaxPdfObjectDepth) +
                          " levels");
  return {};
}

// Adds to a running total shared by the whole document. A total exactly at the limit passes, and
// callers stop at the first error.
Status add_payload(std::uint64_t& payload, std::uint64_t n) {
  payload += n;
  if (payload > kMaxPdfObjectPayloadBytes)
    return document_limit("PDF loaded object payload must not exceed " + std::to_string(kMaxPdfObjectPayloadBytes) +
                          " bytes");
  return {};
}

// Declared ahead because this function and check_dictionary_payload call each other.
Status check_payload(const Object& object, std::uint32_t depth, std::uint64_t& payload);

// Key bytes count as well as values: a key of 5 bytes with a string of 7 adds 12. Values lie one
// level below the dictionary.
Status check_dictionary_payload(const Dictionary& dict, std::uint32_t depth, std::uint64_t& payload) {
  for (const auto& [key, value] : dict.entries) {
    if (auto r = add_payload(payload, key.size()); !r) return r;
    if (auto r = check_payload(value, depth + 1, payload); !r) return r;
  }
  return {};
}

// Counts the bytes of names, strings, stream data and dictionary keys; numbers, references and
// other kinds add nothing. References are not followed, so an object that is referenced many times
// is still counted once and reference cycles cannot loop.
Status check_payload(const Object& object, std::uint32_t depth, std::uint64_t& payload) {
  if (auto r = depth_check(depth); !r) return r;
  switch (object.kind()) {
    case Kind::Array:
      for (const Object& element : *object.array())
        if (auto r = check_payload(element, depth + 1, payload); !r) return r;
      return {};
    case Kind::Dictionary:
      return check_dictionary_payload(*object.dictionary(), depth, payload);
    case Kind::Stream:
      if (auto r = add_payload(payload, object.stream()->data.size()); !r) return r;
      // The stream's dictionary shares the depth of the stream, so its values are one level
      // deeper, not two.
      return check_dictionary_payload(object.stream()->dict, depth, payload);
    case Kind::Name:
      return add_payload(payload, object.name()->bytes.size());
    case Kind::String:
      return add_payload(payload, object.string()->bytes.size());
    default:
      return {};
  }
}

// Checks the references inside one object without descending into their targets. The targets are
// covered by the caller's loop over all objects, and cycles such as Parent and Kids therefore end
// at once.
Status check_references(const Document& doc, const Object& object, std::uint32_t depth) {
  if (auto r = depth_check(depth); !r) return r;
  auto dictionary = [&](const Dictionary& d) -> Status {
    for (const auto& [key, value] : d.entries)
      if (auto r = check_references(doc, value, depth + 1); !r) return r;
    return {};
  };
  switch (object.kind()) {
    case Kind::Array:
      for (const Object& element : *object.array())
        if (auto r = check_references(doc, element, depth + 1); !r) return r;
      return {};
    case Kind::Dictionary:
      return dictionary(*object.dictionary());
    case Kind::Stream:
      return dictionary(object.stream()->dict);
    case Kind::Reference:
      // The object must be loaded and following the reference must give a value. PDF itself reads
      // a reference to an undefined object as null; here it fails the document.
      if (!doc.get(*object.reference()) || !follow(doc, object))
        return invalid_document("PDF indirect references must resolve to loaded objects");
      return {};
    default:
      return {};
  }
}

// Rectangles from read_page_box are finite, with llx < urx and lly < ury. The intersection built
// in PageTreeWalk can break that rule and is tested again there.
struct Rect {
  double llx, lly, urx, ury;
};

// Page attributes handed from a node to its kids. Each node works on its own copy, so a value set
// in one branch does not reach its siblings. The rotation is kept as 0, 90, 180 or 270.
struct Inherited {
  std::optional<Rect> media_box;
  std::optional<Rect> crop_box;
  std::int64_t rotate = 0;
};

// Accepts integers and reals. The value is not followed here, so a caller that allows a reference
// must resolve it first.
std::expected<double, PdfInspectionError> pdf_number_value(const Object& value) {
  if (const std::int64_t* i = value.integer()) return static_cast<double>(*i);
  if (const float* f = value.real()) return static_cast<double>(*f);
  return invalid_document("PDF page box coordinates must be numbers");
}

// Has three outcomes: an error, an empty optional when the key is absent, which lets the caller
// keep the inherited box, or a checked rectangle.
std::expected<std::optional<Rect>, PdfInspectionError> read_page_box(const Document& doc, const Dictionary& node,
                                                                    std::string_view key) {
  const Object* stored = node.find(key);
  if (!stored) return std::optional<Rect>();
  const Object* value = follow(doc, *stored);
  if (!value) return invalid_document("PDF page box must resolve");
  const Array* a = value->array();
  if (!a) return invalid_document("PDF page box must be an array");
  if (a->size() != 4) return invalid_document("PDF page box must contain exactly four numbers");
  double v[4];
  for (int i = 0; i < 4; ++i) {
    // The array may be reached through a reference, but its four numbers must be stored directly.
    auto n = pdf_number_value((*a)[i]);
    if (!n) return std::unexpected(n.error());
    v[i] = *n;
  }
  for (double x : v)
    if (!std::isfinite(x)) return invalid_document("PDF page box must be finite and non-empty");
  // Corners are not reordered: [0 792 612 0] is rejected because 792 < 0 is false.
  if (!(v[0] < v[2]) || !(v[1] < v[3])) return invalid_document("PDF page box must be finite and non-empty");
  return std::optional<Rect>(Rect{v[0], v[1], v[2], v[3]});
}

// Walks one page tree depth first and appends pages in reading order of Kids. The node counter and
// visited set span the whole recursion, so a new tree needs a new instance. The document and the
// page vector are held by reference and must outlive the walk.
class PageTreeWalk {
 public:
  PageTreeWalk(const Document& doc, std::vector<PdfPageRecord>& pages) : doc_(doc), pages_(pages) {}

  std::expected<std::uint64_t, PdfInspectionError> walk(ObjectId node, std::optional<ObjectId> parent,
                                                        const Inherited& inherited, std::uint32_t depth);

 private:
  const Document& doc_;
  std::vector<PdfPageRecord>& pages_;
  // Nodes are not removed when a branch ends, so a page listed under two parents is rejected just
  // like a cycle.
  std::set<ObjectId> visited_;
  std::uint64_t nodes_ = 0;
};

// Returns the number of pages under the node: 1 for a Page, the sum over Kids for a Pages node.
// The root is called without a parent. After an error the page vector may hold the pages found so
// far.
std::expected<std::uint64_t, PdfInspectionError> PageTreeWalk::walk(ObjectId node, std::optional<ObjectId> parent,
                                                                   const Inherited& inherited, std::uint32_t depth) {
  // The limits on depth and node count are tested before the node is looked up, which bounds the
  // recursion for hostile or damaged trees.
  if (depth > kMaxPdfPageTreeDepth)
    return document_limit("PDF page trees must not exceed " + std::to_string(kMaxPdfPageTreeDepth) + " levels");
  if (nodes_ >= kMaxPdfPageTreeNodes)
    return document_limit("PDF page trees must not contain more than " + std::to_string(kMaxPdfPageTreeNodes) +
                          " nodes");
  ++nodes_;
  if (!visited_.insert(node).second) return invalid_document("PDF page tree must not contain cycles or duplicate nodes");
  const Object* stored = doc_.get(node);
  const Object* resolved = stored ? follow(doc_, *stored) : nullptr;
  const Dictionary* dict = resolved ? resolved->dictionary() : nullptr;
  if (!dict) return invalid_document("PDF page-tree references must resolve to dictionaries");

  const Object* parent_entry = dict->find("Parent");
  // Parent must name exactly the node through which this one was reached, so both directions of
  // the tree agree. The root must have no Parent at all.
  if (parent) {
    const ObjectId* ref = parent_entry ? parent_entry->reference() : nullptr;
    if (!ref) return invalid_document("PDF non-root page-tree nodes must reference Parent");
    if (*ref != *parent) return invalid_document("PDF page-tree Parent reference is inconsistent");
  } else if (parent_entry) {
    return invalid_document("PDF page-tree root must not contain a Parent entry");
  }

  // A box on this node replaces the inherited one completely; the two are not intersected.
  Inherited own = inherited;
  auto media = read_page_box(doc_, *dict, "MediaBox");
  if (!media) return std::unexpected(media.error());
  if (*media) own.media_box = *media;
  auto crop = read_page_box(doc_, *dict, "CropBox");
  if (!crop) return std::unexpected(crop.error());
  if (*crop) own.crop_box = *crop;

  if (const Object* rotate_stored = dict->find("Rotate")) {
    const Object* rotate = follow(doc_, *rotate_stored);
    if (!rotate) return invalid_document("PDF page Rotate must resolve");
    const std::int64_t* r = rotate->integer();
    if (!r) return invalid_document("PDF page Rotate must be an integer");
    if (((*r % 90) + 90) % 90 != 0) return invalid_document("PDF page Rotate must be a multiple of 90 degrees");
    // In C++ the remainder keeps the sign, so -90 % 360 is -90; adding 360 and reducing again
    // gives 270. Reducing first also keeps the addition from overflowing.
    own.rotate = ((*r % 360) + 360) % 360;
  }

  const Object* type_stored = dict->find("Type");
  const Object* type = type_stored ? follow(doc_, *type_stored) : nullptr;
  const Name* type_name = type ? type->name() : nullptr;
  if (!type_name) return invalid_document("PDF page-tree nodes must declare a valid Type");

  if (type_name->bytes == "Page") {
    if (!parent) return invalid_document("PDF page-tree root must have type Pages");
    if (dict->contains("Kids") || dict->contains("Count"))
      return invalid_document("PDF Page nodes must not contain page-tree Kids or Count entries");
    if (!own.media_box) return invalid_document("PDF pages must inherit a MediaBox");
    Rect box = *own.media_box;
    if (own.crop_box) {
      const Rect& c = *own.crop_box;
      // The visible area is the overlap of both boxes: MediaBox [0 0 612 792] with CropBox [10 20
      // 700 500] gives [10 20 612 500], which is 602 by 480. Boxes that do not overlap give a zero
      // or negative side and fail below.
      box = Rect{std::max(box.llx, c.llx), std::max(box.lly, c.lly), std::min(box.urx, c.urx), std::min(box.ury, c.ury)};
      if (!(box.urx - box.llx > 0) || !(box.ury - box.lly > 0))
        return invalid_document("PDF effective CropBox and MediaBox intersection must be non-empty");
    }
    double unit = 1.0;
    // Read from the page's own dictionary, so unlike the boxes and the rotation it is not
    // inherited; without it the factor is 1.
    if (const Object* unit_stored = dict->find("UserUnit")) {
      const Object* u = follow(doc_, *unit_stored);
      if (!u) return invalid_document("PDF page UserUnit must resolve");
      auto n = pdf_number_value(*u);
      if (!n) return std::unexpected(n.error());
      if (!std::isfinite(*n) || !(*n > 0)) return invalid_document("PDF page UserUnit must be finite and positive");
      unit = *n;
    }
    double width = unit * (box.urx - box.llx);
    double height = unit * (box.ury - box.lly);
    // A quarter turn exchanges the sides, so a 612 by 792 page is recorded as 792 by 612. A half
    // turn changes nothing.
    if (own.rotate == 90 || own.rotate == 270) std::swap(width, height);
    // Tested before the append, so the list never grows past kMaxPdfPages.
    if (pages_.size() >= kMaxPdfPages)
      return document_limit("PDF documents must not contain more than " + std::to_string(kMaxPdfPages) + " pages");
    pages_.push_back(PdfPageRecord{node.number, node.generation, width, height});
    return 1;
  }
  if (type_name->bytes != "Pages") return invalid_document("PDF page-tree nodes must have type Pages or Page");

  const Object* count_stored = dict->find("Count");
  const Object* count = count_stored ? follow(doc_, *count_stored) : nullptr;
  const std::int64_t* n = count ? count->integer() : nullptr;
  if (!n) return invalid_document("PDF Pages Count must be an integer");
  // Negative values are ruled out first because the cast in the next test would turn them into
  // huge numbers.
  if (*n < 0) return invalid_document("PDF Pages Count must be non-negative and bounded");
  if (static_cast<std::uint64_t>(*n) > kMaxPdfPages)
    return document_limit("PDF documents must not contain more than " + std::to_string(kMaxPdfPages) + " pages");
  const Object* kids_stored = dict->find("Kids");
  const Object* kids_value = kids_stored ? follow(doc_, *kids_stored) : nullptr;
  const Array* kids = kids_value ? kids_value->array() : nullptr;
  if (!kids) return invalid_document("PDF Pages Kids must resolve to an array");
  std::uint64_t total = 0;
  for (const Object& kid : *kids) {
    const ObjectId* ref = kid.reference();
    // Kids have to be references because the walk identifies nodes by ObjectId in the visited set,
    // the Parent check and the page record.
    if (!ref) return invalid_document("PDF Pages Kids entries must be indirect references");
    auto under = walk(*ref, node, own, depth + 1);
    if (!under) return std::unexpected(under.error());
    total += *under;
  }
  // Count covers all pages below, not the direct kids: one Page beside a Pages node holding three
  // requires 4. Kids are finished first, so the innermost mismatch is the one reported.
  if (total != static_cast<std::uint64_t>(*n))
    return invalid_document("PDF Pages Count must equal the number of descendant pages");
  return total;
}

}  // namespace

// Returns the document together with its pages, or the first error found. The order of the steps
// matters: the tree walk runs on objects whose nesting and references have already been checked.
std::expected<LoadedPdf, PdfInspectionError> load_pdf_pages(std::string_view bytes) {
  if (bytes.size() > kMaxPdfDocumentBytes)
    return document_limit("PDF documents must not exceed " + std::to_string(kMaxPdfDocumentBytes) + " bytes");
  // The reader gets the same limits that are checked again below, so it can stop while it is still
  // building objects.
  ReaderLimits limits;
  limits.max_decoded_bytes = kMaxPdfDecompressedBytes;
  limits.max_objects = kMaxPdfObjects;
  limits.max_depth = kMaxPdfObjectDepth;
  limits.max_payload_bytes = kMaxPdfObjectPayloadBytes;
  limits.max_values = kMaxPdfWalkNodes;
  auto read = read_pdf(bytes, limits);
  if (!read) {
    switch (read.error().kind) {
      case ReaderErrorKind::ObjectLimit:
        return document_limit("PDF documents must not contain more than " + std::to_string(kMaxPdfObjects) +
                              " objects");
      case ReaderErrorKind::DepthLimit:
        return document_limit("PDF objects must not be nested deeper than " + std::to_string(kMaxPdfObjectDepth) +
                              " levels");
      case ReaderErrorKind::ValueLimit:
        return document_limit("PDF documents must not contain more than " + std::to_string(kMaxPdfWalkNodes) +
                              " object nodes");
      case ReaderErrorKind::PayloadLimit:
        return document_limit("PDF loaded object payload must not exceed " +
                              std::to_string(kMaxPdfObjectPayloadBytes) + " bytes");
      // Every other reader error ends here, decompression limits included, which is why the
      // message names both causes.
      default:
        return invalid_document("PDF document is invalid or exceeds decompression limits: " + read.error().message);
    }
  }
  LoadedPdf loaded{std::move(*read), {}};
  // Bound to the document inside loaded, after the move out of the reader's result.
  const Document& doc = loaded.document;

  // Every xref entry in use must have produced an object; free entries are skipped. Encrypted
  // documents are exempt from this test, but not from the reference check below.
  if (!is_encrypted(doc)) {
    for (const XrefEntry& e : doc.xref) {
      if (e.type == XrefEntry::Type::Free) continue;
      // Entries that are not plain offsets are looked up with generation 0, the generation PDF
      // gives to objects kept in object streams.
      ObjectId id{e.number, e.type == XrefEntry::Type::Offset ? e.generation : std::uint16_t{0}};
      if (!doc.get(id)) return invalid_document("PDF object table could not be fully loaded within parser limits");
    }
  }
  if (doc.objects.size() > kMaxPdfObjects)
    return document_limit("PDF documents must not contain more than " + std::to_string(kMaxPdfObjects) + " objects");

  // One total runs through all objects and then the trailer, so the limit applies to the document
  // as a whole.
  std::uint64_t payload = 0;
  for (const auto& [id, object] : doc.objects)
    if (auto r = check_payload(object, 0, payload); !r) return std::unexpected(r.error());
  if (auto r = check_dictionary_payload(doc.trailer, 0, payload); !r) return std::unexpected(r.error());

  for (const auto& [id, object] : doc.objects)
    if (auto r = check_references(doc, object, 0); !r) return std::unexpected(r.error());
  // Trailer values start at depth 1 because the trailer dictionary itself is level 0, the same
  // counting as in the payload check.
  for (const auto& [key, value] : doc.trailer.entries)
    if (auto r = check_references(doc, value, 1); !r) return std::unexpected(r.error());

  const Object* root = doc.trailer.find("Root");
  const ObjectId* root_ref = root ? root->reference() : nullptr;
  const Object* catalog_object = root_ref ? follow(doc, *root) : nullptr;
  const Dictionary* catalog = catalog_object ? catalog_object->dictionary() : nullptr;
  if (!catalog) return invalid_document("PDF catalog must be a valid dictionary");
  const Object* type = catalog->find("Type");
  const Object* type_value = type ? follow(doc, *type) : nullptr;
  if (!type_value || !type_value->is_name("Catalog")) return invalid_document("PDF catalog must have type Catalog");
  const Object* pages = catalog->find("Pages");
  const ObjectId* pages_ref = pages ? pages->reference() : nullptr;
  // The walk starts from an ObjectId, so a page tree root stored directly in the catalog cannot be
  // used.
  if (!pages_ref) return invalid_document("PDF catalog Pages must be an indirect reference");

  PageTreeWalk walk(doc, loaded.pages);
  auto count = walk.walk(*pages_ref, std::nullopt, Inherited{}, 0);
  if (!count) return std::unexpected(count.error());
  // Each Page both returns 1 and appends one record, so the two numbers must match; the test
  // guards that rule if the walk is changed.
  if (*count != loaded.pages.size()) return invalid_document("PDF page tree count is inconsistent");
  return loaded;
}

}  // namespace vk::pdf
