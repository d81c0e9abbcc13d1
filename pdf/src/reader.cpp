// The reader: header, cross-reference chain, objects, object streams,
// decryption and the stream check decode.
#include "vk/pdf/reader.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "crypt.hpp"
#include "filters.hpp"
#include "syntax.hpp"
#include "vk/unicode.hpp"

namespace vk::pdf {

namespace {

using detail::Budget;
using detail::malformed;
using detail::Parser;

// Gives "12 0" for object 12 of generation 0, the form that error messages here use to name an
// object.
std::string id_text(ObjectId id) { return std::to_string(id.number) + " " + std::to_string(id.generation); }

// One decoded object stream, kept so that its members can be parsed without decoding it again. The
// position of a pair in offsets is the index a compressed cross-reference entry carries, so the
// header's order must be kept.
struct ObjectStreamCache {
  std::string data;
  std::size_t first = 0;
  std::vector<std::pair<std::uint32_t, std::uint64_t>> offsets;  // (object number, offset from First)
};

// Builds a Document from the bytes in a fixed order: header, cross-reference chain, one entry per
// object number, decryption setup, then the objects themselves. Loading is recursive, because a
// stream may need its Length object first and a compressed object needs its container. Every
// parser and decode draws on the same budget_, so the limits hold for the whole document and not
// per object. Failures travel upwards as ReaderError and end the read.
class Reader {
 public:
  Reader(std::string_view data, const ReaderLimits& limits) : data_(data), limits_(limits) {
    budget_.max_decoded = limits.max_decoded_bytes;
    budget_.max_payload = limits.max_payload_bytes;
    budget_.max_values = limits.max_values;
  }

  // Meant for one call per Reader: on success the finished document is moved out of doc_.
  std::expected<Document, ReaderError> run();

 private:
  using Status = std::expected<void, ReaderError>;

  Status read_header();
  std::expected<std::uint64_t, ReaderError> find_startxref();
  Status read_sections(std::uint64_t offset);
  Status read_table(Parser& p, bool newest, std::optional<std::uint64_t>& prev);
  // A null prev means that the section's own Prev is ignored, as for a stream reached through
  // XRefStm.
  Status read_xref_stream(std::uint64_t offset, bool newest, std::optional<std::uint64_t>* prev);
  // The cap counts entries of all sections together, including older ones that a newer section
  // replaces, so a long Prev chain cannot grow collected_ without bound.
  Status collect(const XrefEntry& e) {
    if (collected_.size() >= limits_.max_xref_entries)
      return std::unexpected(malformed("cross-reference sections hold more than " +
                                       std::to_string(limits_.max_xref_entries) + " entries"));
    collected_.push_back(e);
    return {};
  }
  Status open_security();
  const XrefEntry* entry(std::uint32_t number) const;
  // Success does not mean that the object exists: a free, unknown or wrong-generation id also
  // returns success, so callers look it up with doc_.get afterwards and handle null.
  Status load(ObjectId id);
  Status load_entry(const XrefEntry& e);
  Status load_at_offset(const XrefEntry& e);
  Status load_compressed(const XrefEntry& e);
  std::expected<const ObjectStreamCache*, ReaderError> object_stream(std::uint32_t number);
  Status insert(ObjectId id, Object object);
  Status decrypt_strings(Object& object, ObjectId id, std::uint32_t depth);
  std::expected<std::string, ReaderError> decode_counted(const Stream& stream, const Document* resolver);
  Status check_streams();

