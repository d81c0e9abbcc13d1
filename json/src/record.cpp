// The generic loops behind every described record, tagged union and enum:
// written once here, driven by the per-type field tables of schema.hpp.

#include <string>

#include "vk/json/schema.hpp"

namespace vk::json::detail {

namespace {

// No field or tag table reaches this index, so it can stand for both "no such field" and "tag not
// read yet".
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// The owner is set for an alternative of a union and changes only the wording: owner "Shape" and
// name "Circle" give "struct variant Shape::Circle", an empty owner gives "struct Circle".
std::string struct_text(const RecordMeta& meta, std::string_view owner) {
  std::string s = owner.empty() ? "struct " : "struct variant ";
  if (!owner.empty()) {
    s.append(owner);
    s.append("::");
  }
  s.append(meta.name);
  return s;
}

// States the declared field count, not how many values were found: "struct P with 2 elements".
std::string length_text(const RecordMeta& meta, std::string_view owner) {
  std::string s = struct_text(meta, owner);
  s.append(" with ");
  s.append(std::to_string(meta.count));
  s.append(meta.count == 1 ? " element" : " elements");
  return s;
}

// The index returned also serves visit_map as a bit position. An empty alias means there is none
// and is never compared, or the key "" would match the first field without one.
std::size_t find_field(const RecordMeta& meta, std::string_view key) {
  for (std::size_t i = 0; i < meta.count; ++i) {
    const FieldMeta& f = meta.fields[i];
    if (f.name == key || (!f.alias.empty() && f.alias == key)) return i;
  }
  return kNone;
}

// Object form. `tag_key`, when set, names the pair of a tagged union, which
// was examined in the first pass and is passed over here.
bool visit_map(Reader& r, const RecordMeta& meta, void* object, std::string_view tag_key) {
  // Bit i is set once field i has been read. A shift by 64 or more is undefined, so a record may
  // have at most 64 fields.
  std::uint64_t seen = 0;
  bool first = true;
  std::string key;
  for (;;) {
    int k = r.map_next_key(first, key);
    if (k < 0) return false;
    if (k == 0) break;
    if (!tag_key.empty() && key == tag_key) {
      if (!r.map_colon() || !r.ignore_value()) return false;
      continue;
    }
    std::size_t i = find_field(meta, key);
    if (i == kNone) {
      if (!meta.skip_unknown_keys) return r.fail_unknown_field(key, meta.names, meta.count);
      // The value of an ignored key must still be consumed, or the next map_next_key would start
      // at its colon.
      if (!r.map_colon() || !r.ignore_value()) return false;
      continue;
    }
    const std::uint64_t bit = std::uint64_t{1} << i;
    // Checked before the value is read. A name and its alias share one index, so giving both
    // counts as a duplicate.
    if (seen & bit) return r.fail_duplicate_field(meta.fields[i].name);
    if (!r.map_colon() || !meta.fields[i].read(r, object)) return false;
    seen |= bit;
  }
  // Goes in declaration order, so the first missing Required field is the one reported. Fields of
  // another sort keep what the object already holds.
  for (std::size_t i = 0; i < meta.count; ++i) {
    if (!(seen & (std::uint64_t{1} << i)) && meta.fields[i].sort == FieldSort::Required)
      return r.fail_missing_field(meta.fields[i].name);
  }
  return true;
}

// Array form: values in declaration order. `skip_first` passes over the tag
// element of a tagged union read in its second pass.
bool visit_seq(Reader& r, const RecordMeta& meta, void* object, std::string_view owner, bool skip_first) {
  // One flag serves the tag element and the fields, so after a skipped tag the first field is read
  // as a later element.
  bool first = true;
  if (skip_first) {
    if (r.seq_next(first) != 1 || !r.ignore_value()) return false;
  }
  std::size_t consumed = 0;
  for (std::size_t i = 0; i < meta.count; ++i) {
    int k = r.seq_next(first);
    if (k < 0) return false;
    if (k == 0) {
      // A Defaulted field past the end of the array is left as it is. The test is stricter than in
      // visit_map: there only Required fails, here everything but Defaulted does.
      if (meta.fields[i].sort == FieldSort::Defaulted) continue;
      return r.fail_invalid_length(i, length_text(meta, owner));
    }
    if (!meta.fields[i].read(r, object)) return false;
    ++consumed;
  }
  // Outside content mode surplus elements are not looked at here, and the reader goes to seq_end
  // where it stands.
  if (r.content_mode()) {
    // A buffered array reports its surplus as a length mismatch.
    std::size_t extra = 0;
    int k;
    while ((k = r.seq_next(first)) == 1) {
      if (!r.ignore_value()) return false;
      ++extra;
    }
    if (k < 0) return false;
    // The length reported counts fields and surplus but not a skipped tag: [1,2,3] for two fields
    // gives length 3 against "2 elements in sequence".
    if (extra > 0) {
      if (r.value_mode()) return r.fail_invalid_length(consumed + extra, "fewer elements in array");
      return r.fail_invalid_length(consumed + extra, consumed == 1 ? std::string("1 element in sequence")
                                                                    : std::to_string(consumed) +
                                                                          " elements in sequence");
    }
  }
  return true;
}

bool read_record_impl(Reader& r, const RecordMeta& meta, void* object, std::string_view owner,
                      std::string_view tag_key, bool skip_first) {
  int c = r.skip_ws();
  // A negative c, the end of input, is no type mismatch and goes on to struct_begin.
  if (c >= 0 && c != '[' && c != '{') return r.peek_invalid_type(struct_text(meta, owner));
  Reader::Open form;
  if (!r.struct_begin({}, form)) return false;
  // The visitor's result passes through map_end or seq_end even when it is false, so the closing
  // step runs on success and failure alike. The tag key matters to the object form alone,
  // skip_first to the array form alone.
  if (form == Reader::Open::Object) return r.map_end(visit_map(r, meta, object, tag_key));
  return r.seq_end(visit_seq(r, meta, object, owner, skip_first));
}

// A tag read as an identifier: a string naming one of `names`.
bool read_identifier(Reader& r, const std::string_view* names, std::size_t count, std::size_t& index) {
  int c = r.skip_ws();
  if (c < 0) return r.fail_peek(msg::kEofValue);
  if (c != '"') return r.peek_invalid_type("variant identifier");
  r.eat();
  std::string s;
  if (!r.parse_str(s)) return false;
  for (std::size_t i = 0; i < count; ++i) {
    if (names[i] == s) {
      index = i;
      return true;
    }
  }
  r.fail_unknown_variant(s, names, count);
  r.fix_position();
  return false;
}

// Enum tag inside a buffered union body: a string, or an object of exactly
// one key whose value is null.
bool read_enum_buffered(Reader& r, const std::string_view* names, std::size_t count, std::size_t& index) {
  int c = r.skip_ws();
  if (c == '"') return read_identifier(r, names, count, index);
  if (c != '{') return r.peek_invalid_type("string or map");
  Unexpected map;
  map.kind = Unexpected::Kind::Map;
  if (!r.enter_nested()) return false;
  r.eat();
  bool first = true;
  std::string key, other;
  int k = r.map_next_key(first, key);
  if (k < 0) return false;
  if (k == 0) return r.fail_invalid_value(map, "map with a single key");
  if (!r.map_colon()) return false;
  // Blanks are passed first so that the offset stands on the value itself, where the second reader
  // starts.
  r.skip_ws();
  std::size_t value_start = r.offset();
  // Takes a value of any type; that it is null is checked further down, once the key is known to
  // name a variant.
  if (!r.ignore_value()) return false;
  k = r.map_next_key(first, other);
  if (k < 0) return false;
  if (k == 1) return r.fail_invalid_value(map, "map with a single key");
  if (!r.map_end(true)) return false;
  std::size_t i = 0;
  for (; i < count; ++i)
    if (names[i] == key) break;
  if (i == count) return r.fail_unknown_variant(key, names, count);
  Reader sub = r.content_reader(value_start);
  // Only the message is carried over from the second reader, not its position.
  if (!sub.read_unit()) return r.fail_custom(sub.take_error().message);
  index = i;
  return true;
}

}  // namespace

bool read_record(Reader& r, const RecordMeta& meta, void* object, std::string_view owner) {
  return read_record_impl(r, meta, object, owner, {}, false);
}

void write_record(Writer& w, const RecordMeta& meta, const void* object, std::string_view tag_key,
                  std::string_view tag) {
  w.raw('{');
  bool first = true;
  if (!tag_key.empty()) {
    // Writing the tag clears `first`, so the first field after it gets its comma.
    w.key(tag_key, first);
    w.string(tag);
  }
  for (std::size_t i = 0; i < meta.count; ++i) {
    const FieldMeta& f = meta.fields[i];
    // Tested before the key is written, so an omitted field leaves neither a key nor a comma.
    if (f.omit_if_none && f.is_none(object)) continue;
    // plain_key copies the name without looking for escapes, so plain_name may be set only for a
    // name that needs none.
    if (f.plain_name)
      w.plain_key(f.name, first);
    else
      w.key(f.name, first);
    f.write(w, object);
  }
  w.raw('}');
}

bool read_enum(Reader& r, const std::string_view* names, std::size_t count, std::size_t& index) {
  if (r.content_mode()) return read_enum_buffered(r, names, count, index);
  int c = r.skip_ws();
  if (c == '"') return read_identifier(r, names, count, index);
  if (c == '{') {
    // {"tag": null}
    if (!r.enter_nested()) return false;
    r.eat();
    // `index` may already be set when a later step fails, so callers must go by the result. The
    // outcome is held in `ok` so that leave_nested runs either way.
    bool ok = read_identifier(r, names, count, index) && r.map_colon() && r.read_unit();
    r.leave_nested();
    if (!ok) return false;
    int p = r.skip_ws();
    if (p == '}') {
      r.eat();
      return true;
    }
    if (p < 0) return r.fail_at_index(msg::kEofObject);
    // Anything but '}' ends here, a comma before a second key included.
    return r.fail_at_index(msg::kExpectedValue);
  }
  if (c < 0) return r.fail_peek(msg::kEofValue);
  return r.fail_peek(msg::kExpectedValue);
}

// Two passes: the whole value is read and checked first (the tag examined
// where it stands, every other value validated), then the chosen alternative
// is read from the same text in content mode. Errors of the second pass stand
// just past the value (errors_past_value), or carry no position and the
// enclosing container places them.
bool read_union(Reader& r, const UnionMeta& meta, void* variant) {
  int c = r.skip_ws();
  if (c < 0) return r.fail_peek(msg::kEofValue);
  if (c != '[' && c != '{') return r.peek_invalid_type("internally tagged enum " + std::string(meta.name));
  // Taken before the bracket is eaten, as the second pass reads the value again from its opening
  // bracket.
  const std::size_t start = r.offset();
  std::size_t tag = kNone;
  if (!r.enter_nested()) return false;
  r.eat();
  bool ok = true;
  bool first = true;
  if (c == '{') {
    std::string key;
    for (;;) {
      int k = r.map_next_key(first, key);
      if (k < 0) {
        ok = false;
        break;
      }
      if (k == 0) break;
      if (key == meta.tag_key) {
        // The tag may stand anywhere among the keys; kNone tells whether it has been met.
        if (tag != kNone) {
          ok = r.fail_duplicate_field(meta.tag_key);
          break;
        }
        if (!r.map_colon() || !read_identifier(r, meta.tags, meta.count, tag)) {
          ok = false;
          break;
        }
      } else if (!r.map_colon() || !r.read_any_discard()) {
        ok = false;
        break;
      }
    }
    // Tests `ok` first, so that an earlier error is not replaced by a missing tag.
    if (ok && tag == kNone) ok = r.fail_missing_field(meta.tag_key);
    if (!r.map_end(ok)) return false;
  } else {
    // In the array form the tag must be the first element, and an empty array counts as a missing
    // tag.
    int k = r.seq_next(first);
    if (k < 0) {
      ok = false;
    } else if (k == 0) {
      ok = r.fail_missing_field(meta.tag_key);
    } else if (!read_identifier(r, meta.tags, meta.count, tag)) {
      ok = false;
    } else {
      while ((k = r.seq_next(first)) == 1) {
        if (!r.read_any_discard()) {
          ok = false;
          break;
        }
      }
      if (k < 0) ok = false;
    }
    if (!r.seq_end(ok)) return false;
  }
  Reader sub = r.content_reader(start);
  // The index is valid only because a false `ok` has returned by now through map_end or seq_end;
  // kNone would reach far outside the table.
  const AlternativeMeta& alt = meta.alternatives[tag];
  // The alternative is put in place before its fields are read, so a failed second pass leaves the
  // variant holding it, perhaps partly filled.
  void* object = alt.emplace(variant);
  if (read_record_impl(sub, *alt.record, object, meta.name, c == '{' ? meta.tag_key : std::string_view{}, c == '['))
    return true;
  r.fail_custom(sub.take_error().message);
  if (meta.errors_past_value) r.fix_position();
  return false;
}

// `start` is the first byte of the value after any blanks, and is set even if the value then
// proves malformed. On success the reader stands past the value.
bool read_untagged_value(Reader& r, std::size_t& start) {
  if (r.skip_ws() < 0) return r.fail_peek(msg::kEofValue);
  start = r.offset();
  return r.read_any_discard();
}

bool fail_untagged(Reader& r, std::string_view name) {
  return r.fail_custom("data did not match any variant of untagged enum " + std::string(name));
}

}  // namespace vk::json::detail
