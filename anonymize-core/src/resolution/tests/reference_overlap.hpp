// Overlap resolution written as plainly as possible, for comparison with the
// sweep: every slot is scanned for every finding, slots are renumbered
// whenever the in-order flag asks for it, and same-span groups are found by
// pairwise comparison. Quadratic; for tests and benchmark checks only. It
// assumes texts without edge punctuation or white space, so that survivor
// trimming only drops empty spans, and the piece of a name cut back around
// an identifier is the plain sub-span (its text is not compared).
#pragma once

#include <algorithm>
#include <optional>
#include <vector>

#include <vk/core/resolution.hpp>

namespace vk::core::testing {

inline Findings reference_resolve_overlaps(const Findings& input) {
  Findings sorted = input;
  std::stable_sort(sorted.begin(), sorted.end(), [](const Finding& x, const Finding& y) { return x.start < y.start; });
  std::vector<std::optional<Finding>> slots;
  bool in_order = true;
  // Pieces cut off after an identifier, placed before the input findings of
  // their start and among themselves in start order, then in cut order.
  Findings pieces;
  auto piece = [](const Finding& f, std::uint32_t start, std::uint32_t end) {
    std::optional<Finding> p;
    if (start < end) {
      p = f;
      p->start = start;
      p->end = end;
    }
    return p;
  };
  auto queue = [&](const Finding& f, std::uint32_t start, std::uint32_t end) {
    if (auto p = piece(f, start, end)) pieces.push_back(*p);
  };
  std::size_t next = 0;
  while (next < sorted.size() || !pieces.empty()) {
    auto first_piece = std::min_element(pieces.begin(), pieces.end(),
                                        [](const Finding& x, const Finding& y) { return x.start < y.start; });
    Finding f;
    if (first_piece != pieces.end() && (next == sorted.size() || first_piece->start <= sorted[next].start)) {
      f = *first_piece;
      pieces.erase(first_piece);
    } else {
      f = sorted[next++];
    }
    std::vector<std::size_t> overlaps;
    for (std::size_t i = 0; i < slots.size(); ++i) {
      if (slots[i] && slots[i]->end > f.start && slots[i]->start < f.end) overlaps.push_back(i);
    }
    if (overlaps.empty()) {
      slots.push_back(f);
      continue;
    }
    const bool same_span = std::all_of(overlaps.begin(), overlaps.end(), [&](std::size_t i) {
      return slots[i]->start == f.start && slots[i]->end == f.end;
    });
    if (!same_span) {
      if (!std::all_of(overlaps.begin(), overlaps.end(), [&](std::size_t i) { return finding_outranks(f, *slots[i]); })) {
        if (std::all_of(overlaps.begin(), overlaps.end(), [&](std::size_t i) { return identifier_cuts_finding(*slots[i], f); })) {
          std::uint32_t end = 0;
          for (std::size_t i : overlaps) end = std::max(end, slots[i]->end);
          queue(f, end, f.end);
        }
        continue;
      }
      std::optional<std::size_t> emptied;
      for (std::size_t i : overlaps) {
        if (identifier_cuts_finding(f, *slots[i])) {
          queue(*slots[i], f.end, slots[i]->end);
          if (auto head = piece(*slots[i], slots[i]->start, f.start)) {
            slots[i] = *head;
            continue;
          }
        }
        if (!emptied) {
          emptied = i;
          if (slots[i]->start != f.start) in_order = false;
        }
        slots[i].reset();
      }
      if (emptied) {
        slots[*emptied] = f;
      } else {
        slots.push_back(f);
      }
      continue;
    }
    auto same_label = std::find_if(overlaps.begin(), overlaps.end(), [&](std::size_t i) { return slots[i]->label == f.label; });
    if (same_label != overlaps.end()) {
      if (finding_outranks(f, *slots[*same_label])) slots[*same_label] = f;
      continue;
    }
    slots.push_back(f);
    if (!in_order) {
      std::erase_if(slots, [](const std::optional<Finding>& s) { return !s.has_value(); });
      std::stable_sort(slots.begin(), slots.end(), [](const auto& x, const auto& y) { return x->start < y->start; });
      in_order = true;
    }
  }
  Findings survivors;
  for (auto& s : slots) {
    // Survivor trimming leaves letters alone but drops what is empty.
    if (s && (s->start != s->end || is_protected_finding(*s))) survivors.push_back(*s);
  }
  // Same-span groups, pairwise.
  std::vector<bool> dropped(survivors.size());
  for (std::size_t i = 0; i < survivors.size(); ++i) {
    std::vector<std::size_t> group;
    for (std::size_t j = 0; j < survivors.size(); ++j) {
      if (survivors[j].start == survivors[i].start && survivors[j].end == survivors[i].end) group.push_back(j);
    }
    if (group.front() != i || group.size() < 2) continue;
    bool labels = false, person = false, specific = false;
    for (std::size_t j : group) {
      labels |= survivors[j].label != survivors[i].label;
      person |= survivors[j].label == "person";
      for (const char* label : {"date", "iban", "person", "case number", "phone number", "date of birth",
                                "email address", "monetary amount", "passport number", "credit card number",
                                "bank account number", "registration number", "identity card number",
                                "tax identification number", "national identification number"}) {
        specific |= survivors[j].label == label;
      }
    }
    if (!labels) continue;
    auto open = [&](std::size_t j) { return !is_protected_finding(survivors[j]) && !dropped[j]; };
    for (std::size_t j : group) {
      const auto& l = survivors[j].label;
      if (person && open(j) && (l == "address" || l == "country" || l == "land parcel")) dropped[j] = true;
    }
    int best = -1;
    for (std::size_t j : group) {
      if (open(j)) best = std::max<int>(best, source_priority(survivors[j].source));
    }
    for (std::size_t j : group) {
      if (open(j) && source_priority(survivors[j].source) < best) dropped[j] = true;
    }
    for (std::size_t j : group) {
      if (specific && open(j) && survivors[j].label == "address") dropped[j] = true;
    }
  }
  Findings out;
  for (std::size_t i = 0; i < survivors.size(); ++i) {
    if (!dropped[i]) out.push_back(survivors[i]);
  }
  return out;
}

}  // namespace vk::core::testing
