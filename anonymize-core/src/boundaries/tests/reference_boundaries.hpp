// The slow twin of boundary resolution: the same five phases written with
// character loops and scans over all findings instead of the word index's
// stop offsets and the search trees. Used by the tests and the benchmark to
// check the fast pass on generated inputs.
#pragma once

#include <algorithm>
#include <bit>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <vk/core/boundaries.hpp>
#include <vk/text/letters.hpp>
#include <vk/unicode.hpp>

namespace vk::core::reference {

inline bool score_less(double a, double b) {
  auto key = [](double v) {
    auto bits = std::bit_cast<std::int64_t>(v);
    // For a negative value the shift yields a mask of every bit but the sign, so the XOR reverses
    // the order of negative magnitudes; positive values keep their bits. The integer keys then
    // order every double, with -0.0 (key -1) below 0.0 (key 0) and NaN in a fixed place, which the
    // sorts need for a consistent comparison.
    return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
  };
  return key(a) < key(b);
}

// Offsets are unsigned, so an inverted span would wrap to a huge length without this check.
inline std::uint32_t length_of(const Finding& f) { return f.end < f.start ? 0 : f.end - f.start; }

inline bool is_start_stop(char32_t c) {
  return c == '\n' || c == '\r' || c == '&' || c == '(' || c == ')' || c == ',' || c == ';' || c == '[' || c == ']';
}

inline std::expected<Findings, CoreError> resolve_boundaries_slowly(Findings findings, std::string_view text,
                                                                   std::span<const std::string> stubs,
                                                                   std::span<const std::string> fields) {
  const WordBoundaryIndex index = build_word_boundary_index(text);
  auto by_start = [](Findings& list) {
    std::stable_sort(list.begin(), list.end(), [](const Finding& a, const Finding& b) { return a.start < b.start; });
  };
  // Must follow every change of start or end so that the stored text matches the span. On failure
  // the old text stays; only phase 1 turns that into an error.
  auto rebuild = [&](Finding& f) -> bool {
    auto slice = slice_checked_span(text, f.start, f.end);
    if (!slice) return false;
    f.text = *slice;
    return true;
  };

  // Phase 1: walk character by character; clamp by scanning every finding.
  by_start(findings);
  // Clamping compares against the spans as they were before any widening, so the result does not
  // depend on which findings the loop has already extended.
  const Findings snapshot = findings;
  for (Finding& f : findings) {
    if (is_protected_finding(f) || (f.source == FindingSource::Trigger && f.label == "phone number")) continue;
    // A bad span aborts the whole call, whereas a valid span whose stored text differs from the
    // input is just left unwidened.
    if (!is_valid_span(text, f.start, f.end)) return std::unexpected(slice_checked_span(text, f.start, f.end).error());
    if (f.text != text.substr(f.start, f.end - f.start)) continue;
    std::uint32_t s = f.start;
    while (s > 0 && !index.is_boundary(s)) {
      const auto d = unicode::decode_utf8_before(text, s);
      if (is_start_stop(d.cp)) break;
      s -= d.len;
    }
    std::uint32_t e = f.end;
    while (e < text.size() && !index.is_boundary(e)) {
      const auto d = unicode::decode_utf8_unchecked(text.data() + e);
      // A full stop ends the walk to the right but not the one to the left.
      if (is_start_stop(d.cp) || d.cp == '.') break;
      e += d.len;
    }
    // Widening may not run into a finding of another label. If 10..14 grew to 6..18, neighbours at
    // 4..8 and 16..20 pull it back to 8..16. Findings that already overlapped f are not handled
    // here but in phase 3.
    for (const Finding& g : snapshot) {
      if (g.label == f.label) continue;
      if (g.end > s && g.end <= f.start) s = std::max(s, g.end);
      if (g.start >= f.end && g.start < e) e = std::min(e, g.start);
    }
    if (s != f.start || e != f.end) {
      f.start = s;
      f.end = e;
      if (!rebuild(f)) return std::unexpected(slice_checked_span(text, f.start, f.end).error());
    }
  }

  // Phase 2.
  if (!stubs.empty() || !fields.empty()) {
    Findings out;
    for (Finding f : findings) {
      if (f.label != "person" || is_protected_finding(f)) {
        out.push_back(f);
        continue;
      }
      // Gives the length of the label starting at q, trying stubs before field labels, or an empty
      // result.
      auto label_at = [&](std::size_t q) {
        auto p = match_stub_prefix(text.substr(q), stubs);
        return p ? p : match_field_label(text.substr(q), fields);
      };
      if (auto p = label_at(f.start)) {
        std::size_t n = f.start + *p;
        while (n < text.size()) {
          const auto d = unicode::decode_utf8_unchecked(text.data() + n);
          if (!(unicode::is_white_space(d.cp) || d.cp == '-' || d.cp == ':' || d.cp == 0x2013 || d.cp == 0xFF1A)) break;
          n += d.len;
        }
        // Nothing is left after the label and its separators, so the finding is dropped.
        if (n >= f.end) continue;
        f.start = static_cast<std::uint32_t>(n);
        rebuild(f);
        out.push_back(f);
        continue;
      }
      bool dropped = false;
      // Looks for a label further inside the name. It counts only after a non-alphanumeric
      // character, so a match in the middle of a word is ignored. The first hit cuts the name
      // there, less trailing white space: a label at offset 5 of "Anna Phone" leaves 0..4.
      for (std::size_t q = f.start + 1; q < f.end; ++q) {
        if (!is_char_boundary(text, static_cast<std::uint32_t>(q))) continue;
        if (vk::text::is_alphanumeric_char(unicode::decode_utf8_before(text, q).cp)) continue;
        if (!label_at(q)) continue;
        std::size_t e = q;
        while (e > f.start && unicode::is_white_space(unicode::decode_utf8_before(text, e).cp)) {
          e -= unicode::decode_utf8_before(text, e).len;
        }
        if (e <= f.start) {
          dropped = true;
        } else {
          f.end = static_cast<std::uint32_t>(e);
          rebuild(f);
        }
        break;
      }
      if (!dropped) out.push_back(f);
    }
    findings = out;
  }

  // Phase 3: linear searches for the first partial overlap.
  by_start(findings);
  const std::size_t n = findings.size();
  for (std::size_t i = 0; i < n; ++i) {
    Finding& f = findings[i];
    std::size_t from = i + 1;
    while (from < n) {
      // The window closes at the first later entry that starts at or past f.end. It is recomputed
      // on each pass because trimming moves starts.
      std::size_t limit = n;
      for (std::size_t p = from; p < n; ++p)
        if (findings[p].start >= f.end) {
          limit = p;
          break;
        }
      std::size_t found = n;
      for (std::size_t p = from; p < limit; ++p) {
        const Finding& g = findings[p];
        if (g.label == f.label) continue;
        // Only partial overlaps count: 0..10 with 5..15 is a conflict, while 0..10 with 2..8 is
        // nested and both stay.
        if ((g.start > f.start && g.end > f.end) || (g.start < f.start && g.end < f.end)) {
          found = p;
          break;
        }
      }
      if (found == n) break;
      Finding& g = findings[found];
      // The list is not re-sorted after trims, so a finding whose start was raised can meet a
      // later entry that starts before it. That pair is skipped.
      if (g.start < f.start) {
        from = found + 1;
        continue;
      }
      const bool pf = is_protected_finding(f), pg = is_protected_finding(g);
      bool f_wins;
      // Protection decides first, then score, then length, and a full tie goes to f. With equal
      // scores, 0..10 and 5..15 become 0..10 and 10..15.
      if (pf != pg) {
        f_wins = pf;
      } else if (score_less(f.score, g.score) || score_less(g.score, f.score)) {
        f_wins = score_less(g.score, f.score);
      } else {
        f_wins = length_of(f) >= length_of(g);
      }
      if (f_wins) {
        g.start = f.end;
        rebuild(g);
        from = found + 1;
        continue;
      }
      f.end = g.start;
      rebuild(f);
      break;
    }
  }
  std::erase_if(findings, [](const Finding& f) { return f.start >= f.end; });
  // Puts equal spans with equal labels side by side, highest score first, so the loop below keeps
  // the best-scored one.
  std::stable_sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) {
    if (a.start != b.start) return a.start < b.start;
    if (a.end != b.end) return a.end < b.end;
    if (a.label != b.label) return a.label < b.label;
    return score_less(b.score, a.score);
  });
  Findings unique;
  for (const Finding& f : findings) {
    if (!unique.empty() && unique.back().start == f.start && unique.back().end == f.end &&
        unique.back().label == f.label) {
      continue;
    }
    unique.push_back(f);
  }

  // Phase 4: the intrusion test scans every earlier input finding.
  by_start(unique);
  const Findings input = unique;
  Findings merged;
  // Maps each label to the index in merged of its latest unprotected finding. An index stays valid
  // when the vector grows; a reference would not.
  std::map<std::string, std::size_t> open;
  for (const Finding& c : input) {
    if (is_protected_finding(c)) {
      merged.push_back(c);
      continue;
    }
    auto slot = open.find(c.label);
    if (slot == open.end()) {
      open[c.label] = merged.size();
      merged.push_back(c);
      continue;
    }
    Finding& p = merged[slot->second];
    auto merge = [&] {
      p.end = std::max(p.end, c.end);
      rebuild(p);
      if (score_less(p.score, c.score)) p.score = c.score;
    };
    // Overlapping findings of one label join without any gap test. This check also keeps the gap
    // length below from wrapping.
    if (c.start < p.end) {
      merge();
      continue;
    }
    const std::string_view gap = text.substr(p.end, c.start - p.end);
    auto legal_org = [](const Finding& f) { return f.label == "organization" && f.source == FindingSource::LegalForm; };
    // A gap may hold at most three bytes of tabs, spaces, commas or hyphens, so ", " passes.
    // Countries never join across a gap, even an empty one, and a comma separates organizations
    // when either came from a legal form.
    bool apart = ((legal_org(p) || legal_org(c)) && gap.find(',') != std::string_view::npos) || c.label == "country" ||
                 gap.size() > 3 || gap.find_first_not_of("\t ,-") != std::string_view::npos;
    if (!apart) {
      for (const Finding& x : input)
        if (x.start < c.start && x.label != c.label && x.end > p.end) apart = true;
    }
    if (apart) {
      slot->second = merged.size();
      merged.push_back(c);
      continue;
    }
    merge();
  }

  // Phase 5.
  std::stable_sort(merged.begin(), merged.end(), [](const Finding& a, const Finding& b) {
    if (a.start != b.start) return a.start < b.start;
    return length_of(a) > length_of(b);
  });
  Findings out;
  std::map<std::string, std::uint32_t> last_end;
  for (const Finding& f : merged) {
    auto it = last_end.find(f.label);
    // Starts ascend and longer spans come first, so an end no further than the last kept one of
    // that label means containment. After 0..10, 2..8 is dropped but 5..12 stays.
    if (it != last_end.end() && f.end <= it->second) continue;
    last_end[f.label] = f.end;
    out.push_back(f);
  }
  return out;
}

}  // namespace vk::core::reference
