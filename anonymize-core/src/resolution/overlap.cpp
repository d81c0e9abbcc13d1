// Overlap resolution: one sweep in start order that keeps, of every set of
// overlapping findings, the ones that outrank the rest; then survivor
// trimming and the thinning of same-span groups.
#include <algorithm>
#include <array>
#include <deque>
#include <functional>
#include <limits>
#include <numeric>
#include <optional>
#include <utility>

#include <vk/core/resolution.hpp>
#include <vk/core/span_text.hpp>
#include <vk/errors/debug_check.hpp>
#include <vk/text/key_sort.hpp>
#include <vk/unicode.hpp>

#include "text_chars.hpp"

namespace vk::core {
namespace {

// Labels precise enough that an "address" on exactly their span is noise.
constexpr std::string_view kSpecificLabels[] = {
    "date",
    "iban",
    "person",
    "case number",
    "phone number",
    "date of birth",
    "email address",
    "monetary amount",
    "passport number",
    "credit card number",
    "bank account number",
    "registration number",
    "identity card number",
    "tax identification number",
    "national identification number"};

bool is_specific_label(std::string_view label) noexcept {
  return std::ranges::find(kSpecificLabels, label) != std::end(kSpecificLabels);
}

// Sweep state. Slots point into the input, which outlives the sweep; only
// the survivors are copied at the end. Invariants: `active` is the ascending
// list of occupied slots whose finding may still overlap the findings to
// come (every occupied slot whose end lies past the start of the finding
// being placed, plus, right after a renumbering, slots the next expiry drops
// again); `skip[i]` of an empty slot leads towards the next occupied one;
// `sorted` is true exactly when the occupied slots are in start order.
//
// Active findings all contain the start of the finding being placed, so they
// overlap one another: they are one same-span group (zero-length findings
// expire at once). The active list therefore stays as short as the number of
// labels found on one span, and a plain vector serves as the ordered set and
// the end index together.
//
// Renumbering (a stable sort of the slots by start, due when a finding is
// appended after a displacement by a finding of another start) changes only
// the relative order of slots, so it is skipped while the slots are still in
// start order, which is the common case: with findings placed in start
// order, a displacer can land in front of a slot that starts before it only
// when zero-length findings are involved.
//
// A checked identifier that outranks a name, organisation or address it
// overlaps (identifier_cuts_finding) cuts that finding back instead of
// dropping it: the part before the identifier keeps the slot, and the part
// after it is placed like any other finding once the sweep reaches its start,
// so that neither the identifier nor the rest of the name is left readable.
// The pieces are owned by the sweep; their starts never lie before the
// finding being placed, so placement stays in start order.
class Sweep {
 public:
  Sweep(std::size_t capacity, std::string_view text) : text_(text) {
    slots_.reserve(capacity);
    skip_.reserve(capacity);
  }

  // Places the pieces cut off so far that start at or before `start`.
  void place_pieces_until(std::uint32_t start) {
    while (!pending_.empty() && pending_.front().first >> 32 <= start) {
      std::pop_heap(pending_.begin(), pending_.end(), std::greater<>{});
      const Finding* piece = pending_.back().second;
      pending_.pop_back();
      place(*piece);
    }
  }

