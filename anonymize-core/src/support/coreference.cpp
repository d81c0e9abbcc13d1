#include <vk/core/support/coreference.hpp>

#include <algorithm>
#include <bitset>
#include <memory>

#include <vk/core/diagnostics.hpp>
#include <vk/search/regex/syntax.hpp>
#include <vk/unicode.hpp>

#include "regex_flags.hpp"
#include "text.hpp"

namespace vk::core {

std::optional<std::string> strip_whitespace_lowercase(std::string_view text) {
  std::string kept;
  kept.reserve(text.size());
  support_text::for_each_char(text, [&](char32_t c, std::size_t at, std::size_t len) {
    if (!vk::unicode::is_white_space(c)) kept.append(text.substr(at, len));
  });
  if (kept.empty()) return std::nullopt;
  return support_text::lowercase(kept);
}

namespace {

// Bounds on the literal sets of one pattern piece: past them a piece is
// taken to say nothing, which is always safe.
constexpr std::size_t kMaxLiteralStrings = 64;
constexpr std::size_t kMaxLiteralBytes = 48;
// A character node standing for more code points than this is no literal.
constexpr std::size_t kMaxCharChoices = 4;
// Shorter strings are found nearly everywhere: a screen of them is no use.
constexpr std::size_t kMinLiteralBytes = 3;
// Bytes that open a clause and that running text holds a few times per
// kilobyte: an opening string that begins with one is rare however short.
constexpr std::string_view kRareOpeningBytes = "([{";

bool rare_opening(const std::string& s) {
  return s.size() >= kMinLiteralBytes || (!s.empty() && kRareOpeningBytes.find(s.front()) != std::string_view::npos);
}

// Sorted, without repeats, ASCII letters lower-case.
using Literals = std::vector<std::string>;

void normalize(Literals& set) {
  for (std::string& s : set)
    for (char& c : s)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  std::ranges::sort(set);
  set.erase(std::ranges::unique(set).begin(), set.end());
}

// What is known of the strings one node of a pattern matches.
struct LiteralPiece {
  std::optional<Literals> exact;     // every match is one of these
  std::optional<Literals> required;  // every match holds one of these, none empty
};

std::optional<Literals> as_required(const LiteralPiece& piece) {
  if (piece.required) return piece.required;
  if (piece.exact && std::ranges::none_of(*piece.exact, &std::string::empty)) return piece.exact;
  return std::nullopt;
}

std::size_t shortest(const Literals& set) {
  std::size_t n = kMaxLiteralBytes + 1;
  for (const std::string& s : set) n = std::min(n, s.size());
  return n;
}

// Keeps the requirement whose shortest string is longer, then the smaller one.
void keep_better(std::optional<Literals>& best, std::optional<Literals> candidate) {
  if (!candidate || candidate->empty()) return;
  if (!best || shortest(*candidate) > shortest(*best) ||
      (shortest(*candidate) == shortest(*best) && candidate->size() < best->size())) {
    best = std::move(candidate);
  }
}

std::optional<Literals> concatenated(const Literals& a, const Literals& b) {
  if (a.size() * b.size() > kMaxLiteralStrings) return std::nullopt;
  Literals out;
  for (const std::string& x : a) {
    for (const std::string& y : b) {
      if (x.size() + y.size() > kMaxLiteralBytes) return std::nullopt;
      out.push_back(x + y);
    }
  }
  normalize(out);
  return out;
}

// A node matching one character: its code points, case folding applied,
// when there are few of them.
std::optional<Literals> character_choices(const vk::regex::SyntaxTree& tree, vk::regex::NodeId id) {
  Literals out;
  for (const vk::unicode::CodePointRange& r : vk::regex::class_ranges(tree, id)) {
    if (r.hi - r.lo >= kMaxCharChoices) return std::nullopt;
    for (char32_t cp = r.lo; cp <= r.hi; ++cp) {
      if (cp >= 0xD800 && cp <= 0xDFFF) continue;  // never matched
      if (out.size() == kMaxCharChoices) return std::nullopt;
      std::string utf8;
      vk::unicode::append_utf8(utf8, cp);
      out.push_back(std::move(utf8));
    }
  }
  if (out.empty()) return std::nullopt;
  normalize(out);
  return out;
}

// Every node's piece, children before parents (the tree numbers them so).
std::vector<LiteralPiece> node_pieces(const vk::regex::SyntaxTree& tree) {
  using vk::regex::NodeKind;
  std::vector<LiteralPiece> pieces(tree.nodes().size());
  for (vk::regex::NodeId id = 0; id < pieces.size(); ++id) {
    const vk::regex::SyntaxNode& node = tree.node(id);
    const auto children = tree.children(id);
    LiteralPiece& piece = pieces[id];
    switch (node.kind) {
      case NodeKind::Empty:
      case NodeKind::Assertion:
      case NodeKind::SetFlags: piece.exact = Literals{""}; break;
      case NodeKind::Literal:
      case NodeKind::Dot:
      case NodeKind::Perl:
      case NodeKind::Property:
      case NodeKind::Bracket: piece.exact = character_choices(tree, id); break;
      case NodeKind::Group:
        if (node.group == vk::regex::GroupKind::Capture || node.group == vk::regex::GroupKind::NonCapture)
          piece = pieces[children[0]];
        break;
      case NodeKind::Repeat: {
        const LiteralPiece& body = pieces[children[0]];
        if (node.min == 1 && node.max == 1) {
          piece = body;
        } else if (node.min >= 1) {
          piece.required = as_required(body);
        } else if (node.max == 1 && body.exact) {
          Literals optional = *body.exact;
          optional.emplace_back();
          normalize(optional);
          piece.exact = std::move(optional);
        }
        break;
      }
      case NodeKind::Concat: {
        // Runs of pieces with exact strings join into longer strings; every
        // match holds one string of each run and each requirement.
        Literals run{""};
        bool whole = true;
        std::optional<Literals> best;
        for (const vk::regex::NodeId child : children) {
          const LiteralPiece& part = pieces[child];
          if (part.exact) {
            if (auto joined = concatenated(run, *part.exact)) {
              run = std::move(*joined);
              continue;
            }
            keep_better(best, as_required(LiteralPiece{.exact = run}));
            run = *part.exact;
            whole = false;
            continue;
          }
          keep_better(best, as_required(LiteralPiece{.exact = run}));
          keep_better(best, as_required(part));
          run = Literals{""};
          whole = false;
        }
        keep_better(best, as_required(LiteralPiece{.exact = run}));
        if (whole) piece.exact = std::move(run);
        piece.required = std::move(best);
        break;
      }
      case NodeKind::Alternation: {
        std::optional<Literals> exact = Literals{};
        std::optional<Literals> required = Literals{};
        for (const vk::regex::NodeId child : children) {
          const LiteralPiece& branch = pieces[child];
          if (exact && branch.exact) {
            exact->insert(exact->end(), branch.exact->begin(), branch.exact->end());
          } else {
            exact.reset();
          }
          const auto needed = as_required(branch);
          if (required && needed) {
            required->insert(required->end(), needed->begin(), needed->end());
          } else {
            required.reset();
          }
        }
        for (auto* set : {&exact, &required}) {
          if (!*set) continue;
          normalize(**set);
          if ((*set)->size() > kMaxLiteralStrings) set->reset();
        }
        piece.exact = std::move(exact);
        piece.required = std::move(required);
        break;
      }
      default: break;  // class members, back-references: nothing known
    }
  }
  return pieces;
}

LiteralPiece root_piece(const vk::regex::SyntaxTree& tree) {
  const std::vector<LiteralPiece> pieces = node_pieces(tree);
  return pieces.empty() ? LiteralPiece{} : pieces[tree.root()];
}

// The first bytes of the UTF-8 forms of the code points a node matching
// one character stands for, each as a string of one byte, when they are at
// most kMaxFirstByteChoices: the beginnings of a class too large to list
// ("\s" begins with ten: six ASCII bytes and four lead bytes beyond).
constexpr std::size_t kMaxFirstByteChoices = 10;
std::optional<Literals> first_byte_choices(const vk::regex::SyntaxTree& tree, vk::regex::NodeId id) {
  // Code points from each bound on take one more byte; their first bytes
  // run from the lead byte of the bound's code point.
  struct Form {
    char32_t from;
    char32_t to;
    unsigned shift;      // bits after the lead byte
    unsigned lead_mark;  // the lead byte's fixed high bits
  };
  constexpr Form kForms[] = {{0, 0x7F, 0, 0}, {0x80, 0x7FF, 6, 0xC0}, {0x800, 0xFFFF, 12, 0xE0},
                             {0x10000, 0x10FFFF, 18, 0xF0}};
  std::bitset<256> bytes;
  for (const vk::unicode::CodePointRange& r : vk::regex::class_ranges(tree, id)) {
    for (const Form& form : kForms) {
      const char32_t lo = std::max(r.lo, form.from);
      const char32_t hi = std::min(r.hi, form.to);
      if (lo > hi) continue;
      for (char32_t lead = lo >> form.shift; lead <= (hi >> form.shift); ++lead) {
        bytes.set(form.lead_mark | lead);
        if (bytes.count() > kMaxFirstByteChoices) return std::nullopt;
      }
    }
  }
  if (bytes.none()) return std::nullopt;
  Literals out;
  for (unsigned b = 0; b < 256; ++b) {
    if (bytes.test(b)) out.emplace_back(1, static_cast<char>(b));
  }
  normalize(out);
  return out;
}

// Normalizes beginnings and cuts them to the longest length at which at
// most kMaxLiteralStrings remain: a string's first bytes begin every match
// that the string begins ("denominado\xC5" for "denominado\u017f\t",
// "denominado\u017f ", ...).
void cut_to_fit(Literals& set) {
  normalize(set);
  std::size_t length = 0;
  for (const std::string& s : set) length = std::max(length, s.size());
  while (set.size() > kMaxLiteralStrings && length-- > 0) {
    for (std::string& s : set) {
      if (s.size() > length) s.resize(length);
    }
    normalize(set);
  }
}

// The body of a repetition that may be taken no times (inside groups that
// only enclose it), whose matches are not known exactly; none for any
// other node.
std::optional<vk::regex::NodeId> skippable_body(const vk::regex::SyntaxTree& tree, vk::regex::NodeId id) {
  using vk::regex::NodeKind;
  for (;;) {
    const vk::regex::SyntaxNode& node = tree.node(id);
    if (node.kind == NodeKind::Group &&
        (node.group == vk::regex::GroupKind::Capture || node.group == vk::regex::GroupKind::NonCapture)) {
      id = tree.children(id)[0];
      continue;
    }
    if (node.kind == NodeKind::Repeat && node.min == 0 && node.max > 0) return tree.children(id)[0];
    return std::nullopt;
  }
}

// Strings one of which every match of the whole pattern begins with, from
// each node's (children before parents): a node whose matches are known
// exactly begins with them, one other node matching one character with
// its first bytes when they are few; a sequence with the joined strings of
// its leading exact parts and the beginnings of the first other part; a
// choice with those of every branch; a repetition taken at least once
// with those of its body.
std::optional<Literals> root_beginnings(const vk::regex::SyntaxTree& tree) {
  using vk::regex::NodeKind;
  const std::vector<LiteralPiece> pieces = node_pieces(tree);
  std::vector<std::optional<Literals>> begins(pieces.size());
  for (vk::regex::NodeId id = 0; id < pieces.size(); ++id) {
    const vk::regex::SyntaxNode& node = tree.node(id);
    const auto children = tree.children(id);
    std::optional<Literals>& out = begins[id];
    if (pieces[id].exact) {
      out = pieces[id].exact;
      continue;
    }
    switch (node.kind) {
      case NodeKind::Literal:
      case NodeKind::Dot:
      case NodeKind::Perl:
      case NodeKind::Property:
      case NodeKind::Bracket: out = first_byte_choices(tree, id); break;
      case NodeKind::Group:
        if (node.group == vk::regex::GroupKind::Capture || node.group == vk::regex::GroupKind::NonCapture)
          out = begins[children[0]];
        break;
      case NodeKind::Repeat:
        if (node.min >= 1) out = begins[children[0]];
        break;
      case NodeKind::Concat: {
        // Joins stop where the strings would grow past their bounds: the
        // shorter ones still begin every match. A part that may be taken
        // no times ("\s*" after an opening bracket) leaves two ways on: the
        // strings so far followed by its body's beginnings, which end
        // there, or by what comes after it.
        Literals run{""};
        Literals ended;
        for (const vk::regex::NodeId child : children) {
          const std::optional<vk::regex::NodeId> body = pieces[child].exact ? std::nullopt : skippable_body(tree, child);
          const std::optional<Literals>& part = body ? begins[*body] : begins[child];
          if (!part) break;
          auto joined = concatenated(run, *part);
          if (!joined) break;
          if (body) {
            ended.insert(ended.end(), joined->begin(), joined->end());
            continue;
          }
          run = std::move(*joined);
          if (!pieces[child].exact) break;
        }
        ended.insert(ended.end(), run.begin(), run.end());
        cut_to_fit(ended);
        out = std::move(ended);
        break;
      }
      case NodeKind::Alternation: {
        Literals all;
        bool known = true;
        for (const vk::regex::NodeId child : children) {
          if (!begins[child]) {
            known = false;
            break;
          }
          all.insert(all.end(), begins[child]->begin(), begins[child]->end());
        }
        if (known) {
          cut_to_fit(all);
          out = std::move(all);
        }
        break;
      }
      default: break;
    }
  }
  return pieces.empty() ? std::nullopt : begins[tree.root()];
}

constexpr FixedText kDefinitionField = "coreference_data.definition_patterns";

std::expected<CompiledRegex, CoreError> compile_definition(std::string_view pattern, std::string_view flags) {
  vk::regex::Options options;
  // The rule data writes its definition patterns with "gi": g has no meaning
  // for a compiled pattern and is accepted.
  if (auto bad = support_regex::apply_flags(flags, U"g", options))
    return std::unexpected(CoreError::static_data_field_invalid(kDefinitionField, unsupported_regex_flag_message(*bad)));
  auto compiled = vk::regex::Regex::compile(pattern, options);
  if (!compiled) return std::unexpected(CoreError::static_data_field_invalid(kDefinitionField, compiled.error().to_string()));
  return std::move(*compiled);
}

}  // namespace

LiteralScreen::LiteralScreen(std::vector<std::vector<std::string>> per_pattern,
                             std::vector<std::vector<std::string>> openings)
    : per_pattern_(std::move(per_pattern)), openings_(std::move(openings)) {
  for (const auto* lists : {&per_pattern_, &openings_}) {
    for (const auto& own : *lists) literals_.insert(literals_.end(), own.begin(), own.end());
  }
  std::ranges::sort(literals_);
  literals_.erase(std::ranges::unique(literals_).begin(), literals_.end());
  const auto index_of = [&](const std::string& literal) {
    return static_cast<std::uint32_t>(std::ranges::lower_bound(literals_, literal) - literals_.begin());
  };
  opens_.assign(literals_.size(), false);
  for (const auto* lists : {&per_pattern_, &openings_}) {
    auto& positions = lists == &per_pattern_ ? positions_ : opening_positions_;
    positions.reserve(lists->size());
    for (const auto& own : *lists) {
      auto& of_pattern = positions.emplace_back();
      for (const std::string& literal : own) of_pattern.push_back(index_of(literal));
    }
  }
  opened_by_.resize(literals_.size());
  for (std::uint32_t p = 0; p < opening_positions_.size(); ++p) {
    for (const std::uint32_t i : opening_positions_[p]) {
      opens_[i] = !literals_[i].empty();
      opened_by_[i].push_back(p);
    }
  }
  any_openings_ = std::ranges::find(opens_, true) != opens_.end();
  nonempty_literals_ =
      static_cast<std::size_t>(std::ranges::count_if(literals_, [](const std::string& l) { return !l.empty(); }));
  if (literals_.empty()) return;
  std::vector<vk::search::AutomatonKey> keys;
  keys.reserve(literals_.size());
  for (std::size_t i = 0; i < literals_.size(); ++i) {
    keys.push_back({literals_[i], static_cast<std::uint32_t>(i)});
  }
  // The keys are distinct; an empty one is skipped by the builder and so
  // never found, as no text holds it as a match.
  if (auto built = vk::search::LiteralAutomaton::build(keys, vk::search::LiteralMatchKind::Standard)) {
    automaton_ = std::move(*built);
  }
}

std::vector<bool> LiteralScreen::occurring(std::string_view text) const { return walk(text, nullptr, nullptr); }

std::vector<bool> LiteralScreen::walk(std::string_view text, std::vector<Place>* places,
                                      std::vector<bool>* dropped) const {
  if (!automaton_) {
    if (places != nullptr) places->clear();
    return std::vector<bool>(literals_.size(), true);
  }
  std::vector<bool> found(literals_.size(), false);
  std::size_t missing = nonempty_literals_;
  const std::size_t max_places = text.size() / kBytesPerOpeningPlace + kOpeningPlaceAllowance;
  // Left empty while no string is dropped, as in nearly every text.
  if (dropped != nullptr) dropped->clear();
  // Each block is lowered as it is copied, in one pass over its bytes; a
  // short text's into a buffer on the stack, not one from the heap per call.
  constexpr std::size_t kStackBlock = 1024;
  char on_stack[kStackBlock];
  std::unique_ptr<char[]> on_heap;
  if (text.size() > kStackBlock) on_heap.reset(new char[std::min(text.size(), kLiteralScanBlock)]);
  char* const lowered = on_heap ? on_heap.get() : on_stack;
  std::uint32_t state = 0;
  // The walk goes on from block to block in the state it reached, so an
  // occurrence across a block's end is found.
  for (std::size_t from = 0; from < text.size() && (missing > 0 || places != nullptr); from += kLiteralScanBlock) {
    const std::size_t length = std::min(text.size() - from, kLiteralScanBlock);
    const auto* in = reinterpret_cast<const unsigned char*>(text.data() + from);
    for (std::size_t i = 0; i < length; ++i) {
      // Without a branch, so that the loop runs on vectors.
      const unsigned char b = in[i];
      lowered[i] = static_cast<char>(b | (static_cast<unsigned char>(b - 'A') < 26 ? 0x20 : 0));
    }
    const std::string_view block(lowered, length);
    state = automaton_->walk_overlapping(block, from, state,
                                         [&](std::size_t start, std::size_t, std::uint32_t value, std::uint32_t) {
                                           if (!found[value]) {
                                             found[value] = true;
                                             --missing;
                                           }
                                           if (places != nullptr && opens_[value] && (dropped->empty() || !(*dropped)[value])) {
                                             places->push_back({start, value});
                                           }
                                         });
    // Too many to keep: the places of the string that has the most are
    // dropped, and it is no longer looked for, until the rest fit. Each
    // pass lets one string go for good, so the whole walk makes at most as
    // many passes as the screen has strings, each over at most max_places
    // plus one block's places: linear in the text for a given screen.
    while (places != nullptr && places->size() > max_places) {
      std::vector<std::size_t> per_literal(literals_.size(), 0);
      for (const Place& place : *places) ++per_literal[place.literal];
      const auto most = static_cast<std::uint32_t>(std::ranges::max_element(per_literal) - per_literal.begin());
      if (dropped->empty()) dropped->assign(literals_.size(), false);
      (*dropped)[most] = true;
      std::erase_if(*places, [&](const Place& place) { return place.literal == most; });
    }
  }
  return found;
}

namespace {

// Per pattern of `count`: false when the screen knows its strings (by
// their positions in the sorted list) and none of them is present.
std::vector<bool> searched_of(std::span<const std::vector<std::uint32_t>> positions, const std::vector<bool>& present,
                              std::size_t count) {
  std::vector<bool> searched(count, true);
  for (std::size_t p = 0; p < std::min(count, positions.size()); ++p) {
    const auto& own = positions[p];
    if (own.empty()) continue;
    searched[p] = std::ranges::any_of(own, [&](std::uint32_t i) { return present[i]; });
  }
  return searched;
}

}  // namespace

LiteralScreen::Answer LiteralScreen::answer(std::string_view text, std::size_t count) const {
  Answer out;
  out.openings.resize(count);
  if (literals_.empty()) {
    out.searched.assign(count, true);
    return out;
  }
  const bool any_openings = any_openings_;
  std::vector<Place> places;
  std::vector<bool> dropped;
  out.searched = searched_of(positions_, walk(text, any_openings ? &places : nullptr, &dropped), count);
  // Without an automaton nothing was looked for.
  if (!any_openings || !automaton_) return out;
  std::ranges::sort(places, {}, &Place::start);
  // With no string dropped no pattern need be asked about its strings.
  const bool any_dropped = !dropped.empty();
  for (std::size_t p = 0; p < std::min(count, opening_positions_.size()); ++p) {
    const auto& own = opening_positions_[p];
    // A pattern one of whose strings had its places dropped keeps none.
    if (own.empty() || !out.searched[p] ||
        (any_dropped && std::ranges::any_of(own, [&](std::uint32_t i) { return dropped[i]; }))) {
      continue;
    }
    out.openings[p].emplace();
  }
  // Each place goes to the patterns its string opens that keep places, in
  // the order of the starts, so each pattern's starts ascend; a start a
  // pattern has already (two of its strings open there) is not repeated.
  for (const Place& place : places) {
    for (const std::uint32_t p : opened_by_[place.literal]) {
      if (p >= count || !out.openings[p]) continue;
      std::vector<std::size_t>& starts = *out.openings[p];
      if (starts.empty() || starts.back() != place.start) starts.push_back(place.start);
    }
  }
  return out;
}

std::vector<bool> LiteralScreen::may_match(std::string_view text, std::size_t count) const {
  if (literals_.empty()) return std::vector<bool>(count, true);
  return searched_of(positions_, occurring(text), count);
}

std::vector<std::string> opening_literals(std::string_view pattern, const vk::regex::Options& options) {
  auto tree = vk::regex::parse_syntax(pattern, options, vk::regex::Dialect::Linear);
  if (!tree) return {};
  auto literals = root_beginnings(*tree);
  if (!literals || literals->empty() || !std::ranges::all_of(*literals, rare_opening)) return {};
  return std::move(*literals);
}

std::vector<std::string> required_literals(std::string_view pattern, const vk::regex::Options& options) {
  auto tree = vk::regex::parse_syntax(pattern, options, vk::regex::Dialect::Linear);
  if (!tree) return {};
  auto literals = as_required(root_piece(*tree));
  if (!literals || shortest(*literals) < kMinLiteralBytes) return {};
  return std::move(*literals);
}

PartOutcome<CoreferenceData> build_coreference_data(std::optional<config::BindingCoreferenceData> section) {
  const auto start = MonotonicClock::now();
  SupportPart<CoreferenceData> part;
  if (section) {
    part.item_count = section->definition_patterns.size() + section->role_stop_terms.size() +
                      section->legal_form_aliases.size() + section->organization_suffixes.size() +
                      section->organization_determiners.size();
    auto data = std::make_shared<CoreferenceData>();
    data->definition_patterns.reserve(section->definition_patterns.size());
    std::vector<std::vector<std::string>> literals;
    std::vector<std::vector<std::string>> openings;
    literals.reserve(section->definition_patterns.size());
    openings.reserve(section->definition_patterns.size());
    support_regex::CompileCache cache;
    for (const auto& definition : section->definition_patterns) {
      auto compiled = cache.get(definition.pattern, definition.flags, [](std::string_view p, std::string_view f) {
        return compile_definition(p, f);
      });
      if (!compiled) return std::unexpected(compiled.error());
      data->definition_patterns.push_back(std::move(*compiled));
      vk::regex::Options options;
      support_regex::apply_flags(definition.flags, U"g", options);  // they compiled
      literals.push_back(required_literals(definition.pattern, options));
      openings.push_back(opening_literals(definition.pattern, options));
    }
    data->definition_screen = LiteralScreen(std::move(literals), std::move(openings));
    data->organization_suffixes =
        section->organization_suffixes.empty() ? section->legal_form_aliases : section->organization_suffixes;
    std::stable_sort(data->organization_suffixes.begin(), data->organization_suffixes.end(),
                     [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    for (const std::string& term : section->role_stop_terms) data->role_stop_terms.insert(support_text::lowercase(term));
    data->legal_form_alias_max_chars = 0;
    for (const std::string& alias : section->legal_form_aliases) {
      auto key = strip_whitespace_lowercase(alias);
      if (!key) continue;
      std::size_t chars = 0;
      support_text::for_each_char(*key, [&](char32_t, std::size_t, std::size_t) { ++chars; });
      data->legal_form_alias_max_chars = std::max(data->legal_form_alias_max_chars, chars);
      data->legal_form_aliases.insert(std::move(*key));
    }
    if (!section->organization_determiners.empty()) {
      // Determiners are pattern fragments of the rule data, joined as written.
      std::string pattern = "(";
      for (std::size_t i = 0; i < section->organization_determiners.size(); ++i) {
        if (i) pattern += '|';
        pattern += section->organization_determiners[i];
      }
      pattern += ")\\s+$";
      vk::regex::Options options;
      options.case_insensitive = true;
      auto compiled = vk::regex::Regex::compile(pattern, options);
      if (!compiled)
        return std::unexpected(
            CoreError::static_data_field_invalid("coreference_data.org_determiner", compiled.error().to_string()));
      data->org_determiner = std::move(*compiled);
    }
    part.data = std::move(data);
  }
  part.elapsed_us = elapsed_us_since(start);
  return part;
}

}  // namespace vk::core
