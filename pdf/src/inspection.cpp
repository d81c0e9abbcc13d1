// The inspection entry: observations JSON, the stages of load_pdf_document,
// document information and XFA, page reports, coverage and the report JSON.
#include "vk/pdf/inspection.hpp"

#include <array>

#include "errors.hpp"
#include "lookups.hpp"
#include "vk/json/schema.hpp"
#include "vk/json/writer.hpp"
#include "vk/payloads/digest.hpp"
#include "vk/pdf/stages.hpp"

namespace vk::pdf {

namespace {

using detail::invalid_document;

// Turns PDF bytes, plus optional page observations, into one report object and its JSON form.
// inspect_pdf_document parses the observations and passes them to load_pdf_document, which runs
// the loading, checking and counting stages in a fixed order and stops at the first error. The
// results gather in a single PdfInspection, and pdf_coverage_gaps works on its finished parts, so
// it has to run last. The text tables and lookup functions map enum values to report strings by
// position, so a table's order must match its enum.
constexpr std::array<std::string_view, 4> kErrorCodeTexts{
    "document-limit-exceeded", "invalid-document", "invalid-observation", "observation-limit-exceeded"};

// Indexed by the numeric value of PdfRiskCode, and its size also sets the flag array in
// pdf_coverage_gaps. A new risk code needs its text here at the same position, or both arrays
// would be indexed past their end.
constexpr std::array<std::string_view, 6> kRiskCodeTexts{
    "encrypted-document",       "page-content-not-observed", "page-not-rendered",
    "partial-text-layer",       "retained-document-bytes",   "unobserved-visual-content"};

// Counts the top-level keys of the Info dictionary. No resolved entry means zero, while an entry
// of another type fails the whole inspection.
std::expected<std::uint32_t, PdfInspectionError> document_info_entries(const Document& doc) {
  const Object* info = detail::resolve_risk_entry(doc, doc.trailer, "Info");
  if (!info) return 0u;
  const Dictionary* d = info->dictionary();
  if (!d) return invalid_document("PDF trailer Info must resolve to a dictionary");
  return saturating_add(0, d->size());
}

// Gives 1 for a single XFA stream, or the number of name/stream pairs for a packet array, so an
// array of six elements yields 3. A missing catalog, AcroForm or XFA entry yields 0, but an entry
// of the wrong type is an error.
std::expected<std::uint32_t, PdfInspectionError> xfa_entries(const Document& doc) {
  const Object* catalog = doc.catalog();
  // The catalog's dictionary() is dereferenced without a check. This relies on load_pdf_pages
  // having already rejected documents whose Root does not lead to a dictionary.
  const Object* acro_form = catalog ? detail::resolve_risk_entry(doc, *catalog->dictionary(), "AcroForm") : nullptr;
  if (!acro_form) return 0u;
  const Dictionary* form = acro_form->dictionary();
  if (!form) return invalid_document("PDF catalog AcroForm must be a dictionary");
  const Object* xfa = detail::resolve_risk_entry(doc, *form, "XFA");
  if (!xfa) return 0u;
  if (xfa->stream()) return 1u;
  const Array* packets = xfa->array();
  if (!packets) return invalid_document("PDF AcroForm XFA must be a stream or packet array");
  // The even length is what makes the access to i + 1 in the loop valid: with five elements, the
  // last round would read index 5.
  if (packets->size() % 2 != 0) return invalid_document("PDF AcroForm XFA packet arrays must contain name/stream pairs");
  for (std::size_t i = 0; i < packets->size(); i += 2) {
    // The name must be a string stored directly in the array; the packet beside it is resolved
    // first and may be a reference.
    if (!(*packets)[i].string()) return invalid_document("PDF XFA packet names must be strings");
    if (!detail::resolve_risk_reference(doc, (*packets)[i + 1]).stream())
      return invalid_document("PDF XFA packets must resolve to streams");
  }
  return saturating_add(0, packets->size() / 2);
}

// The enum value is the index, so the three texts must stay in the order of the enumerators.
std::string_view text_layer_text(payloads::PdfTextLayerStatus s) {
  constexpr std::array<std::string_view, 3> kTexts{"absent", "partial", "complete"};
  return kTexts[static_cast<std::size_t>(s)];
}
std::string_view ocr_text(payloads::PdfOcrStatus s) {
  constexpr std::array<std::string_view, 3> kTexts{"not-run", "partial", "complete"};
  return kTexts[static_cast<std::size_t>(s)];
}
// Every value other than EmbeddedText is written as "ocr", so a further glyph source would need
// its own case here.
std::string_view glyph_source_text(payloads::PdfGlyphSource s) {
  return s == payloads::PdfGlyphSource::EmbeddedText ? "embedded-text" : "ocr";
}

// Writes one observation as the value of a key the caller has already written. All nested object
// writers append to the same output, so each is closed before its parent writes the next key.
void write_observation(json::Writer& w, const payloads::PdfPageObservation& o) {
  json::ObjectWriter object(w);
  object.key("pageIndex").unsigned_int(o.page_index);
  object.key("widthPoints").f64(o.width_points);
  object.key("heightPoints").f64(o.height_points);
  object.key("text").string(o.text);
  // The array is written by hand: brackets and commas go out raw, and the flag keeps a comma from
  // appearing before the first glyph. An empty glyph list gives [].
  object.key("glyphs").raw('[');
  bool first = true;
  for (const auto& g : o.glyphs) {
    if (!first) w.raw(',');
    first = false;
    json::ObjectWriter glyph(w);
    glyph.key("start").unsigned_int(g.start);
    glyph.key("end").unsigned_int(g.end);
    glyph.key("bounds");
    {
      json::ObjectWriter bounds(w);
      bounds.key("left").f64(g.bounds.left);
      bounds.key("bottom").f64(g.bounds.bottom);
      bounds.key("right").f64(g.bounds.right);
      bounds.key("top").f64(g.bounds.top);
      bounds.close();
    }
    glyph.key("source").string(glyph_source_text(g.source));
    glyph.close();
  }
  w.raw(']');
  object.key("rendered").boolean(o.rendered);
  object.key("textLayer").string(text_layer_text(o.text_layer));
  object.key("ocr").string(ocr_text(o.ocr));
  object.key("imageCount").unsigned_int(o.image_count);
  object.close();
}

}  // namespace

// The code is used as an index without a range check, so it must be a declared enumerator.
std::string_view pdf_inspection_error_code_text(PdfInspectionErrorCode code) {
  return kErrorCodeTexts[static_cast<std::size_t>(code)];
}

// Joins code text and message, as in "invalid-observation: PDF observations are invalid: ...".
std::string PdfInspectionError::display() const {
  std::string out(pdf_inspection_error_code_text(code));
  out += ": ";
  out += message;
  return out;
}

std::string_view pdf_risk_code_text(PdfRiskCode code) { return kRiskCodeTexts[static_cast<std::size_t>(code)]; }

std::string sha256_hex(std::string_view bytes) { return payloads::sha256_hex(bytes); }

// Collects flags first and turns them into a list afterwards, so a gap raised by many pages
// appears once and the list follows enum order. With no gap the status is Full, which an empty
// page list does not prevent.
PdfCoverage pdf_coverage_gaps(bool encrypted, std::uint32_t incremental_revision_count,
                              std::uint64_t trailing_non_whitespace_byte_count,
                              const std::vector<PdfPageReport>& pages) {
  std::array<bool, kRiskCodeTexts.size()> raised{};
  auto raise = [&](PdfRiskCode c) { raised[static_cast<std::size_t>(c)] = true; };
  if (encrypted) raise(PdfRiskCode::EncryptedDocument);
  // Either count is enough, and both together still give a single gap.
  if (incremental_revision_count != 0 || trailing_non_whitespace_byte_count != 0)
    raise(PdfRiskCode::RetainedDocumentBytes);
  for (const PdfPageReport& page : pages) {
    // The continue keeps the lines below from dereferencing an empty observation. It also means an
    // unobserved page raises this one gap and not the three that follow.
    if (!page.observation) {
      raise(PdfRiskCode::PageContentNotObserved);
      continue;
    }
    if (!page.observation->rendered) raise(PdfRiskCode::PageNotRendered);
    if (page.observation->text_layer != payloads::PdfTextLayerStatus::Complete) raise(PdfRiskCode::PartialTextLayer);
    // NotRun and Partial both count as a gap, even on a page whose text layer is complete.
    if (page.observation->ocr != payloads::PdfOcrStatus::Complete) raise(PdfRiskCode::UnobservedVisualContent);
  }
  PdfCoverage coverage;
  for (std::size_t i = 0; i < raised.size(); ++i)
    if (raised[i]) coverage.gaps.push_back(static_cast<PdfRiskCode>(i));
  coverage.status = coverage.gaps.empty() ? PdfCoverageStatus::Full : PdfCoverageStatus::Partial;
  return coverage;
}

// Runs the stages in sequence and returns the first error, so a broken page tree is reported
// before a bad observation. The observations are taken by value because they are moved into the
// page reports in the end.
std::expected<PdfInspection, PdfInspectionError> load_pdf_document(
    std::string_view document, std::vector<payloads::PdfPageObservation> observations) {
  auto loaded = load_pdf_pages(document);
  if (!loaded) return std::unexpected(loaded.error());
  const Document& doc = loaded->document;
  // Needs the loaded pages to check against, and its result must be ordered by page index for the
  // merge loop below.
  auto sorted = check_pdf_observations(loaded->pages, std::move(observations));
  if (!sorted) return std::unexpected(sorted.error());
  // Works on the raw bytes together with the xref offset found by the reader, not on the parsed
  // objects.
  auto revisions = scan_pdf_revision_counts(document, doc.xref_offset);
  if (!revisions) return std::unexpected(revisions.error());
  auto info = document_info_entries(doc);
  if (!info) return std::unexpected(info.error());
  auto xfa = xfa_entries(doc);
  if (!xfa) return std::unexpected(xfa.error());

  PdfInspection inspection;
  inspection.risks.trailing_non_whitespace_byte_count = revisions->trailing_non_whitespace_byte_count;
  inspection.risks.document_info_entry_count = *info;
  inspection.risks.incremental_revision_count = revisions->incremental_revision_count;
  inspection.risks.xfa_entry_count = *xfa;
  // The four counters set above come from earlier steps. No other risk counter is assigned in this
  // function, so the struct is handed to the walk before the report is built.
  if (auto r = run_structure_walk(doc, loaded->pages, inspection.risks); !r) return std::unexpected(r.error());

  std::size_t next_observation = 0;
  // Merges pages and sorted observations with one forward cursor. With three pages and
  // observations for 0 and 2, page 1 finds the cursor waiting at 2 and stays without an
  // observation; an unsorted list would leave the cursor stuck.
  for (std::size_t i = 0; i < loaded->pages.size(); ++i) {
    const PdfPageRecord& page = loaded->pages[i];
    PdfPageReport report;
    report.page_index = static_cast<std::uint32_t>(i);
    // Both pointers are dereferenced unchecked because PageTreeWalk records a page only after its
    // reference has led to a dictionary.
    const Object* stored = doc.get(ObjectId{page.number, page.generation});
    report.annotation_count = count_page_annotations(doc, *doc.resolve(*stored).dictionary());
    if (next_observation < sorted->size() && (*sorted)[next_observation].page_index == i)
      report.observation = std::move((*sorted)[next_observation++]);
    report.width_points = page.width_points;
    report.height_points = page.height_points;
    inspection.pages.push_back(std::move(report));
  }
  // Encrypted means that Encrypt is an indirect reference to a loaded dictionary. is_encrypted in
  // the loading stage applies the same test, so the two should change together.
  const Object* encrypt = doc.trailer.find("Encrypt");
  const ObjectId* encrypt_ref = encrypt ? encrypt->reference() : nullptr;
  const Object* encrypt_target = encrypt_ref ? doc.get(*encrypt_ref) : nullptr;
  inspection.encrypted = encrypt_target && encrypt_target->dictionary();
  // Reads the encrypted flag, two risk counters and the page reports, so all of them must be final
  // here.
  inspection.coverage = pdf_coverage_gaps(inspection.encrypted, inspection.risks.incremental_revision_count,
                                          inspection.risks.trailing_non_whitespace_byte_count, inspection.pages);
  // The loading stage has already capped the object and page counts, so these casts work on
  // bounded sizes.
  inspection.object_count = static_cast<std::uint32_t>(doc.objects.size());
  inspection.page_count = static_cast<std::uint32_t>(loaded->pages.size());
  inspection.byte_length = document.size();
  inspection.pdf_version = doc.version;
  inspection.contract_version = 1;
  return inspection;
}

// Serializes the report with keys in the order of the statements below. The writer appends to out,
// so the root object is closed before out is returned.
std::string write_pdf_inspection_json(const PdfInspection& inspection) {
  std::string out;
  json::Writer w(out);
  json::ObjectWriter root(w);
  payloads::write_contract_version_field(root, inspection.contract_version);
  root.key("pdfVersion").string(inspection.pdf_version);
  root.key("byteLength").unsigned_int(inspection.byte_length);
  root.key("objectCount").unsigned_int(inspection.object_count);
  root.key("pageCount").unsigned_int(inspection.page_count);
  root.key("encrypted").boolean(inspection.encrypted);
  root.key("pages").raw('[');
  bool first = true;
  for (const PdfPageReport& page : inspection.pages) {
    if (!first) w.raw(',');
    first = false;
    json::ObjectWriter p(w);
    p.key("pageIndex").unsigned_int(page.page_index);
    p.key("widthPoints").f64(page.width_points);
    p.key("heightPoints").f64(page.height_points);
    p.key("annotationCount").unsigned_int(page.annotation_count);
    // The key is present for every page; a page without an observation gets null.
    p.key("observation");
    if (page.observation) write_observation(w, *page.observation);
    else w.null();
    p.close();
  }
  w.raw(']');
  const PdfRiskCounters& r = inspection.risks;
  root.key("risks");
  {
    json::ObjectWriter risks(w);
    risks.key("acroFormFieldCount").unsigned_int(r.acro_form_field_count);
    risks.key("annotationCount").unsigned_int(r.annotation_count);
    risks.key("documentInfoEntryCount").unsigned_int(r.document_info_entry_count);
    risks.key("embeddedFileCount").unsigned_int(r.embedded_file_count);
    risks.key("externalActionCount").unsigned_int(r.external_action_count);
    risks.key("formXObjectCount").unsigned_int(r.form_xobject_count);
    risks.key("imageObjectCount").unsigned_int(r.image_object_count);
    risks.key("incrementalRevisionCount").unsigned_int(r.incremental_revision_count);
    risks.key("javascriptActionCount").unsigned_int(r.javascript_action_count);
    risks.key("metadataStreamCount").unsigned_int(r.metadata_stream_count);
    risks.key("optionalContentGroupCount").unsigned_int(r.optional_content_group_count);
    risks.key("signatureCount").unsigned_int(r.signature_count);
    risks.key("trailingNonWhitespaceByteCount").unsigned_int(r.trailing_non_whitespace_byte_count);
    risks.key("unsupportedActionCount").unsigned_int(r.unsupported_action_count);
    risks.key("xfaEntryCount").unsigned_int(r.xfa_entry_count);
    risks.close();
  }
  root.key("coverage");
  {
    json::ObjectWriter coverage(w);
    coverage.key("status").string(inspection.coverage.status == PdfCoverageStatus::Full ? "full" : "partial");
    coverage.key("gaps").raw('[');
    bool first_gap = true;
    for (PdfRiskCode code : inspection.coverage.gaps) {
      if (!first_gap) w.raw(',');
      first_gap = false;
      w.string(pdf_risk_code_text(code));
    }
    w.raw(']');
    coverage.close();
  }
  root.close();
  return out;
}

// Without observations JSON each page is reported as unobserved, which makes coverage partial for
// a document with pages. Observations are handled first, so their errors come before those of the
// PDF itself.
std::expected<std::string, PdfInspectionError> inspect_pdf_document(
    std::string_view document, std::optional<std::string_view> observations_json) {
  std::vector<payloads::PdfPageObservation> observations;
  if (observations_json) {
    // Checked before parsing, so oversized input never reaches the parser; exactly the limit is
    // still accepted.
    if (observations_json->size() > kMaxPdfObservationsJsonBytes)
      return std::unexpected(PdfInspectionError{"PDF observations JSON must not exceed " +
                                                    std::to_string(kMaxPdfObservationsJsonBytes) + " bytes",
                                                PdfInspectionErrorCode::ObservationLimitExceeded});
    auto parsed = payloads::parse_pdf_observations(*observations_json);
    if (!parsed)
      return std::unexpected(PdfInspectionError{"PDF observations are invalid: " + parsed.error().message,
                                                PdfInspectionErrorCode::InvalidObservation});
    observations = std::move(*parsed);
  }
  auto inspection = load_pdf_document(document, std::move(observations));
  if (!inspection) return std::unexpected(std::move(inspection.error()));
  return write_pdf_inspection_json(*inspection);
}

}  // namespace vk::pdf