  void place(const Finding& f) {
    expire(f.start);
    overlaps_.clear();
    for (std::size_t slot : active_) {
      const Finding& kept = *slots_[slot];
      if (kept.end > f.start && kept.start < f.end) overlaps_.push_back(slot);
    }
    if (overlaps_.empty()) {
      append(f);
      return;
    }
    const bool all_same_span = std::all_of(overlaps_.begin(), overlaps_.end(), [&](std::size_t slot) {
      return slots_[slot]->start == f.start && slots_[slot]->end == f.end;
    });
    if (!all_same_span) {
      // The rules are pure: the first finding f does not outrank settles
      // the question, and whether identifiers cut f is asked only then.
      const bool outranks_all =
          std::ranges::all_of(overlaps_, [&](std::size_t slot) { return finding_outranks(f, *slots_[slot]); });
      if (!outranks_all) {
        // A name that loses only to identifiers it overlaps keeps its part after them.
        const bool cut_by_identifiers = std::ranges::all_of(
            overlaps_, [&](std::size_t slot) { return identifier_cuts_finding(*slots_[slot], f); });
        if (cut_by_identifiers) {
          std::uint32_t identifiers_end = 0;
          for (std::size_t slot : overlaps_) identifiers_end = std::max(identifiers_end, slots_[slot]->end);
          queue_piece(f, identifiers_end, f.end);
        }
        return;
      }
      // Lowest first, since active_ is ascending; a finding cut back keeps its slot.
      std::optional<std::size_t> emptied;
      bool moved = false;
      for (std::size_t slot : overlaps_) {
        const Finding& kept = *slots_[slot];
        if (identifier_cuts_finding(f, kept)) {
          queue_piece(kept, f.end, kept.end);
          if (const Finding* head = cut_piece(kept, kept.start, f.start)) {
            slots_[slot] = head;
            active_.erase(std::find(active_.begin(), active_.end(), slot));
            continue;
          }
        }
        if (!emptied) {
          emptied = slot;
          moved = kept.start != f.start;
        }
        remove(slot);
      }
      if (!emptied) {
        append(f);
        return;
      }
      const std::size_t target = *emptied;
      if (moved) in_order_ = false;
      if (sorted_) {
        // Findings come in start order, so every slot before the target
        // starts no later than f; only the next occupied slot can start
        // before it.
        const std::size_t next = first_occupied_from(target + 1);
        if (next < slots_.size() && slots_[next]->start < f.start) sorted_ = false;
      }
      slots_[target] = &f;
      active_.insert(std::lower_bound(active_.begin(), active_.end(), target), target);
      return;
    }
    for (std::size_t slot : overlaps_) {
      if (slots_[slot]->label == f.label) {
        if (finding_outranks(f, *slots_[slot])) slots_[slot] = &f;
        return;
      }
    }
    append(f);
    if (!in_order_) {
      if (!sorted_) renumber();
      in_order_ = true;
    }
  }

  // Copies of the survivors in slot order.
  Findings take() const {
    Findings out;
    out.reserve(slots_.size());
    for (const Finding* slot : slots_) {
      if (slot != nullptr) out.push_back(clone_finding(*slot));
    }
    return out;
  }

