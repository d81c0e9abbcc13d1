#include <vk/core/span_text.hpp>

#include <algorithm>
#include <array>
#include <cstdint>

#include <vk/text/letters.hpp>
#include <vk/text/saturating.hpp>
#include <vk/unicode.hpp>

#include "text_chars.hpp"

namespace vk::core {
namespace {

using resolution_text::char_at;
using resolution_text::char_before;
using resolution_text::is_white_space;

// Labels whose values hold colons ("::1", "00:1a:...") keep them at the edges.
bool keeps_colon(std::string_view label) noexcept { return label == "ip address" || label == "mac address"; }

bool is_leading_punctuation(char32_t cp, bool colon_allowed) noexcept {
  switch (cp) {
    case U'"': case U'\'': case U',': case U';':
    case U'\u2018': case U'\u2019': case U'\u201C': case U'\u201D':
    case U'\u00A1': case U'\u00AB': case U'\u00BF':
      return true;
    case U':':
      return colon_allowed;
    default:
      return false;
  }
}

bool is_trailing_punctuation(char32_t cp, bool colon_allowed) noexcept {
  switch (cp) {
    case U'!': case U'"': case U'\'': case U',': case U';': case U'?':
    case U'\u2018': case U'\u2019': case U'\u201C': case U'\u201D': case U'\u00BB':
      return true;
    case U':':
      return colon_allowed;
    default:
      return false;
  }
}

bool is_quote_edge(char32_t cp) noexcept {
  switch (cp) {
    case U'!': case U'"': case U'\'': case U'.': case U'\u00AB': case U'\u00BB':
    case U'\u2018': case U'\u2019': case U'\u201B': case U'\u201C': case U'\u201D': case U'\u201E':
    case U'\u201F':
      return true;
    default:
      return false;
  }
}

// Abbreviations whose final dot is part of the name, tried in this order.
constexpr std::string_view kKeepDotAbbreviations[] = {
    "Inc.", "Ltd.", "Corp.", "N.A.", "Kft.", "S.A.", "a.s.", "a. s.", "s.r.o.", "spol. s r.o.", "Pty Ltd.", "Ltda.",
    "S.a.s.", "St.", "Ave.", "Rd.", "Blvd.", "Sq."};

bool ends_with_keep_dot_abbreviation(std::string_view kept) noexcept {
  // The byte before the dot turns most entries away before they are compared.
  return kept.size() >= 2 && std::ranges::any_of(kKeepDotAbbreviations, [kept](std::string_view a) {
           return kept[kept.size() - 2] == a[a.size() - 2] && kept.ends_with(a);
         });
}

// A location keeps its dot after "D.C." or when its last word is dotted
// throughout ("U.S.A."), where the dot closes an abbreviation.
bool location_keeps_dot(std::string_view kept) noexcept {
  if (kept.size() > 3 && kept.ends_with("D.C.")) return true;
  std::size_t word_start = kept.size();
  while (word_start > 0) {
    const auto c = char_before(kept, word_start);
    if (is_white_space(c.cp)) break;
    word_start -= c.len;
  }
  int dots = 0;
  for (std::size_t i = word_start; i < kept.size(); ++i) dots += kept[i] == '.';
  return dots >= 2;
}

// Each character is read once; ASCII is answered from the byte.
bool has_letter_or_digit(std::string_view text) noexcept {
  for (std::size_t i = 0; i < text.size();) {
    const auto c = char_at(text, i);
    if (vk::text::is_alphanumeric_char(c.cp)) return true;
    i += c.len;
  }
  return false;
}

bool is_magnetic_stripe_track(const Finding& f) noexcept {
  if (!has_label(f, "credit card number") || f.source != FindingSource::Regex) return false;
  const std::string_view t = f.text;
  if (t.empty() || t.back() != '?') return false;
  return (t.size() > 1 && t.starts_with("%B")) || t.starts_with(';');
}

}  // namespace

bool has_quoted_edge(const Finding& f) noexcept {
  if (f.source != FindingSource::Gazetteer && f.source != FindingSource::DenyList) return false;
  if (has_label(f, "person") || f.source_detail == SourceDetail::GazetteerExtension || f.text.empty()) return false;
  return is_quote_edge(char_at(f.text, 0).cp) || is_quote_edge(char_before(f.text, f.text.size()).cp);
}

bool is_exempt_from_trimming(const Finding& f) noexcept {
  return f.source == FindingSource::Caller || f.source_detail == SourceDetail::CustomDenyList ||
         f.source_detail == SourceDetail::CustomRegex || has_quoted_edge(f) || is_magnetic_stripe_track(f);
}

std::optional<Finding> trim_finding_span(Finding f, std::string_view s) {
  if (!trim_finding_span_in_place(f, s)) return std::nullopt;
  return f;
}

namespace {

// Whether `s` begins and ends with a letter or digit. No rule of the
// trimming moves such an edge (white space and the punctuation trimmed are
// neither, and a dot is never its last byte), and the edge is the letter or
// digit the span must hold. ASCII edges are answered from the byte.
bool letter_or_digit_edges(std::string_view s) noexcept {
  const auto alnum_edge = [](char c, auto decode) {
    const auto b = static_cast<unsigned char>(c);
    return b < 0x80 ? vk::text::is_alphanumeric_char(b) : vk::text::is_alphanumeric_char(decode().cp);
  };
  return !s.empty() && alnum_edge(s.front(), [&] { return char_at(s, 0); }) &&
         alnum_edge(s.back(), [&] { return char_before(s, s.size()); });
}

// The kept part [p, q) of the slice `s` of finding `f`, or nothing when the
// finding is to be dropped.
std::optional<std::pair<std::size_t, std::size_t>> trimmed_bounds(const Finding& f, std::string_view s) {
  // Most spans begin and end with a letter or digit: all of them is kept.
  if (letter_or_digit_edges(s)) return std::pair{std::size_t{0}, s.size()};
  const bool colon = !keeps_colon(f.label);
  const std::size_t n = s.size();
  std::size_t p = 0;
  while (p < n) {
    const auto c = char_at(s, p);
    if (!is_white_space(c.cp) && !is_leading_punctuation(c.cp, colon)) break;
    p += c.len;
  }
  // Dates written after a leader ("..12 May") or a list dot (". 12 May") lose
  // the dots; a single dot glued to the date may be part of it.
  if ((has_label(f, "date") || has_label(f, "date of birth")) && p < n) {
    std::size_t k = 0;
    while (p + k < n && s[p + k] == '.') ++k;
    if (k >= 2) {
      p += k;
    } else if (k == 1 && p + 1 < n && is_white_space(char_at(s, p + 1).cp)) {
      p += 1;
    }
    while (p < n) {
      const auto c = char_at(s, p);
      if (!is_white_space(c.cp)) break;
      p += c.len;
    }
  }
  auto trim_trailing = [&](std::size_t q) {
    while (q > p) {
      const auto c = char_before(s, q);
      if (!is_white_space(c.cp) && !is_trailing_punctuation(c.cp, colon)) break;
      q -= c.len;
    }
    return q;
  };
  std::size_t q = trim_trailing(n);
  if (has_label(f, "address") || has_label(f, "location") || has_label(f, "organization")) {
    if (q == p) return std::nullopt;
    if (s[q - 1] == '.') {
      const std::string_view kept = s.substr(p, q - p);
      bool keep_dot = ends_with_keep_dot_abbreviation(kept) || f.source == FindingSource::LegalForm;
      if (!keep_dot && has_label(f, "location")) keep_dot = location_keeps_dot(kept);
      if (!keep_dot) --q;
    }
    q = trim_trailing(q);
  }
  if (q == p || !has_letter_or_digit(s.substr(p, q - p))) return std::nullopt;
  return std::pair{p, q};
}

}  // namespace

bool trim_finding_span_in_place(Finding& f, std::string_view s) {
  const auto bounds = trimmed_bounds(f, s);
  if (!bounds) return false;
  const auto [p, q] = *bounds;
  const std::string_view kept = s.substr(p, q - p);
  f.start = vk::text::saturating_add(f.start, p);
  f.end = vk::text::saturating_add(f.start, kept.size());
  // Without a run to collapse the kept part is the text as it stands, and
  // the finding's own buffer takes it without a new allocation.
  if (needs_white_space_collapse(kept)) {
    collapse_white_space_into(kept, f.text);
  } else if (kept != f.text) {
    f.text.assign(kept);
  }
  return true;
}

bool trim_finding_span_in_place(Finding& f, std::string_view s, UntrimmedSpans& untrimmed) {
  if (!letter_or_digit_edges(s)) return trim_finding_span_in_place(f, s);
  if (needs_white_space_collapse(s)) {
    // Kept whole (its edges are letters or digits, which no rule trims),
    // with its white space collapsed: what the trimming without the list
    // gives, without reading the edges and the white space a second time.
    f.end = vk::text::saturating_add(f.start, s.size());
    collapse_white_space_into(s, f.text);
    return true;
  }
  // Kept whole and as written, whatever the finding's label.
  untrimmed.add(f.start, f.end);
  if (s != f.text) f.text.assign(s);
  return true;
}

bool trimming_keeps_finding(const Finding& f, std::string_view text) {
  if (is_exempt_from_trimming(f)) return true;
  if (!is_valid_span(text, f.start, f.end)) return false;
  const std::string_view s = text.substr(f.start, f.end - f.start);
  const auto bounds = trimmed_bounds(f, s);
  if (!bounds || bounds->first != 0 || bounds->second != s.size()) return false;
  // Kept whole, trimming writes the span's bytes as the text, with their
  // white space collapsed when they need it: a text that is already that
  // (a finding trimming left so) is written again as it is.
  if (!needs_white_space_collapse(s)) return s == f.text;
  return is_white_space_collapse(s, f.text);
}

bool trimming_keeps_finding_of_form(const Finding& f, std::string_view text, bool text_is_span) {
  if (is_exempt_from_trimming(f)) return true;
  if (!is_valid_span(text, f.start, f.end)) return false;
  const std::string_view s = text.substr(f.start, f.end - f.start);
  const auto bounds = trimmed_bounds(f, s);
  if (!bounds || bounds->first != 0 || bounds->second != s.size()) return false;
  // Kept whole, trimming writes the bytes, collapsed when they need it: a
  // text that is the bytes stays when they need no collapse; one that is
  // their collapse (which changed them, so they needed it) is what it writes.
  return !text_is_span || !needs_white_space_collapse(s);
}

namespace {

std::expected<Findings, CoreError> trim_all(Findings findings, std::string_view text, const UntrimmedSpans* untrimmed) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < findings.size(); ++i) {
    Finding& f = findings[i];
    if (!is_exempt_from_trimming(f)) {
      if (!is_valid_span(text, f.start, f.end)) return std::unexpected(slice_checked_span(text, f.start, f.end).error());
      const std::string_view slice = text.substr(f.start, f.end - f.start);
      const bool unchanged = untrimmed != nullptr && untrimmed->holds(f.start, f.end) && f.text == slice;
      if (!unchanged && !trim_finding_span_in_place(f, slice)) continue;
    }
    if (kept != i) findings[kept] = std::move(f);
    ++kept;
  }
  findings.resize(kept);
  return findings;
}

}  // namespace

std::expected<Findings, CoreError> trim_finding_boundaries(Findings findings, std::string_view text) {
  return trim_all(std::move(findings), text, nullptr);
}

std::expected<Findings, CoreError> trim_finding_boundaries(Findings findings, std::string_view text,
                                                           const UntrimmedSpans& untrimmed) {
  return trim_all(std::move(findings), text, &untrimmed);
}

}  // namespace vk::core
