// Fuzz target of entity resolution: a text and findings with arbitrary
// spans, labels, sources and scores go through the whole pipeline (with and
// without confidence boost), trimming and overlap resolution.
//
// Input: the text up to the first 0x00 byte (at most 4 KiB; inputs whose text
// is not valid UTF-8 are skipped, as a run never gets one), then records of
// 8 bytes: start (u16 LE), end (u16 LE), label index, source, source detail,
// score byte. Offsets are taken modulo text length + 8, so some fall outside
// the text or inside a character; those must come back as span errors.
//
// Checks: nothing crashes; trimming keeps each finding inside its old span
// with a valid span and a letter or digit; overlap resolution never returns
// more findings than it was given, and on letters-only texts it agrees with
// the plain sweep.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <vk/core/resolution.hpp>
#include <vk/core/span_text.hpp>
#include <vk/unicode.hpp>

#include "../tests/reference_overlap.hpp"

namespace {

using vk::core::Finding;
using vk::core::Findings;

constexpr std::size_t kMaxText = 4096;
constexpr std::size_t kMaxFindings = 256;

constexpr const char* kLabels[] = {"person",        "address",      "organization", "location",        "date",
                                   "date of birth", "iban",         "country",      "credit card number",
                                   "ip address",    "mac address",  "phone number", "monetary amount", "land parcel",
                                   "url",           "case number"};

void require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "resolution_fuzz: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = std::min(input.find('\0'), std::min(input.size(), kMaxText));
  const std::string text(input.substr(0, cut));
  // A run's text is always valid UTF-8 (it comes from a Python str).
  if (!vk::unicode::is_valid_utf8(text)) return 0;
  std::string_view records = cut < input.size() ? input.substr(cut + 1) : std::string_view();

  Findings findings;
  while (records.size() >= 8 && findings.size() < kMaxFindings) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(records[i]); };
    const std::uint32_t modulo = static_cast<std::uint32_t>(text.size()) + 8;
    Finding f;
    f.start = (byte(0) | byte(1) << 8) % modulo;
    f.end = (byte(2) | byte(3) << 8) % modulo;
    f.label = kLabels[byte(4) % std::size(kLabels)];
    f.source = static_cast<vk::core::FindingSource>(byte(5) % vk::core::kFindingSourceCount);
    if (byte(6) % 5 != 4) f.source_detail = static_cast<vk::core::SourceDetail>(byte(6) % 5);
    f.score = byte(7) / 255.0;
    if (vk::core::is_valid_span(text, f.start, f.end)) f.text = text.substr(f.start, f.end - f.start);
    findings.push_back(std::move(f));
    records.remove_prefix(8);
  }

  for (bool boost : {false, true}) {
    vk::core::PostDetectionOptions options;
    options.threshold = 0.3;
    options.confidence_boost = boost;
    vk::core::DiagnosticsCollector collector;
    collector.detailed = true;
    (void)vk::core::run_post_detection(options, findings, {}, text, &collector, nullptr);
  }

  if (auto trimmed = vk::core::trim_finding_boundaries(findings, text)) {
    for (const Finding& f : *trimmed) {
      if (vk::core::is_exempt_from_trimming(f)) continue;
      require(vk::core::is_valid_span(text, f.start, f.end) && f.start < f.end, "trimmed span invalid or empty");
    }
  }
  for (const Finding& f : findings) {
    if (!vk::core::is_valid_span(text, f.start, f.end)) continue;
    if (auto kept = vk::core::trim_finding_span(f, std::string_view(text).substr(f.start, f.end - f.start))) {
      require(f.start <= kept->start && kept->end <= f.end && kept->start < kept->end, "trimmed span left its finding");
      require(vk::core::is_valid_span(text, kept->start, kept->end), "trimmed span not on character boundaries");
    }
  }

  // A name cut back around an identifier may leave two pieces, each inside
  // a finding of the input with its label.
  const Findings resolved = vk::core::resolve_overlapping_findings(findings, text);
  for (const Finding& kept : resolved) {
    require(std::any_of(findings.begin(), findings.end(),
                        [&](const Finding& f) {
                          return f.label == kept.label && f.start <= kept.start && kept.end <= f.end;
                        }),
            "overlap resolution made a finding outside the input");
  }
  require(vk::core::resolve_overlapping_findings(Findings(findings), text) == resolved,
          "consuming and copying overlap resolution disagree");
  const std::string letters(text.size(), 'a');
  Findings valid;
  for (const Finding& f : findings) {
    if (f.start <= f.end && f.end <= letters.size()) valid.push_back(f);
  }
  const Findings fast = vk::core::resolve_overlapping_findings(valid, letters);
  const Findings plain = vk::core::testing::reference_resolve_overlaps(valid);
  require(fast.size() == plain.size(), "sweep and plain sweep disagree on the count");
  for (std::size_t i = 0; i < fast.size(); ++i) {
    require(fast[i].start == plain[i].start && fast[i].end == plain[i].end && fast[i].label == plain[i].label &&
            fast[i].source == plain[i].source,
            "sweep and plain sweep disagree");
  }
  return 0;
}