  // The survivors in slot order, moved within `placed`, the list whose
  // findings were placed, which is left holding them alone: no second list
  // is made. For a caller that owns `placed`, after the last place. The
  // pieces the sweep cut take places that findings which did not survive
  // leave; only when the survivors outnumber the findings placed (pieces
  // beyond every dropped finding) is there no room: it then returns false
  // and leaves `placed` as it was (take_owned gathers the survivors).
  bool take_in_place(Findings& placed) {
    const std::size_t kept =
        slots_.size() - static_cast<std::size_t>(std::ranges::count(slots_, static_cast<const Finding*>(nullptr)));
    if (kept > placed.size()) return false;
    const auto first = reinterpret_cast<std::uintptr_t>(placed.data());
    const auto past = reinterpret_cast<std::uintptr_t>(placed.data() + placed.size());
    // from[k]: the index in `placed` of the k-th survivor, or kPiece.
    constexpr std::uint32_t kPiece = std::numeric_limits<std::uint32_t>::max();
    std::vector<std::uint32_t> from;
    from.reserve(kept);
    std::vector<std::pair<std::size_t, Finding*>> pieces;  // place, piece
    for (const Finding* slot : slots_) {
      if (slot == nullptr) continue;
      const auto at = reinterpret_cast<std::uintptr_t>(slot);
      if (at < first || at >= past) {
        pieces.emplace_back(from.size(), const_cast<Finding*>(slot));
        from.push_back(kPiece);
      } else {
        from.push_back(static_cast<std::uint32_t>(slot - placed.data()));
      }
    }
    // Only the survivors move, each once. A place whose finding did not
    // survive starts a chain: it takes its survivor, whose own place is
    // then free for the next, until the survivor came from past the
    // survivors' places or the next place waits for a piece. What the
    // chains leave are cycles among survivors, each moved round through
    // one held finding. A place filled is marked by from[k] == k.
    std::vector<std::uint8_t> survives(placed.size(), 0);  // bytes: no shift and mask per read
    for (const std::uint32_t i : from) {
      if (i != kPiece) survives[i] = 1;
    }
    for (std::size_t start = 0; start < kept; ++start) {
      if (from[start] == kPiece || from[start] == start || survives[start] != 0) continue;
      std::size_t at = start;
      while (true) {
        const std::size_t source = from[at];
        placed[at] = std::move(placed[source]);
        from[at] = static_cast<std::uint32_t>(at);
        if (source >= kept || from[source] == kPiece) break;
        at = source;
      }
    }
    // A place that waits for a piece is no part of a cycle: marked filled,
    // `from` is a permutation of the survivors' places.
    for (const auto& [k, piece] : pieces) from[k] = static_cast<std::uint32_t>(k);
    apply_order_moving_once(placed, from);
    for (const auto& [k, piece] : pieces) placed[k] = std::move(*piece);
    placed.resize(kept);
    return true;
  }

  // The survivors in slot order, moved out of the findings placed and the
  // pieces cut: for a caller that owns the placed findings (they are
  // mutable objects and no slot points at one twice), after the last place.
  Findings take_owned() {
    Findings out;
    out.reserve(slots_.size());
    for (const Finding* slot : slots_) {
      if (slot != nullptr) out.push_back(std::move(const_cast<Finding&>(*slot)));
    }
    return out;
  }

 private:
  // A copy of `f` cut to [start, end), without the blanks and punctuation
  // at the cut (`start` or `end` where it differs from f's own) and trimmed,
  // owned by the sweep; null when nothing with a letter or digit is left.
  const Finding* cut_piece(const Finding& f, std::uint32_t start, std::uint32_t end) {
    if (start >= end || !is_valid_span(text_, start, end)) return nullptr;
    using resolution_text::char_at;
    using resolution_text::char_before;
    while (start < end && start != f.start && !vk::unicode::is_alphanumeric(char_at(text_, start).cp)) {
      start += char_at(text_, start).len;
    }
    while (start < end && end != f.end && !vk::unicode::is_alphanumeric(char_before(text_, end).cp)) {
      end -= char_before(text_, end).len;
    }
    if (start >= end) return nullptr;
    Finding piece = clone_finding(f);
    piece.start = start;
    piece.end = end;
    const std::string_view slice = text_.substr(start, end - start);
    piece.text.assign(slice);
    auto trimmed = trim_finding_span(std::move(piece), slice);
    if (!trimmed) return nullptr;
    return &pieces_.emplace_back(std::move(*trimmed));
  }

  void queue_piece(const Finding& f, std::uint32_t start, std::uint32_t end) {
    if (const Finding* piece = cut_piece(f, start, end)) {
      pending_.emplace_back(std::uint64_t{piece->start} << 32 | pieces_.size(), piece);
      std::push_heap(pending_.begin(), pending_.end(), std::greater<>{});
    }
  }

  void expire(std::uint32_t start) {
    std::erase_if(active_, [&](std::size_t slot) { return slots_[slot]->end <= start; });
  }

  void append(const Finding& f) {
    slots_.push_back(&f);
    skip_.push_back(0);
    active_.push_back(slots_.size() - 1);  // the highest slot number
  }

  void remove(std::size_t slot) {
    active_.erase(std::find(active_.begin(), active_.end(), slot));
    slots_[slot] = nullptr;
    skip_[slot] = slot + 1;
  }

