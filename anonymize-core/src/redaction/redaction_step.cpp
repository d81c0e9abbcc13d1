// The redaction step: operators applied to the resolved entities of a run,
// placeholders assigned (plain numbering, or the session's stable ones), the
// redacted text assembled, and a session's changes committed last.
#include <algorithm>
#include <limits>
#include <numeric>
#include <unordered_map>

#include <vk/errors/message.hpp>
#include <vk/payloads/session_inputs.hpp>
#include <vk/unicode.hpp>

#include "internal.hpp"

namespace vk::core {
namespace {

using redaction::Assignments;

// One entity that took part in the operator groups.
struct SpanRecord {
  const RedactionEntity* entity = nullptr;
  const RedactionOperator* op = nullptr;  // null: replace by default
  OperatorKind kind = OperatorKind::Replace;
  std::uint32_t placeholder = 0;  // set once placeholders are assigned: the run's placeholder id
};

struct MaskPiece {
  std::string_view masking_character;
  std::uint32_t start = 0;
  std::uint32_t end = 0;
};

std::expected<void, CoreError> check_span(std::string_view text, std::uint32_t start,
                                          std::uint32_t end) {
  if (start > text.size()) return std::unexpected(CoreError::byte_offset_out_of_bounds(start));
  if (!unicode::is_char_boundary(text, start))
    return std::unexpected(CoreError::byte_offset_not_char_boundary(start));
  if (end > text.size()) return std::unexpected(CoreError::byte_offset_out_of_bounds(end));
  if (!unicode::is_char_boundary(text, end))
    return std::unexpected(CoreError::byte_offset_not_char_boundary(end));
  return {};
}

// Copies text[start, end) with the span checks of the step; an empty range is
// allowed (touching items).
std::expected<void, CoreError> copy_range(std::string& out, std::string_view text,
                                          std::uint32_t start, std::uint32_t end) {
  if (start > end) return std::unexpected(CoreError::invalid_entity_span(start, end));
  if (auto ok = check_span(text, start, end); !ok) return ok;
  out.append(text.substr(start, end - start));
  return {};
}

std::string_view covered(std::string_view text, const RedactionEntity& e) {
  return text.substr(e.start, e.end - e.start);
}

// Keeps the entities of one operator group that start at or after the end of
// the last kept one; of equal starts the first wins. Filters in place.
std::vector<SpanRecord> drop_overlaps(std::vector<SpanRecord> group) {
  std::uint32_t last_end = 0;
  std::size_t kept = 0;
  for (const SpanRecord& r : group) {
    if (r.entity->start >= last_end) {
      group[kept++] = r;
      last_end = r.entity->end;
    }
  }
  group.resize(kept);
  return group;
}

std::expected<std::vector<MaskPiece>, CoreError> mask_pieces(std::string_view text,
                                                             const std::vector<SpanRecord>& masks) {
  std::vector<MaskPiece> pieces;
  for (const SpanRecord& r : masks) {
    const MaskOperator& mask = r.op->mask;
    std::vector<std::size_t> bounds = unicode::grapheme_boundaries(covered(text, *r.entity));
    std::size_t count = bounds.size() - 1;
    std::size_t n = std::min<std::size_t>(count, mask.characters_to_mask);
    std::size_t first = mask.from_end ? count - n : 0;
    for (std::size_t i = first; i < first + n; ++i) {
      std::uint64_t start = std::uint64_t{r.entity->start} + bounds[i];
      std::uint64_t end = std::uint64_t{r.entity->start} + bounds[i + 1];
      if (end > std::numeric_limits<std::uint32_t>::max())
        return std::unexpected(
            CoreError::byte_offset_out_of_bounds(std::numeric_limits<std::uint32_t>::max()));
      pieces.push_back(MaskPiece{mask.masking_character, static_cast<std::uint32_t>(start),
                                 static_cast<std::uint32_t>(end)});
    }
  }
  return pieces;
}

// Drops the pieces that overlap a kept replace-or-redact entity; both lists
// are start-sorted and free of inner overlaps, so one pass suffices.
std::vector<MaskPiece> drop_covered_pieces(std::vector<MaskPiece> pieces,
                                           const std::vector<SpanRecord>& replaced) {
  std::vector<MaskPiece> kept;
  std::size_t r = 0;
  for (const MaskPiece& p : pieces) {
    while (r < replaced.size() && replaced[r].entity->end <= p.start) ++r;
    if (r < replaced.size() && replaced[r].entity->start < p.end) continue;
    kept.push_back(p);
  }
  return kept;
}

std::string_view original_of_entity(std::string_view text, const RedactionEntity& e) {
  return e.canonical_text ? std::string_view(*e.canonical_text) : covered(text, e);
}

CoreError state_error(std::string_view message) {
  return CoreError::invalid_session_state(std::string(message));
}
CoreError length_error(std::string_view name) {
  return CoreError::invalid_session_state(
      fill_template("{} is empty or exceeds the maximum byte length", {name}));
}

// Placeholder assignment of a session run, then the byte-length accounting
// of what the run would add to the state.
struct SessionAssignment {
  Assignments assignments;
  SessionRunChanges changes;
};

std::expected<SessionAssignment, CoreError> assign_session_placeholders(
    std::string_view text, const std::vector<SpanRecord*>& applied, const OperatorConfig& operators,
    bool uses_redact, const SessionPlaceholderStore& store) {
  std::string_view session_id = store.session_id();
  TokenSet reserved = collect_placeholder_tokens(text);
  if (uses_redact) reserved.merge(collect_placeholder_tokens(operators.redact_string));
  if (auto ok = reject_reserved_placeholders(session_id, reserved); !ok)
    return std::unexpected(std::move(ok.error()));

  SessionAssignment out;
  std::map<EntityIdentity, std::string> new_by_identity;
  std::map<std::string, std::uint32_t, std::less<>> local_counters;
  std::map<EntityIdentity, std::string> local_by_identity;

  for (const SpanRecord* applied_record : applied) {
    const SpanRecord& r = *applied_record;
    const RedactionEntity& e = *r.entity;
    if (redaction::find_assigned_placeholder(out.assignments, e.label, e.text, e.canonical_text))
      continue;
    EntityIdentity identity{placeholder_label_key(e.label),
                            normalize_entity_text(e.label, e.canonical_text.value_or(e.text))};

    if (r.kind != OperatorKind::Replace) {
      // Keep, mask and redact entities take run-local plain placeholders that
      // never reach the session.
      if (auto it = local_by_identity.find(identity); it != local_by_identity.end()) {
        redaction::push_placeholder_assignment(out.assignments, e, it->second);
        continue;
      }
      std::uint32_t& counter = local_counters[identity.label_key];
      auto allocated = redaction::allocate_session_placeholder(
          {identity.label_key, &store, &reserved, std::nullopt, counter});
      if (!allocated) return std::unexpected(std::move(allocated.error()));
      counter = allocated->number;
      local_by_identity.emplace(std::move(identity), allocated->placeholder);
      redaction::push_placeholder_assignment(out.assignments, e, std::move(allocated->placeholder));
      continue;
    }

    if (auto ok = validate_placeholder_component("label_key", identity.label_key); !ok)
      return std::unexpected(std::move(ok.error()));
    if (identity.normalized_text.empty() || identity.normalized_text.size() > kMaxSessionValueBytes)
      return std::unexpected(length_error("normalized_text"));
    if (auto existing = store.placeholder_for(identity)) {
      redaction::push_placeholder_assignment(out.assignments, e, std::string(*existing));
      continue;
    }
    if (auto it = new_by_identity.find(identity); it != new_by_identity.end()) {
      redaction::push_placeholder_assignment(out.assignments, e, it->second);
      continue;
    }
    if (store.mapping_count() + out.changes.mappings.size() > kMaxSessionMappings - 1)
      return std::unexpected(state_error("session contains too many mappings"));
    std::string_view original = original_of_entity(text, e);
    if (original.empty() || original.size() > kMaxSessionValueBytes)
      return std::unexpected(length_error("original"));
    if (auto ok = check_text_for_reserved_placeholders(session_id, original); !ok)
      return std::unexpected(std::move(ok.error()));
    std::uint32_t start = 0;
    if (auto it = out.changes.counters.find(identity.label_key); it != out.changes.counters.end())
      start = it->second;
    else if (auto c = store.counter(identity.label_key))
      start = *c;
    auto allocated = redaction::allocate_session_placeholder(
        {identity.label_key, &store, &reserved, session_id, start});
    if (!allocated) return std::unexpected(std::move(allocated.error()));
    out.changes.counters[identity.label_key] = allocated->number;
    new_by_identity.emplace(identity, allocated->placeholder);
    out.changes.mappings.push_back(SessionMapping{identity.label_key, identity.normalized_text,
                                                  allocated->placeholder, std::string(original)});
    redaction::push_placeholder_assignment(out.assignments, e, std::move(allocated->placeholder));
  }

  // The state's JSON grows by the changed counters and the new mappings; the
  // state is never written again to learn its length.
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t len = store.serialized_len();
  std::size_t counters_present = store.counter_count();
  auto add = [&](std::uint64_t amount) {
    if (len > kMax - amount) return false;
    len += amount;
    return true;
  };
  for (const auto& [key, value] : out.changes.counters) {
    if (auto old = store.counter(key)) {
      std::uint64_t old_len = redaction::decimal_length(*old);
      if (len < old_len) return std::unexpected(state_error("session state byte length overflowed"));
      len -= old_len;
      if (!add(redaction::decimal_length(value)))
        return std::unexpected(state_error("session state byte length overflowed"));
    } else {
      std::uint64_t member = payloads::compact_json_string_length(key);
      if (!add(member) || !add(redaction::decimal_length(value)) || !add(1) ||
          (counters_present > 0 && !add(1)))
        return std::unexpected(state_error("session state byte length overflowed"));
      ++counters_present;
    }
  }
  std::size_t mappings_present = store.mapping_count();
  std::string scratch;
  for (const SessionMapping& m : out.changes.mappings) {
    scratch.clear();
    write_session_mapping(scratch, m);
    if (!add(scratch.size()) || (mappings_present > 0 && !add(1)))
      return std::unexpected(state_error("session state byte length overflowed"));
    ++mappings_present;
  }
  if (len > kMaxSessionStateBytes)
    return std::unexpected(state_error("session state exceeds the maximum serialized byte length"));
  out.changes.serialized_len = len;
  return out;
}

// Every session placeholder in the redacted text must be exactly one that a
// replace entity wrote there, as often as it was written.
std::expected<void, CoreError> check_session_output(
    std::string_view session_id, std::string_view redacted,
    const std::map<std::string, std::uint64_t, std::less<>>& written) {
  TokenCounts counts = count_placeholder_tokens(redacted);
  for (const auto& [token, count] : counts) {
    if (!is_session_placeholder(session_id, token)) continue;
    auto it = written.find(token);
    if (it == written.end() || it->second != count)
      return std::unexpected(CoreError::reserved_placeholder_in_input(token));
  }
  for (const auto& [placeholder, count] : written) {
    if (!is_session_placeholder(session_id, placeholder)) continue;
    auto it = counts.find(placeholder);
    if (it == counts.end() || it->second != count)
      return std::unexpected(CoreError::reserved_placeholder_in_input(placeholder));
  }
  return {};
}

}  // namespace

RedactionEntity redaction_entity(const Finding& finding) {
  return RedactionEntity{finding.label, finding.text,
                         finding.referent ? std::optional<std::string_view>(*finding.referent) : std::nullopt,
                         finding.start, finding.end};
}

std::vector<RedactionEntity> redaction_entities(std::span<const Finding> findings) {
  std::vector<RedactionEntity> out;
  out.reserve(findings.size());
  for (const Finding& f : findings) out.push_back(redaction_entity(f));
  return out;
}

namespace {

// One substitution of the redacted text; `replacement` views the placeholder,
// the redact string or the masking character, all of which outlive the step.
struct Substitution {
  std::string_view replacement;
  std::uint32_t start = 0;
  std::uint32_t end = 0;
};

// The step; `list_replacements` tells whether the output lists the
// substitutions as its replacements.
std::expected<RedactionOutput, CoreError> redact(std::string_view text,
                                                 std::span<const RedactionEntity> entities,
                                                 const OperatorConfig& operators,
                                                 SessionPlaceholderStore* session,
                                                 bool list_replacements) {
  if (entities.empty()) {
    if (session) {
      if (auto ok = check_text_for_reserved_placeholders(session->session_id(), text); !ok)
        return std::unexpected(std::move(ok.error()));
    }
    return RedactionOutput{std::string(text), {}, {}, {}, 0};
  }

  for (const RedactionEntity& e : entities) {
    if (e.start >= e.end) return std::unexpected(CoreError::invalid_entity_span(e.start, e.end));
    if (auto ok = check_span(text, e.start, e.end); !ok) return std::unexpected(std::move(ok.error()));
  }

  // Resolved entities usually come in start order already: then the stable
  // sort would leave the identity order, and is skipped.
  std::vector<std::size_t> order(entities.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  const auto entity_by_start = [&](std::size_t a, std::size_t b) {
    return entities[a].start < entities[b].start;
  };
  if (!std::is_sorted(order.begin(), order.end(), entity_by_start))
    std::stable_sort(order.begin(), order.end(), entity_by_start);

  // One record per entity in start order, then split into the operator
  // groups, each sized to its count (a text of many entities would otherwise
  // hold the doubled capacity of each list).
  std::vector<SpanRecord> records;
  records.reserve(entities.size());
  std::size_t keep_count = 0, mask_count = 0;
  for (std::size_t index : order) {
    const RedactionEntity& e = entities[index];
    SpanRecord r{&e, nullptr, OperatorKind::Replace};
    if (auto it = operators.operators.find(e.label); it != operators.operators.end()) {
      r.op = &it->second;
      r.kind = it->second.kind;
    }
    keep_count += r.kind == OperatorKind::Keep;
    mask_count += r.kind == OperatorKind::Mask;
    records.push_back(r);
  }
  std::vector<std::size_t>().swap(order);
  std::vector<SpanRecord> keep_group, mask_group, replace_group;
  keep_group.reserve(keep_count);
  mask_group.reserve(mask_count);
  if (keep_count + mask_count == 0) {
    replace_group = std::move(records);
  } else {
    replace_group.reserve(records.size() - keep_count - mask_count);
    for (const SpanRecord& r : records) {
      switch (r.kind) {
        case OperatorKind::Keep: keep_group.push_back(r); break;
        case OperatorKind::Mask: mask_group.push_back(r); break;
        case OperatorKind::Replace:
        case OperatorKind::Redact: replace_group.push_back(r); break;
      }
    }
    std::vector<SpanRecord>().swap(records);
  }
  std::vector<SpanRecord> kept_keep = drop_overlaps(std::move(keep_group));
  std::vector<SpanRecord> kept_mask = drop_overlaps(std::move(mask_group));
  std::vector<SpanRecord> kept_replace = drop_overlaps(std::move(replace_group));

  auto pieces = mask_pieces(text, kept_mask);
  if (!pieces) return std::unexpected(std::move(pieces.error()));
  std::vector<MaskPiece> surviving = drop_covered_pieces(std::move(*pieces), kept_replace);

  // The groups are not resized from here on, so the applied list can point
  // into them.
  // Each group is in start order, so merging them (stably: at equal starts
  // keep before mask before replace) gives the groups' concatenation sorted
  // stably by start without sorting it.
  const auto pointers = [](std::vector<SpanRecord>& group) {
    std::vector<SpanRecord*> out;
    out.reserve(group.size());
    for (SpanRecord& r : group) out.push_back(&r);
    return out;
  };
  const auto by_start = [](const SpanRecord* a, const SpanRecord* b) {
    return a->entity->start < b->entity->start;
  };
  // Without keep and mask entities (the usual run) the applied entities are
  // the replace group itself, and no list of them is made.
  const bool applied_listed = session || !kept_keep.empty() || !kept_mask.empty();
  std::vector<SpanRecord*> applied;
  if (applied_listed) {
    applied = pointers(kept_replace);
    std::vector<SpanRecord*> keep = pointers(kept_keep), mask = pointers(kept_mask);
    std::vector<SpanRecord*> keep_mask(keep.size() + mask.size());
    std::merge(keep.begin(), keep.end(), mask.begin(), mask.end(), keep_mask.begin(), by_start);
    std::vector<SpanRecord*> replace = std::move(applied);
    applied.assign(keep_mask.size() + replace.size(), nullptr);
    std::merge(keep_mask.begin(), keep_mask.end(), replace.begin(), replace.end(), applied.begin(), by_start);
  }
  const auto for_each_applied = [&](auto&& visit) {
    if (applied_listed) {
      for (SpanRecord* r : applied) visit(*r);
    } else {
      for (SpanRecord& r : kept_replace) visit(r);
    }
  };

  // The placeholders of the run by id, each applied entity holding its id:
  // the plain numbering's own ids, or a session run's placeholders in order
  // of first use.
  std::vector<const std::string*> placeholders;
  redaction::PlainNumbering numbering;
  Assignments assignments;
  std::optional<SessionRunChanges> changes;
  if (session) {
    bool uses_redact = std::any_of(kept_replace.begin(), kept_replace.end(), [](const SpanRecord& r) {
      return r.kind == OperatorKind::Redact;
    });
    auto assigned = assign_session_placeholders(text, applied, operators, uses_redact, *session);
    if (!assigned) return std::unexpected(std::move(assigned.error()));
    assignments = std::move(assigned->assignments);
    changes = std::move(assigned->changes);
    // Every applied entity was given a placeholder above.
    static const std::string kNone;
    std::unordered_map<std::string_view, std::uint32_t> ids;
    for (SpanRecord* r : applied) {
      const RedactionEntity& e = *r->entity;
      const std::string* p = redaction::find_assigned_placeholder(assignments, e.label, e.text, e.canonical_text);
      auto [it, fresh] = ids.try_emplace(p ? *p : kNone, static_cast<std::uint32_t>(placeholders.size()));
      if (fresh) placeholders.push_back(p ? p : &kNone);
      r->placeholder = it->second;
    }
  } else {
    numbering = redaction::number_plain_placeholders(entities, text);
    placeholders.reserve(numbering.placeholders.size());
    for (const std::string& p : numbering.placeholders) placeholders.push_back(&p);
    for_each_applied([&](SpanRecord& r) {
      r.placeholder = numbering.placeholder_of[static_cast<std::size_t>(r.entity - entities.data())];
    });
  }

  RedactionOutput out;
  constexpr std::size_t kUnlisted = std::numeric_limits<std::size_t>::max();
  std::vector<std::size_t> operator_index(placeholders.size(), kUnlisted);  // by placeholder id
  for_each_applied([&](const SpanRecord& r) {
    std::size_t& listed = operator_index[r.placeholder];
    if (listed == kUnlisted) {
      listed = out.operator_map.size();
      out.operator_map.push_back(OperatorMapEntry{*placeholders[r.placeholder], r.kind});
    } else {
      out.operator_map[listed].kind = r.kind;
    }
  });

  // The substitutions in text order: the mask pieces merged with the kept
  // replace entities, visited again for each pass below instead of being
  // listed (a list would hold a record per entity beside the text).
  const auto for_each_substitution = [&](auto&& visit) {
    std::size_t piece = 0;
    std::size_t entity = 0;
    while (piece < surviving.size() || entity < kept_replace.size()) {
      const bool take_piece = piece < surviving.size() &&
                              (entity == kept_replace.size() ||
                               surviving[piece].start < kept_replace[entity].entity->start);
      if (take_piece) {
        const MaskPiece& p = surviving[piece++];
        visit(Substitution{p.masking_character, p.start, p.end}, nullptr);
      } else {
        const SpanRecord& r = kept_replace[entity++];
        const std::string_view replacement = r.kind == OperatorKind::Redact
                                                 ? std::string_view(operators.redact_string)
                                                 : std::string_view(*placeholders[r.placeholder]);
        visit(Substitution{replacement, r.entity->start, r.entity->end}, &r);
      }
    }
  };

  // The maps and sizes first, then the redacted text in one buffer of its
  // exact size.
  std::vector<bool> mapped(placeholders.size(), false);  // by placeholder id
  std::map<std::string, std::uint64_t, std::less<>> written;
  std::size_t covered_bytes = 0, replacement_bytes = 0, substitution_count = 0;
  for_each_substitution([&](const Substitution& sub, const SpanRecord* r) {
    ++substitution_count;
    covered_bytes += sub.end > sub.start ? sub.end - sub.start : 0;
    replacement_bytes += sub.replacement.size();
    if (r == nullptr || r->kind == OperatorKind::Redact) return;
    const std::string& placeholder = *placeholders[r->placeholder];
    if (!mapped[r->placeholder]) {
      mapped[r->placeholder] = true;
      out.redaction_map.push_back(
          RedactionMapEntry{placeholder, std::string(original_of_entity(text, *r->entity))});
    }
    if (session) {
      std::uint64_t& n = written[placeholder];
      if (n != std::numeric_limits<std::uint64_t>::max()) ++n;
    }
  });
  out.redacted_text.reserve(text.size() - std::min(text.size(), covered_bytes) + replacement_bytes);
  std::uint32_t position = 0;
  std::optional<CoreError> failure;
  for_each_substitution([&](const Substitution& sub, const SpanRecord*) {
    if (failure) return;
    if (auto ok = copy_range(out.redacted_text, text, position, sub.start); !ok) {
      failure = std::move(ok.error());
      return;
    }
    out.redacted_text.append(sub.replacement);
    position = sub.end;
  });
  if (failure) return std::unexpected(std::move(*failure));
  if (position > text.size()) return std::unexpected(CoreError::byte_offset_out_of_bounds(position));
  out.redacted_text.append(text.substr(position));
  if (list_replacements) {
    out.replacements.reserve(substitution_count);
    for_each_substitution([&](const Substitution& sub, const SpanRecord*) {
      out.replacements.push_back(TextReplacement{std::string(sub.replacement), sub.start, sub.end});
    });
  }

  if (session) {
    if (auto ok = check_session_output(session->session_id(), out.redacted_text, written); !ok)
      return std::unexpected(std::move(ok.error()));
    session->commit(std::move(*changes));
    for (RedactionMapEntry& entry : out.redaction_map)
      if (auto stored = session->original_of(entry.placeholder)) entry.original = std::string(*stored);
  }

  out.entity_count = kept_keep.size() + kept_mask.size() + kept_replace.size();
  return out;
}

}  // namespace

std::expected<RedactionOutput, CoreError> redact_resolved_entities(
    std::string_view text, std::span<const RedactionEntity> entities,
    const OperatorConfig& operators, SessionPlaceholderStore* session) {
  return redact(text, entities, operators, session, /*list_replacements=*/true);
}

std::expected<RedactionOutput, CoreError> redact_resolved_entities_unlisted(
    std::string_view text, std::span<const RedactionEntity> entities, const OperatorConfig& operators) {
  return redact(text, entities, operators, nullptr, /*list_replacements=*/false);
}

}  // namespace vk::core
