// JSON descriptions of the payload records, shared by the readers and
// writers of this library. Wire-only types (tagged location variants, list
// readers with limits) live here too; the public headers hold plain records.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "vk/json.hpp"
#include "vk/payloads/bounded_list.hpp"
#include "vk/payloads/caller_detections.hpp"
#include "vk/payloads/docx.hpp"
#include "vk/payloads/external_batch.hpp"
#include "vk/payloads/operators.hpp"
#include "vk/payloads/pdf.hpp"
#include "vk/payloads/results.hpp"
#include "vk/payloads/session_inputs.hpp"

namespace vk::payloads {

namespace json = vk::json;
using json::defaulted;
using json::field;
using json::omit_if_none;
using json::type_tag;

// A JSON array read into a BoundedList: every element is read and checked,
// those past the limit are counted and dropped.
template <class T, std::size_t Max>
bool json_read(json::Reader& r, BoundedList<T, Max>& out) {
  // Without an opening bracket there is no array to finish, so this path leaves without seq_end;
  // every later exit of the loop goes through it.
  if (!r.seq_begin("a sequence")) return false;
  // The flag is handed to each seq_next call, so it has to outlive a single turn of the loop.
  bool first = true;
  bool ok = true;
  for (;;) {
    int k = r.seq_next(first);
    if (k <= 0) {
      // Zero is the regular end of the array and a negative result a failure. An empty array
      // therefore ends here on the first turn and succeeds with nothing pushed.
      ok = k == 0;
      break;
    }
    // A new element for each turn keeps the values of one element from showing through in the
    // next, for instance where a key is absent.
    T element{};
    if (!json::read_value(r, element)) {
      ok = false;
      break;
    }
    // Elements past Max are pushed as well: the list applies the limit, not this loop. Stopping
    // early here would lose their count and leave the rest of the array unread and unchecked.
    out.push_back(std::move(element));
  }
  return r.seq_end(ok);
}

// Only the items the list kept are written. The number of dropped elements does not appear in the
// JSON, so a list that went over its limit does not survive a round trip.
template <class T, std::size_t Max>
void json_write(json::Writer& w, const BoundedList<T, Max>& list) {
  json::write_value(w, list.items);
}

// Reads `text` as one T followed by white space; the error carries its
// position (" at line {} column {}").
template <class T>
std::expected<T, Error> read_document(std::string_view text) {
  // T is read by its json_read or its json_describe in this header, so a payload type needs one of
  // the two before it can be used here.
  auto value = json::read<T>(text);
  // The reader's error becomes text, position included, and json_error wraps it as the library's
  // Error, the one error type callers of the parse functions handle.
  if (!value) return std::unexpected(json_error(value.error().to_string()));
  return std::move(*value);
}

// ---- operators ---------------------------------------------------------------

constexpr auto json_describe(type_tag<BindingTaggedOperator>) {
  using T = BindingTaggedOperator;
  // The two masking keys are read in snake_case and in camelCase, so {"charactersToMask":4} and
  // {"characters_to_mask":4} fill the same member. A new key of two words needs its second
  // spelling added by hand.
  return json::lenient_record<T>(
      "BindingTaggedOperator", field("type", &T::type),
      field("masking_character", &T::masking_character).also_accepts("maskingCharacter"),
      field("characters_to_mask", &T::characters_to_mask).also_accepts("charactersToMask"),
      field("direction", &T::direction));
}

// Untagged: a name, else the tagged form; the value is read whole first.
bool json_read(json::Reader& r, BindingOperator& out);
void json_write(json::Writer& w, const BindingOperator& op);

constexpr auto json_describe(type_tag<BindingOperatorConfig>) {
  using T = BindingOperatorConfig;
  // Of the two keys only redact_string is marked defaulted, so a configuration may leave it out
  // and the member keeps its default. Its camelCase spelling is read too.
  return json::lenient_record<T>(
      "BindingOperatorConfig", field("operators", &T::operators),
      field("redact_string", &T::redact_string, defaulted).also_accepts("redactString"));
}

// ---- caller detections ---------------------------------------------------------

constexpr auto json_describe(type_tag<BindingCallerDetection>) {
  using T = BindingCallerDetection;
  // The keys here are snake_case, unlike the camelCase ones of the external batch below. Both the
  // request that is read and the one that is written hold this type, so a changed key changes
  // both.
  return json::record<T>("BindingCallerDetection", field("start", &T::start), field("end", &T::end),
                         field("label", &T::label), field("score", &T::score),
                         field("provider_id", &T::provider_id), field("detection_id", &T::detection_id));
}

// The request as read, its list bounded while reading.
struct CallerDetectionRequestWire {
  // Zero is only the value before reading; the version that counts comes from the JSON. The struct
  // for writing further down starts from kCallerDetectionVersion instead.
  std::uint32_t version = 0;
  // The limit takes effect while the array is read, so an overlong request does not first fill
  // memory with all its detections.
  BoundedList<BindingCallerDetection, kMaxCallerDetections> detections;
};

constexpr auto json_describe(type_tag<CallerDetectionRequestWire>) {
  using T = CallerDetectionRequestWire;
  // The record name and both keys equal those of CallerDetectionRequestOut. The two descriptions
  // have to change together, or a request written by one no longer reads as the other.
  return json::record<T>("BindingCallerDetectionRequest", field("version", &T::version),
                         field("detections", &T::detections));
}

constexpr auto json_describe(type_tag<PySessionCallerInput>) {
  using T = PySessionCallerInput;
  return json::record<T>("PySessionCallerInput", field("full_text", &T::full_text),
                         field("request_json", &T::request_json));
}

// ---- external detection batch ------------------------------------------------

constexpr auto json_describe(type_tag<ExternalOffsetUnit>) {
  // The names are given without their enumerators, so position ties them together: this order must
  // follow the declaration of ExternalOffsetUnit. Swapping two names would still compile and give
  // offsets the wrong unit.
  return json::enumeration<ExternalOffsetUnit>("utf8-byte", "utf16-code-unit", "unicode-code-point");
}

constexpr auto json_describe(type_tag<ExternalDetectionDocument>) {
  using T = ExternalDetectionDocument;
  return json::record<T>("ExternalDetectionDocument", field("sha256", &T::sha256));
}

constexpr auto json_describe(type_tag<ExternalDetectionProvider>) {
  using T = ExternalDetectionProvider;
  return json::record<T>("ExternalDetectionProvider", field("id", &T::id), field("name", &T::name),
                         field("version", &T::version));
}

constexpr auto json_describe(type_tag<ExternalDetectionLabelMapping>) {
  using T = ExternalDetectionLabelMapping;
  // From here on several keys are camelCase while the members are snake_case. The string is the
  // wire format and the member pointer only says where the value goes, so a member can be renamed
  // without touching the JSON.
  return json::record<T>("ExternalDetectionLabelMapping", field("providerLabel", &T::provider_label),
                         field("entityLabel", &T::entity_label));
}

constexpr auto json_describe(type_tag<ExternalDetection>) {
  using T = ExternalDetection;
  // A detection names no offset unit and no provider; both stand once on the batch that holds it,
  // so its start and end cannot be interpreted alone.
  return json::record<T>("ExternalDetection", field("id", &T::id), field("start", &T::start),
                         field("end", &T::end), field("label", &T::label), field("score", &T::score));
}

constexpr auto json_describe(type_tag<ExternalDetectionBatch>) {
  using T = ExternalDetectionBatch;
  // The nested members are read through their own descriptions above. A change to one of those
  // changes this format as well, though nothing here mentions it.
  return json::record<T>("ExternalDetectionBatch", field("version", &T::version),
                         field("document", &T::document), field("offsetUnit", &T::offset_unit),
                         field("provider", &T::provider), field("labelMap", &T::label_map),
                         field("detections", &T::detections));
}

// The converted request as written (code-point spans).
struct CallerDetectionRequestOut {
  // The current version is the default, so code that builds a request has only the detections to
  // fill in.
  std::uint32_t version = kCallerDetectionVersion;
  // A plain vector, with no limit of its own: unlike the list that is read, nothing is dropped or
  // counted here.
  std::vector<BindingCallerDetection> detections;
};

constexpr auto json_describe(type_tag<CallerDetectionRequestOut>) {
  using T = CallerDetectionRequestOut;
  return json::record<T>("BindingCallerDetectionRequest", field("version", &T::version),
                         field("detections", &T::detections));
}

// ---- DOCX ----------------------------------------------------------------------

constexpr auto json_describe(type_tag<DocxPartKind>) {
  // Position ties each name to its enumerator. The names run alphabetically, so a new kind that
  // keeps this order goes in the middle and must take the same place in the enum.
  return json::enumeration<DocxPartKind>("comments", "endnotes", "footer", "footnotes", "header",
                                         "main-document");
}

// Read by hand: besides the name itself, {"name": null} and {"name": {}}
// stand for the kind. The description above names the kinds and writes them.
bool json_read(json::Reader& r, DocxPartKind& out);

constexpr auto json_describe(type_tag<DocxPart>) {
  using T = DocxPart;
  // The member kind is called type in the JSON. A block location also has a type key, but the part
  // is an object nested inside it, so the two do not meet.
  return json::lenient_record<T>("DocxPart", field("type", &T::kind), field("path", &T::path));
}

// The three location variants as the JSON tags them.
struct ParagraphWire {
  // The part, block index and XML path recur in all three variants. They are repeated instead of
  // inherited, so each description can list its variant's keys in full.
  DocxPart part;
  std::uint64_t block_index = 0;
  std::vector<std::uint64_t> xml_path;
};

// Beside the common three members, this variant carries one path each for the table, the row and
// the cell.
struct TableCellParagraphWire {
  DocxPart part;
  std::uint64_t block_index = 0;
  std::vector<std::uint64_t> xml_path;
  std::vector<std::uint64_t> table_path;
  std::vector<std::uint64_t> row_path;
  std::vector<std::uint64_t> cell_path;
};

// This variant adds only the text box path; its other members match those of a plain paragraph.
struct TextBoxParagraphWire {
  DocxPart part;
  std::uint64_t block_index = 0;
  std::vector<std::uint64_t> xml_path;
  std::vector<std::uint64_t> text_box_path;
};

// A named type rather than an alias lets json_describe and error text refer to the union by one
// name. The inherited constructors let each of the three variants be turned into it directly.
struct DocxBlockLocationWire : std::variant<ParagraphWire, TableCellParagraphWire, TextBoxParagraphWire> {
  using variant::variant;
};

constexpr auto json_describe(type_tag<ParagraphWire>) {
  using T = ParagraphWire;
  return json::lenient_record<T>("Paragraph", field("part", &T::part), field("blockIndex", &T::block_index),
                                 field("xmlPath", &T::xml_path));
}

constexpr auto json_describe(type_tag<TableCellParagraphWire>) {
  using T = TableCellParagraphWire;
  // These keys are specific to the table cell variant, so a location tagged paragraph has no place
  // for tablePath, rowPath or cellPath in its description.
  return json::lenient_record<T>("TableCellParagraph", field("part", &T::part),
                                 field("blockIndex", &T::block_index), field("xmlPath", &T::xml_path),
                                 field("tablePath", &T::table_path), field("rowPath", &T::row_path),
                                 field("cellPath", &T::cell_path));
}

constexpr auto json_describe(type_tag<TextBoxParagraphWire>) {
  using T = TextBoxParagraphWire;
  return json::lenient_record<T>("TextBoxParagraph", field("part", &T::part),
                                 field("blockIndex", &T::block_index), field("xmlPath", &T::xml_path),
                                 field("textBoxPath", &T::text_box_path));
}

constexpr auto json_describe(type_tag<DocxBlockLocationWire>) {
  // The value of type picks the variant: {"type":"text-box-paragraph", ...} is read as a
  // TextBoxParagraphWire. Each tag is bound to its type here, so the order of the alternatives
  // carries no meaning for the names.
  return json::tagged_union<DocxBlockLocationWire>(
      "DocxBlockLocation", "type", json::alternative<ParagraphWire>("paragraph"),
      json::alternative<TableCellParagraphWire>("table-cell-paragraph"),
      json::alternative<TextBoxParagraphWire>("text-box-paragraph"));
}

// Read through the tagged variants, held as the flat record.
bool json_read(json::Reader& r, DocxBlockLocation& out);
void json_write(json::Writer& w, const DocxBlockLocation& location);

constexpr auto json_describe(type_tag<DocxTextReplacement>) {
  using T = DocxTextReplacement;
  return json::lenient_record<T>("DocxTextReplacement", field("start", &T::start), field("end", &T::end),
                                 field("replacement", &T::replacement));
}

constexpr auto json_describe(type_tag<DocxBlockRewrite>) {
  using T = DocxBlockRewrite;
  // The location goes through the hand-written reader and writer declared above, since
  // DocxBlockLocation is the flat record and has no description of its own here.
  return json::lenient_record<T>("DocxBlockRewrite", field("location", &T::location),
                                 field("expectedText", &T::expected_text),
                                 field("replacements", &T::replacements));
}

// ---- PDF -----------------------------------------------------------------------

constexpr auto json_describe(type_tag<PdfTextLayerStatus>) {
  // The names follow the enum's order. This list and the one for PdfOcrStatus differ only in the
  // first name, absent against not-run, so the two are easily mixed up.
  return json::enumeration<PdfTextLayerStatus>("absent", "partial", "complete");
}

constexpr auto json_describe(type_tag<PdfOcrStatus>) {
  return json::enumeration<PdfOcrStatus>("not-run", "partial", "complete");
}

constexpr auto json_describe(type_tag<PdfGlyphSource>) {
  return json::enumeration<PdfGlyphSource>("embedded-text", "ocr");
}

constexpr auto json_describe(type_tag<PdfRect>) {
  using T = PdfRect;
  // The edges are listed left, bottom, right, top. They are named keys, not an array as PdfRgb is,
  // so a reader finds them by name.
  return json::record<T>("PdfRect", field("left", &T::left), field("bottom", &T::bottom),
                         field("right", &T::right), field("top", &T::top));
}

constexpr auto json_describe(type_tag<PdfGlyphObservation>) {
  using T = PdfGlyphObservation;
  return json::record<T>("PdfGlyphObservation", field("start", &T::start), field("end", &T::end),
                         field("bounds", &T::bounds), field("source", &T::source));
}

constexpr auto json_describe(type_tag<PdfPageObservation>) {
  using T = PdfPageObservation;
  // textLayer and ocr are read through the two status enumerations above, and glyphs through
  // PdfGlyphObservation. The same record serves as an element of the list parse_pdf_observations
  // reads and as a part of each raster page.
  return json::record<T>("PdfPageObservation", field("pageIndex", &T::page_index),
                         field("widthPoints", &T::width_points), field("heightPoints", &T::height_points),
                         field("text", &T::text), field("glyphs", &T::glyphs), field("rendered", &T::rendered),
                         field("textLayer", &T::text_layer), field("ocr", &T::ocr),
                         field("imageCount", &T::image_count));
}

constexpr auto json_describe(type_tag<PdfRasterProvider>) {
  using T = PdfRasterProvider;
  return json::record<T>("PdfRasterProvider", field("providerId", &T::provider_id),
                         field("rendererName", &T::renderer_name),
                         field("rendererVersion", &T::renderer_version), field("ocrName", &T::ocr_name),
                         field("ocrVersion", &T::ocr_version), field("ocrLanguage", &T::ocr_language));
}

constexpr auto json_describe(type_tag<PdfRasterDetection>) {
  using T = PdfRasterDetection;
  // A raster detection is a bare span: it has no label, score or source for later code to rely on.
  return json::record<T>("PdfRasterDetection", field("start", &T::start), field("end", &T::end));
}

constexpr auto json_describe(type_tag<PdfRasterPage>) {
  using T = PdfRasterPage;
  // The page observation is nested whole under its own key, so its size in points and the size in
  // pixels given here stay apart.
  return json::record<T>("PdfRasterPage", field("observation", &T::observation),
                         field("widthPixels", &T::width_pixels), field("heightPixels", &T::height_pixels),
                         field("pixelSha256", &T::pixel_sha256), field("detections", &T::detections));
}

// [red, green, blue], exactly three u8 values.
bool json_read(json::Reader& r, PdfRgb& out);
// PdfRgb has no json_describe, so this pair is its whole JSON form; both functions must keep the
// channel order.
void json_write(json::Writer& w, const PdfRgb& rgb);

constexpr auto json_describe(type_tag<PdfRasterRewrite>) {
  using T = PdfRasterRewrite;
  // Reading only fills in contractVersion and sourceSha256. They are compared with the supported
  // version and the document's digest in check_pdf_raster_binding, so a parsed request is not yet
  // a matching one.
  return json::record<T>("PdfRasterRewrite", field("contractVersion", &T::contract_version),
                         field("sourceSha256", &T::source_sha256), field("provider", &T::provider),
                         field("fillRgb", &T::fill_rgb), field("pages", &T::pages));
}

// ---- outputs -------------------------------------------------------------------

constexpr auto json_describe(type_tag<OutputEntity>) {
  using T = OutputEntity;
  // write_entity_record and its key constants in results.cpp write this record by hand. Keys,
  // their order and the handling of absent values must stay equal in both places: an absent
  // source_detail is written as null, while an absent provider_id or detection_id leaves its key
  // out.
  return json::record<T>("OutputEntity", field("start", &T::start), field("end", &T::end),
                         field("label", &T::label), field("text", &T::text), field("score", &T::score),
                         field("source", &T::source), field("source_detail", &T::source_detail),
                         field("provider_id", &T::provider_id, omit_if_none),
                         field("detection_id", &T::detection_id, omit_if_none));
}

constexpr auto json_describe(type_tag<PlaceholderOriginal>) {
  using T = PlaceholderOriginal;
  // write_map_entry in results.cpp writes the same two keys without this description, so a change
  // here needs the same change there.
  return json::record<T>("PlaceholderOriginal", field("placeholder", &T::placeholder),
                         field("original", &T::original));
}

constexpr auto json_describe(type_tag<PlaceholderOperator>) {
  using T = PlaceholderOperator;
  // The JSON key operator is a reserved word in C++, hence the member's longer name. The key is
  // also spelled out in results.cpp as kOperatorKey.
  return json::record<T>("PlaceholderOperator", field("placeholder", &T::placeholder),
                         field("operator", &T::operator_name));
}

constexpr auto json_describe(type_tag<OutputRedaction>) {
  using T = OutputRedaction;
  // The releasing writer in results.cpp emits these four keys one by one in this order. If only
  // one side changes, the two ways of writing a static result give different JSON.
  return json::record<T>("OutputRedaction", field("redacted_text", &T::redacted_text),
                         field("redaction_map", &T::redaction_map), field("operator_map", &T::operator_map),
                         field("entity_count", &T::entity_count));
}

constexpr auto json_describe(type_tag<PublicDiagnosticsEvent>) {
  using T = PublicDiagnosticsEvent;
  // The first four keys are written for every event, and the rest only when they hold a value.
  // That includes source_detail, which an OutputEntity writes as null instead. A new optional
  // member needs omit_if_none to leave the JSON of existing events unchanged.
  return json::record<T>(
      "PublicDiagnosticsEvent", field("phase", &T::phase), field("scope", &T::scope), field("stage", &T::stage),
      field("kind", &T::kind), field("count", &T::count, omit_if_none), field("slot", &T::slot, omit_if_none),
      field("subslot", &T::subslot, omit_if_none), field("pattern_count", &T::pattern_count, omit_if_none),
      field("engine", &T::engine, omit_if_none), field("pattern", &T::pattern, omit_if_none),
      field("source", &T::source, omit_if_none), field("source_detail", &T::source_detail, omit_if_none),
      field("provider_id", &T::provider_id, omit_if_none), field("detection_id", &T::detection_id, omit_if_none),
      field("label", &T::label, omit_if_none), field("start", &T::start, omit_if_none),
      field("end", &T::end, omit_if_none), field("text", &T::text, omit_if_none),
      field("score", &T::score, omit_if_none), field("span_valid", &T::span_valid, omit_if_none),
      field("elapsed_us", &T::elapsed_us, omit_if_none), field("input_bytes", &T::input_bytes, omit_if_none),
      field("artifact_count", &T::artifact_count, omit_if_none),
      field("artifact_bytes", &T::artifact_bytes, omit_if_none), field("reason", &T::reason, omit_if_none));
}

constexpr auto json_describe(type_tag<SessionPlanReplacement>) {
  using T = SessionPlanReplacement;
  return json::record<T>("SessionPlanReplacement", field("start", &T::start), field("end", &T::end),
                         field("replacement", &T::replacement));
}

constexpr auto json_describe(type_tag<SessionPlanInputResult>) {
  using T = SessionPlanInputResult;
  // The replacements are nested records described just above; the two counts are separate fields
  // and are not derived from the length of that list here.
  return json::record<T>("SessionPlanInputResult", field("replacements", &T::replacements),
                         field("entity_count", &T::entity_count),
                         field("caller_entity_count", &T::caller_entity_count));
}

}  // namespace vk::payloads