  // The first occupied slot at or after `i`, or the slot count; compresses
  // the skip path it walks. An empty slot stays empty unless it is the
  // target being refilled by the current displacement, which lies before `i`.
  std::size_t first_occupied_from(std::size_t i) {
    std::size_t found = i;
    while (found < slots_.size() && slots_[found] == nullptr) found = skip_[found];
    while (i < found) {
      const std::size_t next = skip_[i];
      skip_[i] = found;
      i = next;
    }
    return found;
  }

  void renumber() {
    std::erase(slots_, nullptr);
    std::stable_sort(slots_.begin(), slots_.end(),
                     [](const Finding* x, const Finding* y) { return x->start < y->start; });
    skip_.assign(slots_.size(), 0);
    active_.resize(slots_.size());
    std::iota(active_.begin(), active_.end(), std::size_t{0});
    sorted_ = true;
  }

  std::vector<const Finding*> slots_;  // null: emptied by a displacement
  std::vector<std::size_t> skip_;
  std::vector<std::size_t> active_;
  std::vector<std::size_t> overlaps_;  // scratch, reused for every finding
  bool in_order_ = true;  // cleared by a displacement with another start
  bool sorted_ = true;
  std::string_view text_;
  std::deque<Finding> pieces_;  // cut-back findings; a deque keeps their addresses
  // Min-heap of the pieces still to be placed, keyed by start, then by the
  // order in which they were cut.
  std::vector<std::pair<std::uint64_t, const Finding*>> pending_;
};

// Thins every group of findings with one span and several labels: next to a
// person, places on the same span go; then members of lower source priority
// go; next to a specific label, an address goes. Protected members stay.
void drop_same_span_losers(const Findings& findings, std::vector<std::uint8_t>& dropped) {
  const auto span_less = [](const Finding& x, const Finding& y) {
    return x.start != y.start ? x.start < y.start : x.end < y.end;
  };
  const auto same_span = [](const Finding& x, const Finding& y) { return x.start == y.start && x.end == y.end; };
  // Survivors mostly come in span order already: their groups are then
  // runs of the list itself, and only a group of two or more takes its
  // positions. Otherwise the positions are put in span order first.
  const bool in_span_order = std::ranges::is_sorted(findings, span_less);
  std::vector<std::size_t> order;
  if (!in_span_order) {
    order.resize(findings.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t x, std::size_t y) { return span_less(findings[x], findings[y]); });
  }
  const auto at = [&](std::size_t k) { return in_span_order ? k : order[k]; };
  std::vector<std::size_t> run;  // the positions of a group read from the list itself
  for (std::size_t lo = 0; lo < findings.size();) {
    std::size_t hi = lo + 1;
    const Finding& first = findings[at(lo)];
    while (hi < findings.size() && same_span(findings[at(hi)], first)) ++hi;
    if (hi - lo < 2) {
      lo = hi;
      continue;
    }
    std::span<const std::size_t> group;
    if (in_span_order) {
      run.resize(hi - lo);
      std::iota(run.begin(), run.end(), lo);
      group = run;
    } else {
      group = std::span<const std::size_t>(order.data() + lo, hi - lo);
    }
    lo = hi;
    bool several_labels = false, has_person = false, has_specific = false;
    for (std::size_t i : group) {
      const std::string_view label = findings[i].label;
      several_labels |= label != first.label;
      has_person |= label == "person";
      has_specific |= is_specific_label(label);
    }
    if (!several_labels) continue;
    auto droppable = [&](std::size_t i) { return !is_protected_finding(findings[i]) && !dropped[i]; };
    if (has_person) {
      for (std::size_t i : group) {
        const std::string_view label = findings[i].label;
        if (droppable(i) && (label == "land parcel" || label == "address" || label == "country")) dropped[i] = true;
      }
    }
    std::optional<std::uint8_t> best;
    for (std::size_t i : group) {
      if (droppable(i)) best = std::max(best.value_or(0), source_priority(findings[i].source));
    }
    if (best) {
      for (std::size_t i : group) {
        if (droppable(i) && source_priority(findings[i].source) < *best) dropped[i] = true;
      }
    }
    if (has_specific) {
      for (std::size_t i : group) {
        if (droppable(i) && has_label(findings[i], "address")) dropped[i] = true;
      }
    }
  }
}

// A firm's name that the legal-form walk found can run back over the person named before it and the
// preposition between them ("Glauco Sainz de Rosado S.Coop.", "Petra Lindner von der Kraus Weber GmbH").
// When a name of two or more listed name words (a deny-list person of score 0.9) starts the organisation
// and only one or two lowercase words of at most five letters stand between that name and the next
// capitalised word, the organisation starts at that word; the person keeps its own span.
constexpr std::size_t kMaxPrepositionWords = 2;
constexpr std::size_t kMaxPrepositionLetters = 5;
constexpr double kGroupedNameScore = 0.9;

bool is_grouped_person(const Finding& f) noexcept {
  return has_label(f, "person") && f.source == FindingSource::DenyList && f.score >= kGroupedNameScore;
}

// The offset of the capitalised word after "<name>[,] <prep> [<prep>] ", or none.
std::optional<std::uint32_t> firm_start_after_name(std::string_view text, std::uint32_t name_end,
                                                   std::uint32_t firm_end) noexcept {
  std::size_t p = name_end;
  if (p < text.size() && text[p] == ',') ++p;
  std::size_t words = 0;
  while (p < firm_end && text[p] == ' ') {
    ++p;
    std::size_t e = p;
    while (e < firm_end && text[e] >= 'a' && text[e] <= 'z') ++e;
    if (e == p) break;
    if (e - p > kMaxPrepositionLetters || ++words > kMaxPrepositionWords || e >= firm_end || text[e] != ' ')
      return std::nullopt;
    p = e;
  }
  if (words == 0 || p >= firm_end) return std::nullopt;
  if (!vk::unicode::is_uppercase(resolution_text::char_at(text, p).cp)) return std::nullopt;
  return static_cast<std::uint32_t>(p);
}

bool is_legal_form_firm(const Finding& f) noexcept {
  return f.source == FindingSource::LegalForm && has_label(f, "organization");
}

// The cuts of legal-form organisations after the grouped person they begin
// with: each finding's index and its new start, in input order.
using FirmCuts = std::vector<std::pair<std::size_t, std::uint32_t>>;

// What the cuts are read from, gathered in one walk over the findings: the
// legal-form organisations (their indexes, ascending) and the spans of the
// grouped persons. Cutting a firm moves only that firm's start, so a firm
// that a round leaves alone stays uncut in every later round: only the firms
// just cut are looked at again, against the same persons.
struct FirmSplit {
  std::vector<std::size_t> firms;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> persons;  // start, end
};

FirmSplit gather_firms_and_persons(std::span<const Finding> findings) {
  FirmSplit split;
  for (std::size_t i = 0; i < findings.size(); ++i) {
    const Finding& f = findings[i];
    if (is_legal_form_firm(f)) {
      split.firms.push_back(i);
    } else if (is_grouped_person(f)) {
      split.persons.emplace_back(f.start, f.end);
    }
  }
  if (split.firms.empty()) split.persons.clear();
  return split;
}

// The cuts of the firms at `firms` (indexes into `findings`, ascending).
FirmCuts cuts_of(std::span<const Finding> findings, std::span<const std::size_t> firms,
                 std::span<const std::pair<std::uint32_t, std::uint32_t>> persons, std::string_view text) {
  FirmCuts cuts;
  if (firms.empty() || persons.empty()) return cuts;
  // Legal-form organisations are few beside the names: the persons are
  // looked up among the organisations' starts (sorted, without repeats),
  // each start keeping the largest end of a grouped person found there.
  std::vector<std::uint32_t> firm_starts;
  firm_starts.reserve(firms.size());
  for (const std::size_t i : firms) firm_starts.push_back(findings[i].start);
  std::ranges::sort(firm_starts);
  firm_starts.erase(std::unique(firm_starts.begin(), firm_starts.end()), firm_starts.end());
  std::vector<std::optional<std::uint32_t>> person_end(firm_starts.size());
  const auto position_of = [&](std::uint32_t start) -> std::optional<std::size_t> {
    const auto it = std::ranges::lower_bound(firm_starts, start);
    if (it == firm_starts.end() || *it != start) return std::nullopt;
    return static_cast<std::size_t>(it - firm_starts.begin());
  };
  bool any_person = false;
  for (const auto& [start, end] : persons) {
    if (const auto k = position_of(start)) {
      person_end[*k] = std::max(person_end[*k].value_or(0), end);
      any_person = true;
    }
  }
  if (!any_person) return cuts;
  for (const std::size_t i : firms) {
    const Finding& f = findings[i];
    const std::optional<std::uint32_t> name_end = person_end[*position_of(f.start)];
    if (!name_end || *name_end >= f.end || f.end > text.size()) continue;
    if (const auto start = firm_start_after_name(text, *name_end, f.end)) cuts.emplace_back(i, *start);
  }
  return cuts;
}

void split_persons_from_firms(Findings& findings, std::span<const std::pair<std::size_t, std::uint32_t>> cuts,
                              std::string_view text) {
  for (const auto& [i, start] : cuts) {
    Finding& moved = findings[i];
    moved.text = std::string(text.substr(start, moved.end - start));
    moved.start = start;
  }
}

// Applies `cuts` and then the cuts they make due: a firm cut after one grouped
// name can begin with the next ("Anna Berg de Carla Rossi von Schmidt GmbH"),
// so the firms just cut are looked at again until none moves (each cut moves
// a start forward).
void split_all_persons_from_firms(Findings& findings, FirmCuts cuts,
                                  std::span<const std::pair<std::uint32_t, std::uint32_t>> persons,
                                  std::string_view text) {
  std::vector<std::size_t> moved;
  while (!cuts.empty()) {
    split_persons_from_firms(findings, cuts, text);
    moved.clear();
    for (const auto& [i, start] : cuts) moved.push_back(i);
    cuts = cuts_of(findings, moved, persons, text);
  }
}

// Sorts keys that hold a start above an index, made in index order, as a
// plain sort of the keys would: by start, equal starts in index order, which
// is the stable sort by start. The shared key sort leaves a list in start
// order as it is, merges a few runs (the detectors' rows joined, or a
// resolved list with the findings added to it), and sorts any other by
// digits of 11 bits, as many passes as the largest start needs. Short
// lists are sorted in place: the keys are unique, so the plain sort gives the
// same order without the buffer a stable sort takes.
constexpr std::size_t kKeySortedKeys = 512;

void sort_keys_by_start(std::vector<std::uint64_t>& keys) {
  if (keys.size() < kKeySortedKeys) {
    std::sort(keys.begin(), keys.end());
    return;
  }
  vk::text::stable_sort_by_key(keys, [](std::uint64_t key) { return key >> 32; });
}

// Overlap resolution over findings already split; with `owned` the
// survivors are moved out of `findings` rather than copied.
Findings resolve_split(std::span<const Finding> findings, std::string_view text, Findings* owned,
                       UntrimmedSpans* untrimmed = nullptr) {
  // Start order, equal starts in input order: one key per finding with the
  // start above the input index, so a plain sort of the keys is the stable
  // sort by start without touching the findings while sorting. (A list of
  // 2^32 findings would not fit in memory, so the index always fits.)
  std::vector<std::uint64_t> order(findings.size());
  for (std::size_t i = 0; i < findings.size(); ++i) order[i] = std::uint64_t{findings[i].start} << 32 | i;
  sort_keys_by_start(order);
  Sweep sweep(findings.size(), text);
  for (std::uint64_t key : order) {
    const Finding& f = findings[static_cast<std::uint32_t>(key)];
    sweep.place_pieces_until(f.start);
    sweep.place(f);
  }
  sweep.place_pieces_until(std::numeric_limits<std::uint32_t>::max());
  std::vector<std::uint64_t>().swap(order);
  // Spans that do not fit the text (an end before the start; refused by the
  // pipeline's trimming later) promise nothing; read before the survivors
  // move.
#if VK_DEBUG_CHECKS_LIVE
  const bool input_fits = findings_fit_text(findings, text, /*collapsed_text_allowed=*/true);
#endif
  Findings survivors;
  if (owned == nullptr) {
    survivors = sweep.take();
  } else if (sweep.take_in_place(*owned)) {
    survivors = std::move(*owned);
  } else {
    survivors = sweep.take_owned();
  }
  // Checked before trimming: trimming narrows the members of one same-span
  // group each by its own rules (a caller finding not at all, a location
  // without its closing dot), so afterwards they may nest.
#if VK_DEBUG_CHECKS_LIVE
  VK_DEBUG_CHECK(!input_fits || findings_disjoint_or_same_span(survivors));
#endif

  // Survivor trimming. A span that does not fit the text cannot be sliced; it
  // is kept as it is and the sanitize trimming reports it.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < survivors.size(); ++i) {
    Finding& f = survivors[i];
    if (!is_exempt_from_trimming(f) && is_valid_span(text, f.start, f.end)) {
      const std::string_view slice = text.substr(f.start, f.end - f.start);
      if (!(untrimmed != nullptr ? trim_finding_span_in_place(f, slice, *untrimmed)
                                 : trim_finding_span_in_place(f, slice))) {
        continue;
      }
    }
    if (kept != i) survivors[kept] = std::move(f);
    ++kept;
  }
  survivors.resize(kept);
  if (survivors.size() < 2) return survivors;