  // A view, not a copy: the caller's bytes must stay alive while the Reader works.
  std::string_view data_;
  // Held by reference, so the limits object must outlive the Reader.
  const ReaderLimits& limits_;
  Budget budget_;
  Document doc_;
  // Holds duplicates until run() reduces it to one entry per number in doc_.xref.
  std::vector<XrefEntry> collected_;  // newest section first
  // Empty until open_security succeeds; while it is empty, objects are stored exactly as they are
  // read.
  std::optional<detail::SecurityHandler> security_;
  std::optional<ObjectId> encrypt_id_;
  // Ids whose load has begun but not ended. Meeting one of them again means a dependency cycle.
  std::set<ObjectId> loading_;
  std::set<ObjectId> decoded_;  // streams the reader has already decoded
  // A std::map keeps its nodes in place when others are added, so the pointers object_stream
  // returns stay valid until run() clears the map.
  std::map<std::uint32_t, ObjectStreamCache> object_streams_;
  bool have_trailer_ = false;
};

Reader::Status Reader::read_header() {
  // The header must start at byte 0; leading junk is refused and not skipped.
  if (data_.substr(0, 5) != "%PDF-") return std::unexpected(malformed("missing %PDF- header"));
  // The version ends at the first white space or after 64 bytes, whichever comes first. For
  // "%PDF-1.7" and a newline, end stops at 8 and the version is "1.7".
  std::size_t end = 5;
  while (end < data_.size() && end < 5 + 64 && !detail::is_white(static_cast<unsigned char>(data_[end]))) ++end;
  doc_.version = std::string(data_.substr(5, end - 5));
  if (doc_.version.empty()) return std::unexpected(malformed("missing PDF version in the header"));
  // The version goes into reports as text; a byte that is no UTF-8 (a flipped
  // digit, or a version running on into the binary comment line) cannot.
  if (!unicode::is_valid_utf8(doc_.version))
    return std::unexpected(malformed("PDF version in the header is not valid UTF-8"));
  return {};
}

std::expected<std::uint64_t, ReaderError> Reader::find_startxref() {
  // Searching from the back picks the last startxref, which in a file with appended updates
  // belongs to the latest one.
  std::size_t at = data_.rfind("startxref");
  if (at == std::string_view::npos) return std::unexpected(malformed("missing startxref"));
  // The 9 is the length of "startxref", so the parser begins right behind the keyword.
  Parser p(data_, at + 9, budget_, limits_.max_depth);
  p.skip_space();
  auto offset = p.unsigned_number();
  if (!offset) return std::unexpected(malformed("startxref is not followed by an offset"));
  return *offset;
}

// Follows the chain from the newest section to the oldest through Prev. Entries land in collected_
// in that order, which is what lets run() treat the first entry for a number as the current one.
Reader::Status Reader::read_sections(std::uint64_t offset) {
  std::set<std::uint64_t> visited;
  std::optional<std::uint64_t> next = offset;
  bool newest = true;
  while (next) {
    std::uint64_t at = *next;
    // Cleared before the section is read: a section without Prev leaves it empty, and the loop
    // ends.
    next.reset();
    // Prev comes from the file and may point back to a section already read; without this check
    // such a file would loop until the entry cap, or forever if its sections are empty.
    if (!visited.insert(at).second) return std::unexpected(malformed("cross-reference sections form a cycle"));
    if (at >= data_.size())
      return std::unexpected(malformed("cross-reference offset " + std::to_string(at) + " is outside the file"));
    Parser p(data_, at, budget_, limits_.max_depth);
    p.skip_space();
    // Anything that does not start with the xref keyword is tried as a cross-reference stream,
    // parsed afresh from the same offset.
    if (p.keyword("xref")) {
      if (auto r = read_table(p, newest, next); !r) return r;
    } else {
      if (auto r = read_xref_stream(at, newest, &next); !r) return r;
    }
    newest = false;
  }
  return {};
}

// Reads a classic table: subsections of a start number and a count until the trailer keyword, then
// the trailer dictionary. Sets prev only if the trailer has a Prev.
Reader::Status Reader::read_table(Parser& p, bool newest, std::optional<std::uint64_t>& prev) {
  while (true) {
    p.skip_space();
    if (p.keyword("trailer")) break;
    auto start = p.unsigned_number();
    p.skip_space();
    auto count = p.unsigned_number();
    if (!start || !count) return std::unexpected(malformed("malformed cross-reference subsection header"));
    // Both numbers are bounded before they are added, so the sum cannot wrap in 64 bits. A start
    // of 4294967295 with a count of 1 just passes, since its one object number still fits 32 bits;
    // a count of 2 fails.
    if (*start > UINT32_MAX || *count > UINT32_MAX || *start + *count > std::uint64_t{UINT32_MAX} + 1)
      return std::unexpected(malformed("cross-reference subsection is out of range"));
    // Each entry takes at least six bytes; a count beyond that is a lie.
    if (*count > data_.size() / 6) return std::unexpected(malformed("cross-reference subsection is truncated"));
    for (std::uint64_t i = 0; i < *count; ++i) {
      p.skip_space();
      auto offset = p.unsigned_number();
      p.skip_space();
      auto generation = p.unsigned_number();
      p.skip_space();
      if (!offset || !generation || *generation > UINT16_MAX)
        return std::unexpected(malformed("malformed cross-reference entry"));
      XrefEntry e;
      // The range check on the subsection header guarantees that this sum fits 32 bits.
      e.number = static_cast<std::uint32_t>(*start + i);
      e.generation = static_cast<std::uint16_t>(*generation);
      if (p.keyword("n")) {
        e.type = XrefEntry::Type::Offset;
        e.offset = *offset;
      } else if (p.keyword("f")) {
        e.type = XrefEntry::Type::Free;
      } else {
        return std::unexpected(malformed("malformed cross-reference entry"));
      }
      if (auto r = collect(e); !r) return r;
    }
  }
  // The trailer is parsed with payload counting off. The flag goes back on before the result is
  // examined, so an error return cannot leave it off for later parsing.
  budget_.count_payload = false;
  auto trailer = p.value(0);
  budget_.count_payload = true;
  if (!trailer) return std::unexpected(trailer.error());
  const Dictionary* dict = trailer->dictionary();
  if (!dict) return std::unexpected(malformed("trailer is not a dictionary"));
  // A hybrid file's extra stream is read after this table's entries and before the Prev section,
  // which fixes its rank when run() picks one entry per number. It counts as not newest, so its
  // dictionary never becomes the trailer.
  if (const Object* stm = dict->find("XRefStm")) {
    const std::int64_t* at = stm->integer();
    if (!at || *at < 0) return std::unexpected(malformed("trailer XRefStm is not an offset"));
    if (auto r = read_xref_stream(static_cast<std::uint64_t>(*at), false, nullptr); !r) return r;
  }
  if (const Object* p_prev = dict->find("Prev")) {
    const std::int64_t* at = p_prev->integer();
    if (!at || *at < 0) return std::unexpected(malformed("trailer Prev is not an offset"));
    prev = static_cast<std::uint64_t>(*at);
  }
  // The move empties the dictionary that dict points to, so it has to come after the XRefStm and
  // Prev lookups. Trailers of older sections are dropped.
  if (newest) {
    doc_.trailer = std::move(*std::get<std::unique_ptr<Dictionary>>(trailer->value));
    have_trailer_ = true;
  }
  return {};
}

// Reads a section stored as a stream: its dictionary doubles as the trailer, and its decoded bytes
// are fixed-width rows. This runs before any object can be looked up, so the values it needs must
// stand directly in the dictionary.
Reader::Status Reader::read_xref_stream(std::uint64_t offset, bool newest, std::optional<std::uint64_t>* prev) {
  if (offset >= data_.size()) return std::unexpected(malformed("cross-reference stream offset is outside the file"));
  Parser p(data_, offset, budget_, limits_.max_depth);
  auto header = p.object_header();
  if (!header) return std::unexpected(malformed("cross-reference section at offset " + std::to_string(offset) +
                                                " is neither a table nor a stream"));
  budget_.count_payload = false;
  auto head = p.value(0);
  budget_.count_payload = true;
  if (!head) return std::unexpected(head.error());
  const Dictionary* dict = head->dictionary();
  if (!dict) return std::unexpected(malformed("cross-reference stream has no dictionary"));
  if (const Object* type = dict->find("Type"); !type || !type->is_name("XRef"))
    return std::unexpected(malformed("cross-reference stream must have type XRef"));
  p.skip_space();
  if (!p.keyword("stream")) return std::unexpected(malformed("cross-reference stream has no data"));
  std::size_t pos = p.pos();
  // The data begins after CR LF or a single LF. A lone CR is refused, because it would leave open
  // whether a following LF belongs to the data.
  if (data_.substr(pos, 2) == "\r\n") pos += 2;
  else if (pos < data_.size() && data_[pos] == '\n') pos += 1;
  else return std::unexpected(malformed("stream keyword must be followed by an end of line"));
  const Object* length = dict->find("Length");
  const std::int64_t* n = length ? length->integer() : nullptr;
  // pos never exceeds the file size here, so the subtraction cannot wrap, and a Length that passes
  // keeps the data inside the file.
  if (!n || *n < 0 || static_cast<std::uint64_t>(*n) > data_.size() - pos)
    return std::unexpected(malformed("cross-reference stream Length is invalid"));
  // The dictionary is cloned because head is still needed below for W, Index and Prev, and may be
  // moved into the document as its trailer.
  Stream stream{dict->clone(), std::string(data_.substr(pos, static_cast<std::size_t>(*n)))};
  // No resolver is passed, since no object is loaded yet. The output is still charged to the
  // shared decode budget.
  auto decoded = decode_counted(stream, nullptr);
  if (!decoded) return std::unexpected(decoded.error());
  // The same stream is usually loaded again as an ordinary object; this mark keeps check_streams
  // from decoding and charging it twice.
  decoded_.insert(*header);

  auto int_of = [](const Object* o) -> std::optional<std::int64_t> {
    const std::int64_t* i = o ? o->integer() : nullptr;
    return i ? std::optional(*i) : std::nullopt;
  };
  auto size = int_of(dict->find("Size"));
  if (!size || *size < 0 || *size > std::int64_t{UINT32_MAX} + 1)
    return std::unexpected(malformed("cross-reference stream Size is invalid"));
  const Object* w_obj = dict->find("W");
  const Array* w = w_obj ? w_obj->array() : nullptr;
  if (!w || w->size() != 3) return std::unexpected(malformed("cross-reference stream W is invalid"));
  std::size_t widths[3];
  // A width of at most 8 bytes keeps each field within the 64-bit value that field() builds.
  for (int i = 0; i < 3; ++i) {
    const std::int64_t* v = (*w)[i].integer();
    if (!v || *v < 0 || *v > 8) return std::unexpected(malformed("cross-reference stream W is invalid"));
    widths[i] = static_cast<std::size_t>(*v);
  }
  std::size_t row = widths[0] + widths[1] + widths[2];
  // A row of zero bytes would describe entries without data, and row is a divisor further down.
  if (row == 0) return std::unexpected(malformed("cross-reference stream W is invalid"));
  // Pairs of first object number and count; the rows of all ranges follow one another in the
  // decoded bytes.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
  if (const Object* index = dict->find("Index")) {
    const Array* a = index->array();
    if (!a || a->size() % 2 != 0) return std::unexpected(malformed("cross-reference stream Index is invalid"));
    for (std::size_t i = 0; i < a->size(); i += 2) {
      auto s = int_of(&(*a)[i]), c = int_of(&(*a)[i + 1]);
      if (!s || !c || *s < 0 || *c < 0 || *s + *c > std::int64_t{UINT32_MAX} + 1)
        return std::unexpected(malformed("cross-reference stream Index is invalid"));
      ranges.emplace_back(*s, *c);
    }
  } else {
    // Without Index the rows cover the objects from 0 up to Size.
    ranges.emplace_back(0, *size);
  }
  const std::string& bytes = *decoded;
  std::size_t at = 0;
  // Reads a big-endian number and advances at: the bytes 01 2C give 1 * 256 + 44 = 300, and a
  // width of 0 gives 0. It checks no bounds itself; the row count check before each range does
  // that.
  auto field = [&](std::size_t width) {
    std::uint64_t v = 0;
    for (std::size_t k = 0; k < width; ++k) v = (v << 8) | static_cast<unsigned char>(bytes[at++]);
    return v;
  };
  for (auto [start, count] : ranges) {
    // Dividing avoids the overflow that count * row could have. With W [1 2 1] a row is 4 bytes,
    // so 40 remaining bytes allow a count of up to 10.
    if (count > (bytes.size() - at) / row)
      return std::unexpected(malformed("cross-reference stream data is shorter than its Index"));
    for (std::uint64_t i = 0; i < count; ++i) {
      // A type column of width 0 means that every row is type 1, an object at a file offset.
      std::uint64_t type = widths[0] == 0 ? 1 : field(widths[0]);
      std::uint64_t f2 = field(widths[1]);
      std::uint64_t f3 = field(widths[2]);
      XrefEntry e;
      e.number = static_cast<std::uint32_t>(start + i);
      if (type == 0) {
        e.type = XrefEntry::Type::Free;
        // The generation of a free entry is clamped to 65535, while for an object in use a larger
        // one is an error.
        e.generation = static_cast<std::uint16_t>(std::min<std::uint64_t>(f3, UINT16_MAX));
      } else if (type == 1) {
        if (f3 > UINT16_MAX) return std::unexpected(malformed("cross-reference stream generation is out of range"));
        e.type = XrefEntry::Type::Offset;
        e.offset = f2;
        e.generation = static_cast<std::uint16_t>(f3);
      } else if (type == 2) {
        if (f2 > UINT32_MAX || f3 > UINT32_MAX)
          return std::unexpected(malformed("cross-reference stream entry is out of range"));
        // For this type the second field is the number of the containing object stream and the
        // third is the position within it, not an offset and a generation.
        e.type = XrefEntry::Type::Compressed;
        e.stream = static_cast<std::uint32_t>(f2);
        e.index = static_cast<std::uint32_t>(f3);
      } else {
        // Unknown entry types are references to the null object.
        e.type = XrefEntry::Type::Free;
      }
      if (auto r = collect(e); !r) return r;
    }
  }
  if (prev) {
    if (const Object* p_prev = dict->find("Prev")) {
      auto v = int_of(p_prev);
      if (!v || *v < 0) return std::unexpected(malformed("cross-reference stream Prev is not an offset"));
      *prev = static_cast<std::uint64_t>(*v);
    }
  }
  // Comes last because the move empties the dictionary that dict still points to.
  if (newest) {
    doc_.trailer = std::move(*std::get<std::unique_ptr<Dictionary>>(head->value));
    have_trailer_ = true;
  }
  return {};
}

// A binary search that relies on doc_.xref being sorted by number without duplicates, so it works
// only after run() has built that list. Returns null for an unknown number.
const XrefEntry* Reader::entry(std::uint32_t number) const {
  auto it = std::lower_bound(doc_.xref.begin(), doc_.xref.end(), number,
                             [](const XrefEntry& e, std::uint32_t n) { return e.number < n; });
  return it != doc_.xref.end() && it->number == number ? &*it : nullptr;
}

// Runs before the general load, while security_ is still empty, so the Encrypt dictionary is
// itself read without decryption. A trailer without Encrypt leaves the document marked as not
// decrypted.
Reader::Status Reader::open_security() {
  const Object* encrypt = doc_.trailer.find("Encrypt");
  if (!encrypt) return {};
  const Dictionary* dict = nullptr;
  if (const ObjectId* ref = encrypt->reference()) {
    encrypt_id_ = *ref;
    if (auto r = load(*ref); !r) return r;
    const Object* loaded = doc_.get(*ref);
    // The load may have succeeded without storing anything, for example for a free entry; dict
    // then stays null and the check below reports it.
    dict = loaded ? loaded->dictionary() : nullptr;
  } else {
    dict = encrypt->dictionary();
  }
  if (!dict) return std::unexpected(malformed("trailer Encrypt is not a dictionary"));
  std::string first_id;
  if (const Object* id = doc_.trailer.find("ID")) {
    const Array* a = doc_.resolve(*id).array();
    if (a && !a->empty())
      if (const String* s = doc_.resolve((*a)[0]).string()) first_id = s->bytes;
  }
  auto handler = detail::SecurityHandler::open(*dict, first_id, &doc_);
  if (!handler) return std::unexpected(malformed("cannot decrypt the document: " + handler.error().message()));
  // From here on, objects loaded from file offsets go through decryption.
  security_ = std::move(*handler);
  doc_.decrypted = true;
  return {};
}

Reader::Status Reader::load(ObjectId id) {
  if (doc_.get(id)) return {};
  const XrefEntry* e = entry(id.number);
  if (!e || e->type == XrefEntry::Type::Free) return {};
  // A reference such as 5 0 does not match an entry for object 5 with generation 1; it is left
  // unloaded, not reported as an error.
  if (e->type == XrefEntry::Type::Offset && e->generation != id.generation) return {};
  // Objects in object streams have generation 0 by definition, so a reference with another
  // generation cannot mean this entry.
  if (e->type == XrefEntry::Type::Compressed && id.generation != 0) return {};
  return load_entry(*e);
}

Reader::Status Reader::load_entry(const XrefEntry& e) {
  ObjectId id{e.number, e.type == XrefEntry::Type::Offset ? e.generation : std::uint16_t{0}};
  // The object may already be here, loaded early as a stream's Length, as the Encrypt dictionary
  // or as a container.
  if (doc_.get(id)) return {};
  // Catches cycles such as stream 5 0 with Length 5 0 R: reading the Length asks for the object
  // that is still being read. Without this the recursion would not end.
  if (!loading_.insert(id).second)
    return std::unexpected(malformed("object " + id_text(id) + " depends on itself while it is read"));
  Status status = e.type == XrefEntry::Type::Offset ? load_at_offset(e) : load_compressed(e);
  // Runs on failure as well, because the status is held and not returned at once.
  loading_.erase(id);
  return status;
}

Reader::Status Reader::insert(ObjectId id, Object object) {
  // Checked before storing, so the document never holds more than max_objects.
  if (doc_.objects.size() >= limits_.max_objects)
    return std::unexpected(ReaderError{ReaderErrorKind::ObjectLimit, "too many objects"});
  doc_.objects.emplace(id, std::move(object));
  return {};
}

// Decrypts in place each string nested in an object. Nested values use the id of the enclosing
// indirect object, since decryption works with that id. Stream data is not touched here, and
// security_ must be set.
Reader::Status Reader::decrypt_strings(Object& object, ObjectId id, std::uint32_t depth) {
  if (auto* s = std::get_if<String>(&object.value)) {
    auto plain = security_->decrypt_string(id, s->bytes);
    if (!plain) return std::unexpected(malformed("object " + id_text(id) + ": " + plain.error().message()));
    s->bytes = std::move(*plain);
  } else if (auto* a = std::get_if<std::unique_ptr<Array>>(&object.value)) {
    for (Object& element : **a)
      if (auto r = decrypt_strings(element, id, depth + 1); !r) return r;
  } else if (auto* d = std::get_if<std::unique_ptr<Dictionary>>(&object.value)) {
    // The Contents of a signature dictionary are written unencrypted: the
    // signature covers the encrypted file around them.
    const Object* type = (*d)->find("Type");
    bool signature = type && (type->is_name("Sig") || type->is_name("DocTimeStamp"));
    for (auto& [key, value] : (*d)->entries) {
      if (signature && key == "Contents") continue;
      if (auto r = decrypt_strings(value, id, depth + 1); !r) return r;
    }
  } else if (auto* st = std::get_if<std::unique_ptr<Stream>>(&object.value)) {
    for (auto& [key, value] : (*st)->dict.entries)
      if (auto r = decrypt_strings(value, id, depth + 1); !r) return r;
  }
  return {};
}

// Reads "number generation obj", the value and, for a stream, its data, then decrypts and stores
// the result. The object is inserted at the very end, so a failure leaves no half-read object in
// the document.
Reader::Status Reader::load_at_offset(const XrefEntry& e) {
  ObjectId id{e.number, e.generation};
  if (e.offset >= data_.size())
    return std::unexpected(malformed("object " + id_text(id) + " offset is outside the file"));
  Parser p(data_, static_cast<std::size_t>(e.offset), budget_, limits_.max_depth);
  auto header = p.object_header();
  // The header at the offset must name the same object; otherwise a shifted table would store one
  // object under another's id.
  if (!header || *header != id)
    return std::unexpected(malformed("object " + id_text(id) + " is not at its cross-reference offset"));
  auto value = p.value(0);
  if (!value) {
    // Other error kinds, such as limits, concern the whole document and keep their message
    // unchanged.
    if (value.error().kind == ReaderErrorKind::Malformed) value.error().message = "object " + id_text(id) + ": " + value.error().message;
    return std::unexpected(value.error());
  }
  p.skip_space();
  bool is_xref_stream = false;
  bool skip_decrypt = security_ && encrypt_id_ && *encrypt_id_ == id;
  if (value->dictionary() && p.keyword("stream")) {
    std::size_t pos = p.pos();
    if (data_.substr(pos, 2) == "\r\n") pos += 2;
    else if (pos < data_.size() && data_[pos] == '\n') pos += 1;
    else return std::unexpected(malformed("object " + id_text(id) + ": stream keyword must be followed by an end of line"));
    // Takes the dictionary out of value, which must not be read again on this path.
    Dictionary dict = std::move(*std::get<std::unique_ptr<Dictionary>>(value->value));
    const Object* length = dict.find("Length");
    if (!length) return std::unexpected(malformed("object " + id_text(id) + ": stream has no Length"));
    // Stays -1 when Length is neither a number nor a reference that leads to one, so the range
    // check below refuses it.
    std::int64_t n = -1;
    if (const ObjectId* ref = length->reference()) {
      // The Length object may come later in the file, so it is loaded now, whatever the order of
      // entries.
      if (auto r = load(*ref); !r) return r;
      const Object* target = doc_.get(*ref);
      if (target && target->integer()) n = *target->integer();
    } else if (length->integer()) {
      n = *length->integer();
    }
    if (n < 0 || static_cast<std::uint64_t>(n) > data_.size() - pos)
      return std::unexpected(malformed("object " + id_text(id) + ": stream Length is invalid"));
    std::size_t end = pos + static_cast<std::size_t>(n);
    // Confirms Length against the text: apart from white space, endstream must follow the data
    // directly. A Length that ends in the middle of visible data is an error, and no search for
    // the true end is made.
    Parser tail(data_, end, budget_, limits_.max_depth);
    tail.skip_space();
    if (!tail.keyword("endstream"))
      return std::unexpected(malformed("object " + id_text(id) + ": stream Length does not reach endstream"));
    tail.skip_space();
    if (!tail.keyword("endobj")) return std::unexpected(malformed("object " + id_text(id) + ": missing endobj"));
    const Object* type = dict.find("Type");
    // Cross-reference streams are never encrypted, as a reader needs them before it can set up
    // decryption.
    is_xref_stream = type && type->is_name("XRef");
    Stream stream{std::move(dict), std::string()};
    std::string_view raw = data_.substr(pos, static_cast<std::size_t>(n));
    // With metadata encryption off, the data of a Metadata stream is stored as it stands, while
    // strings in its dictionary are still decrypted below.
    bool plain_metadata = type && type->is_name("Metadata") && security_ && !security_->encrypt_metadata();
    if (security_ && !is_xref_stream && !skip_decrypt && !plain_metadata) {
      auto plain = security_->decrypt_stream(id, raw);
      if (!plain) return std::unexpected(malformed("object " + id_text(id) + ": " + plain.error().message()));
      stream.data = std::move(*plain);
    } else {
      stream.data = std::string(raw);
    }
    // Charges the size actually stored, which after decryption can differ from Length.
    if (auto r = budget_.add_payload(stream.data.size()); !r) return r;
    Object object = make_stream(std::move(stream));
    if (security_ && !is_xref_stream && !skip_decrypt)
      if (auto r = decrypt_strings(object, id, 0); !r) return r;
    return insert(id, std::move(object));
  }
  if (!p.keyword("endobj")) return std::unexpected(malformed("object " + id_text(id) + ": missing endobj"));
  if (security_ && !skip_decrypt)
    if (auto r = decrypt_strings(*value, id, 0); !r) return r;
  return insert(id, std::move(*value));
}

// Decodes the streams the reader itself needs, with the remaining budget as the output cap, and
// charges the result. Exhausting the budget gives DecodedLimit; other failures become Malformed.
std::expected<std::string, ReaderError> Reader::decode_counted(const Stream& stream, const Document* resolver) {
  auto decoded = detail::decode_filters(stream.data, stream.dict, budget_.decoded_room(), resolver, false);
  if (!decoded) {
    if (decoded.error().kind == detail::DecodeFailure::Budget)
      return std::unexpected(ReaderError{ReaderErrorKind::DecodedLimit,
                                         "decompressed stream output exceeds " +
                                             std::to_string(limits_.max_decoded_bytes) + " bytes"});
    return std::unexpected(malformed(decoded.error().message));
  }
  // When no produced bytes are reported, the size of the returned data is charged instead: 500
  // bytes returned with produced at 0 cost 500.
  std::uint64_t charge = decoded->produced == 0 ? decoded->data.size() : decoded->produced;
  // The fallback charge may be larger than the room left, so it is checked before being added;
  // decoded therefore never passes the limit here.
  if (charge > budget_.decoded_room())
    return std::unexpected(ReaderError{ReaderErrorKind::DecodedLimit, "decompressed stream output exceeds " +
                                                                          std::to_string(limits_.max_decoded_bytes) +
                                                                          " bytes"});
  budget_.decoded += charge;
  return std::move(decoded->data);
}

// Returns the decoded container, loading and indexing it on first use. Later members of the same
// container cost neither decoding nor budget for it.
std::expected<const ObjectStreamCache*, ReaderError> Reader::object_stream(std::uint32_t number) {
  if (auto it = object_streams_.find(number); it != object_streams_.end()) return &it->second;
  const XrefEntry* e = entry(number);
  // The container must itself lie at a file offset, which rules out object streams nested in
  // object streams.
  if (!e || e->type != XrefEntry::Type::Offset || e->generation != 0)
    return std::unexpected(malformed("object stream " + std::to_string(number) + " is not a stored object"));
  if (auto r = load_entry(*e); !r) return std::unexpected(r.error());
  ObjectId id{number, 0};
  const Object* object = doc_.get(id);
  const Stream* stream = object ? object->stream() : nullptr;
  if (!stream) return std::unexpected(malformed("object stream " + std::to_string(number) + " is not a stream"));
  const Object* type = stream->dict.find("Type");
  if (!type || !doc_.resolve(*type).is_name("ObjStm"))
    return std::unexpected(malformed("object stream " + std::to_string(number) + " must have type ObjStm"));
  const Object* n_obj = stream->dict.find("N");
  const Object* first_obj = stream->dict.find("First");
  const std::int64_t* n = n_obj ? doc_.resolve(*n_obj).integer() : nullptr;
  const std::int64_t* first = first_obj ? doc_.resolve(*first_obj).integer() : nullptr;
  if (!n || !first || *n < 0 || *first < 0)
    return std::unexpected(malformed("object stream " + std::to_string(number) + " N or First is invalid"));
  auto decoded = decode_counted(*stream, &doc_);
  if (!decoded) return std::unexpected(decoded.error());
  decoded_.insert(id);
  ObjectStreamCache cache;
  cache.data = std::move(*decoded);
  cache.first = static_cast<std::size_t>(*first);
  // N is bounded before the loop: each header pair needs more than two bytes, so 100 decoded bytes
  // allow an N of at most 50.
  if (cache.first > cache.data.size() || static_cast<std::uint64_t>(*n) > cache.data.size() / 2)
    return std::unexpected(malformed("object stream " + std::to_string(number) + " header is invalid"));
  // The parser views cache.data, so the cache may be moved into the map only once the header has
  // been read.
  Parser p(cache.data, 0, budget_, limits_.max_depth);
  for (std::int64_t i = 0; i < *n; ++i) {
    p.skip_space();
    auto num = p.unsigned_number();
    p.skip_space();
    auto off = p.unsigned_number();
    // The header numbers must end at or before First; beyond that lie the objects, whose digits
    // could otherwise pass for header entries.
    if (!num || !off || *num > UINT32_MAX || p.pos() > cache.first)
      return std::unexpected(malformed("object stream " + std::to_string(number) + " header is invalid"));
    cache.offsets.emplace_back(static_cast<std::uint32_t>(*num), *off);
  }
  return &object_streams_.emplace(number, std::move(cache)).first->second;
}

Reader::Status Reader::load_compressed(const XrefEntry& e) {
  ObjectId id{e.number, 0};
  auto cache = object_stream(e.stream);
  if (!cache) return std::unexpected(cache.error());
  const ObjectStreamCache& c = **cache;
  // Index and object number must both agree with the container's header, so an entry cannot pick
  // up a different object.
  if (e.index >= c.offsets.size() || c.offsets[e.index].first != e.number)
    return std::unexpected(malformed("object " + id_text(id) + " is not in its object stream"));
  std::uint64_t at = c.first + c.offsets[e.index].second;
  if (at >= c.data.size()) return std::unexpected(malformed("object " + id_text(id) + " is outside its object stream"));
  Parser p(c.data, static_cast<std::size_t>(at), budget_, limits_.max_depth);
  auto value = p.value(0);
  if (!value) {
    if (value.error().kind == ReaderErrorKind::Malformed) value.error().message = "object " + id_text(id) + ": " + value.error().message;
    return std::unexpected(value.error());
  }
  // No string decryption here: the container was decrypted as a whole when it was loaded, and
  // doing it again would garble the strings.
  return insert(id, std::move(*value));
}

// Decodes each remaining stream just to find broken or oversized ones; the output is dropped and
// the stored data stays encoded. The charge adds up across streams, so many small ones can exhaust
// the limit together.
Reader::Status Reader::check_streams() {
  for (const auto& [id, object] : doc_.objects) {
    const Stream* stream = object.stream();
    if (!stream || decoded_.contains(id)) continue;
    auto decoded = detail::decode_filters(stream->data, stream->dict, budget_.decoded_room(), &doc_, true);
    if (!decoded) {
      if (decoded.error().kind == detail::DecodeFailure::Budget)
        return std::unexpected(ReaderError{ReaderErrorKind::DecodedLimit,
                                           "decompressed stream output exceeds " +
                                               std::to_string(limits_.max_decoded_bytes) + " bytes"});
      return std::unexpected(malformed("object " + id_text(id) + ": " + decoded.error().message));
    }
    budget_.decoded += decoded->produced;
  }
  return {};
}

std::expected<Document, ReaderError> Reader::run() {
  if (auto r = read_header(); !r) return std::unexpected(r.error());
  auto startxref = find_startxref();
  if (!startxref) return std::unexpected(startxref.error());
  doc_.xref_offset = *startxref;
  if (auto r = read_sections(*startxref); !r) return std::unexpected(r.error());
  if (!have_trailer_) return std::unexpected(malformed("missing trailer"));
  // Newest entry per object number: the sections were collected newest first.
  std::stable_sort(collected_.begin(), collected_.end(),
                   [](const XrefEntry& a, const XrefEntry& b) { return a.number < b.number; });
  // The stable sort keeps newest first within a number, so the first of a run wins: entries 5
  // (new), 5 (old), 7 become 5 (new), 7. A newer free entry thus also hides an older one in use.
  for (const XrefEntry& e : collected_)
    if (doc_.xref.empty() || doc_.xref.back().number != e.number) doc_.xref.push_back(e);
  collected_.clear();
  collected_.shrink_to_fit();

  // Needs the finished doc_.xref to find the Encrypt object, and must come before the loops below,
  // or their objects would be stored still encrypted.
  if (auto r = open_security(); !r) return std::unexpected(r.error());
  for (const XrefEntry& e : doc_.xref)
    if (e.type == XrefEntry::Type::Offset)
      if (auto r = load_entry(e); !r) return std::unexpected(r.error());
  // The containers were loaded by the loop above, so this pass mainly decodes them once and parses
  // their members.
  for (const XrefEntry& e : doc_.xref)
    if (e.type == XrefEntry::Type::Compressed)
      if (auto r = load_entry(e); !r) return std::unexpected(r.error());
  // Frees the decoded containers; pointers from object_stream are dead after this.
  object_streams_.clear();
  doc_.link_references();
  if (limits_.check_stream_filters)
    if (auto r = check_streams(); !r) return std::unexpected(r.error());
  // doc_ is a member, so without the explicit move the whole document would be copied or the
  // return would not compile.
  return std::move(doc_);
}

}  // namespace

std::expected<Document, ReaderError> read_pdf(std::string_view bytes, const ReaderLimits& limits) {
  Reader reader(bytes, limits);
  return reader.run();
}

// Works on a stream without its document, so filter parameters given as references have nothing to
// resolve them. max_output bounds this one call and is not shared with the budget of a read.
std::expected<std::string, ReaderError> decode_stream(const Stream& stream, std::uint64_t max_output) {
  auto decoded = detail::decode_filters(stream.data, stream.dict, max_output, nullptr, false);
  if (!decoded) {
    // Keeps "too large" apart from "broken", so a caller can tell a limit it set from bad data.
    const ReaderErrorKind kind = decoded.error().kind == detail::DecodeFailure::Budget ? ReaderErrorKind::DecodedLimit
                                                                                        : ReaderErrorKind::Malformed;
    return std::unexpected(ReaderError{kind, std::move(decoded.error().message)});
  }
  return std::move(decoded->data);
}

}  // namespace vk::pdf