  std::vector<std::uint8_t> dropped(survivors.size(), 0);  // bytes: no shift and mask per read
  drop_same_span_losers(survivors, dropped);
  kept = 0;
  for (std::size_t i = 0; i < survivors.size(); ++i) {
    if (dropped[i] != 0) continue;
    if (kept != i) survivors[kept] = std::move(survivors[i]);
    ++kept;
  }
  survivors.resize(kept);
  return survivors;
}

}  // namespace

Findings resolve_overlapping_findings(std::span<const Finding> findings, std::string_view text) {
  if (findings.empty()) return {};
  const FirmSplit firms = gather_firms_and_persons(findings);
  auto cuts = cuts_of(findings, firms.firms, firms.persons, text);
  if (cuts.empty()) return resolve_split(findings, text, nullptr);
  Findings split(findings.begin(), findings.end());
  split_all_persons_from_firms(split, std::move(cuts), firms.persons, text);
  return resolve_split(split, text, &split);
}

namespace {

Findings resolve_owned(Findings&& findings, std::string_view text, UntrimmedSpans* untrimmed) {
  if (findings.empty()) return {};
  const FirmSplit firms = gather_firms_and_persons(findings);
  split_all_persons_from_firms(findings, cuts_of(findings, firms.firms, firms.persons, text), firms.persons, text);
  // The survivors are those of `findings`, in its own block when they can be.
  Findings resolved = resolve_split(findings, text, &findings, untrimmed);
  Findings().swap(findings);
  return resolved;
}

}  // namespace

Findings resolve_overlapping_findings(Findings&& findings, std::string_view text) {
  return resolve_owned(std::move(findings), text, nullptr);
}

Findings resolve_overlapping_findings(Findings&& findings, std::string_view text, UntrimmedSpans& untrimmed) {
  return resolve_owned(std::move(findings), text, &untrimmed);
}

}  // namespace vk::core
