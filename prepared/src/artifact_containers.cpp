// The byte form of prepared engine artifacts: the "ANONPSR1" container of
// five family sections, each an "ANONIDX1" container of slot records, each
// record a "TXSRCH01" list of literal automata and prepared regex containers.
//
// Readers check every count and length against the bytes left before they
// use it: the bytes may come from anywhere (a package, a caller's file).
#include <vk/prepared/artifacts.hpp>

#include <array>
#include <string>
#include <utility>

#include <vk/search/artifact_bytes.hpp>

namespace vk::prepared {

namespace {

using vk::core::FixedText;

// Writes prepared engine artifacts to bytes and reads them back, with each reader mirroring one
// writer. Control descends through three levels: all families, the slots of one family, then one
// record, and every inner level is encoded to its own string so that its length can go in front.
// Readers walk the same order with a cursor that moves forward, so a field added on one side must
// be added at the same place on the other. Record functions report SearchEngineError; the two
// outer levels report CoreError and wrap record failures. A failure returns the error alone, not a
// partial result.
constexpr std::uint64_t kU32Limit = std::uint64_t{1} << 32;
// The smallest encoded literal artifact entry (fingerprint, flags, identity,
// length) and regex container entry (length): the count checks use them.
constexpr std::uint64_t kMinLiteralEntryBytes = 14;
constexpr std::uint64_t kMinRegexEntryBytes = 4;
// Literal option flags: bit 0 normalize, bit 1 whole_word, bit 2 unicode_word_chars.
constexpr std::uint8_t kMaxLiteralOptionFlags = 7;

// Indexed by family number, so the order must follow the order of the families in FamilyArtifacts.
// The names appear in write errors and are not stored in the bytes.
constexpr std::array<FixedText, kEngineFamilyCount> kSectionNames{
    "prepared.regex", "prepared.custom_regex", "prepared.legal_forms", "prepared.triggers", "prepared.literals"};

// Reports nothing about values that need more than four bytes, so callers compare sizes with
// kU32Limit first.
void put_u32(std::string& out, std::uint64_t v) { vk::search::append_uint_le(out, v, 4); }

// Writes the prefix that ContainerReader::open checks: the magic, then the version as a u32.
std::string start_artifact_container(std::string_view magic) {
  std::string out(magic);
  put_u32(out, kArtifactContainerVersion);
  return out;
}

std::string length_exceeds_u32(std::uint64_t length) { return "length exceeds u32: " + std::to_string(length); }

// Appends u32 length + bytes under `field`.
std::expected<void, CoreError> check_u32_length(std::string& out, FixedText field, std::string_view bytes) {
  // The largest length accepted is 4294967295. The test comes before any append, so a refused
  // field leaves `out` as it was. `field` is used for the error and is not written.
  if (bytes.size() >= kU32Limit) return std::unexpected(CoreError::static_data_field_invalid(field, length_exceeds_u32(bytes.size())));
  put_u32(out, static_cast<std::uint32_t>(bytes.size()));
  out.append(bytes);
  return {};
}

// ---------------------------------------------------------------- container reading

// A cursor over one container; its errors name the container. Lengths are
// u32, so a position plus a length cannot overflow: a read past the end is
// "truncated data".
class ContainerReader {
 public:
  // bytes_ is a view, so the caller's buffer must outlive the reader.
  ContainerReader(std::string_view bytes, FixedText name) : bytes_(bytes), cursor_(bytes), name_(name) {}

  // Must be the first call on a reader: it compares the magic at the start of bytes_, whatever the
  // cursor position, and then moves the cursor past it.
  std::expected<void, CoreError> open(std::string_view magic) {
    // Tested before the comparison so that input shorter than the magic is reported as truncated
    // and not as a wrong header.
    if (bytes_.size() < magic.size()) return fail("truncated data");
    if (bytes_.substr(0, magic.size()) != magic) return fail("unexpected header");
    (void)cursor_.take(magic.size());
    auto version = read_u32();
    if (!version) return std::unexpected(std::move(version.error()));
    if (*version != kArtifactContainerVersion) return fail("unsupported version");
    return {};
  }

  std::expected<std::uint32_t, CoreError> read_u32() {
    const auto v = cursor_.uint_le(4);
    if (!v) return fail("truncated data");
    return static_cast<std::uint32_t>(*v);
  }

  // Reads the length prefix and then that many bytes, the counterpart of check_u32_length. A
  // length of zero gives an empty view, which the nested reader then refuses because it lacks a
  // header.
  std::expected<std::string_view, CoreError> read_section() {
    auto length = read_u32();
    if (!length) return std::unexpected(std::move(length.error()));
    const auto section = cursor_.take(*length);
    if (!section) return fail("truncated data");
    return *section;
  }

  // Call after the last expected section; it turns bytes that no read has consumed into an error.
  std::expected<void, CoreError> check_trailing_data() const {
    if (cursor_.left() != 0) return fail("trailing data");
    return {};
  }

 private:
  // Returns the unexpected wrapper itself, so one helper serves methods with different value
  // types.
  std::unexpected<CoreError> fail(const char* message) const {
    return std::unexpected(CoreError::static_data_field_invalid(name_, message));
  }

  std::string_view bytes_;
  vk::search::ByteCursor cursor_;
  FixedText name_;
};

// ---------------------------------------------------------------- record reading

// A cursor over one record; its errors are record defects.
class RecordReader {
 public:
  explicit RecordReader(std::string_view bytes) : cursor_(bytes) {}

  // The result is 64 bits wide for every width, which lets callers multiply a count by an entry
  // size without overflow.
  std::expected<std::uint64_t, SearchEngineError> read_uint(int width) {
    const auto v = cursor_.uint_le(width);
    if (!v) return std::unexpected(SearchEngineError::invalid_artifact("truncated data"));
    return *v;
  }
  std::expected<std::string_view, SearchEngineError> read_bytes(std::uint64_t length) {
    const auto out = cursor_.take(length);
    if (!out) return std::unexpected(SearchEngineError::invalid_artifact("truncated data"));
    return *out;
  }
  std::uint64_t remaining() const noexcept { return cursor_.left(); }

 private:
  vk::search::ByteCursor cursor_;
};

// Evaluates `expr` once, returns its error from the enclosing function, or else defines a constant
// `var`. It expands to several statements, so it cannot be the body of an if without braces, and a
// name can be used once per scope. The error type of `expr` must fit the return type of the
// enclosing function.
#define VK_READ(var, expr)                                      \
  auto var##_read_ = (expr);                                    \
  if (!var##_read_) return std::unexpected(std::move(var##_read_.error())); \
  const auto var = *var##_read_

// Carries over the message text; the kind is TextSearch for every record failure, including those
// of regex containers.
CoreError engine_failure(const SearchEngineError& e) { return CoreError::search_failed(SearchKind::TextSearch, e.message()); }

}  // namespace

// ---------------------------------------------------------------- writers

std::expected<std::string, SearchEngineError> write_search_index(const EngineArtifactRecord& record) {
  // Layout: magic, version, literal count, literal entries, regex count, regex entries. There is
  // no offset table, so the regex part is found by walking all the literal entries.
  std::string out(kEngineArtifactRecordMagic);
  put_u32(out, kEngineArtifactRecordVersion);
  if (record.literal_artifacts.size() >= kU32Limit)
    return std::unexpected(SearchEngineError::artifact_field_too_long("aho_automata", record.literal_artifacts.size()));
  put_u32(out, static_cast<std::uint32_t>(record.literal_artifacts.size()));
  for (const LiteralArtifactEntry& e : record.literal_artifacts) {
    vk::search::append_uint_le(out, e.fingerprint, 8);
    // Packs three options into one byte: normalize with unicode_word_chars gives 1 | 4 = 5.
    // read_search_index undoes this with the same masks.
    out.push_back(static_cast<char>((e.normalize ? 1 : 0) | (e.whole_word ? 2 : 0) | (e.unicode_word_chars ? 4 : 0)));
    out.push_back(static_cast<char>(e.identity));
    if (e.bytes.size() >= kU32Limit)
      return std::unexpected(SearchEngineError::artifact_field_too_long("aho_automata.bytes", e.bytes.size()));
    // Completes the 14 fixed bytes of an entry (8 + 1 + 1 + 4); an automaton of 3 bytes therefore
    // takes 17.
    put_u32(out, static_cast<std::uint32_t>(e.bytes.size()));
    out.append(e.bytes);
  }
  if (record.regex_artifacts.size() >= kU32Limit)
    return std::unexpected(SearchEngineError::artifact_field_too_long("regex_sets", record.regex_artifacts.size()));
  put_u32(out, static_cast<std::uint32_t>(record.regex_artifacts.size()));
  for (const std::string& container : record.regex_artifacts) {
    if (container.size() >= kU32Limit)
      return std::unexpected(SearchEngineError::artifact_field_too_long("regex_sets.bytes", container.size()));
    put_u32(out, static_cast<std::uint32_t>(container.size()));
    out.append(container);
  }
  return out;
}

std::expected<std::string, CoreError> write_search_index_artifacts(std::span<const EngineArtifactRecord> records) {
  std::string out = start_artifact_container(kSearchIndexArtifactsMagic);
  if (records.size() >= kU32Limit)
    return std::unexpected(CoreError::static_data_field_invalid("search_index.slots", length_exceeds_u32(records.size())));
  put_u32(out, static_cast<std::uint32_t>(records.size()));
  for (const EngineArtifactRecord& record : records) {
    // Encoded apart from `out` because the length prefix has to be known before the record's bytes
    // are appended.
    auto bytes = write_search_index(record);
    if (!bytes) return std::unexpected(engine_failure(bytes.error()));
    if (auto r = check_u32_length(out, "search_index.slot", *bytes); !r) return std::unexpected(std::move(r.error()));
  }
  return out;
}

// No family count is written. The reader depends on the same kEngineFamilyCount and the same
// order.
std::expected<std::string, CoreError> write_prepared_search_artifacts(const FamilyArtifacts& artifacts) {
  std::string out = start_artifact_container(kPreparedSearchArtifactsMagic);
  for (std::size_t f = 0; f < kEngineFamilyCount; ++f) {
    // A family without records still gets a section holding a header and a zero count, which keeps
    // section f at position f.
    auto section = write_search_index_artifacts(artifacts[f]);
    if (!section) return std::unexpected(std::move(section.error()));
    if (auto r = check_u32_length(out, kSectionNames[f], *section); !r) return std::unexpected(std::move(r.error()));
  }
  return out;
}

// ---------------------------------------------------------------- readers

std::expected<EngineArtifactRecord, SearchEngineError> read_search_index(std::string_view bytes) {
  if (bytes.size() < kEngineArtifactRecordMagic.size()) return std::unexpected(SearchEngineError::invalid_artifact("truncated data"));
  if (bytes.substr(0, kEngineArtifactRecordMagic.size()) != kEngineArtifactRecordMagic)
    return std::unexpected(SearchEngineError::invalid_artifact("unexpected header"));
  // The reader starts at byte zero, so the magic checked above is skipped first; that read cannot
  // run short after the size test.
  RecordReader r(bytes);
  (void)r.read_bytes(kEngineArtifactRecordMagic.size());
  VK_READ(version, r.read_uint(4));
  if (version != kEngineArtifactRecordVersion) return std::unexpected(SearchEngineError::invalid_artifact("unsupported version"));

  EngineArtifactRecord record;
  VK_READ(literal_count, r.read_uint(4));
  // Bounds the reservation by the payload: a count of 3 needs 42 bytes, so 41 left is an error
  // before anything is reserved. The count is below 2^32, so the product fits in 64 bits.
  if (r.remaining() < literal_count * kMinLiteralEntryBytes)
    return std::unexpected(SearchEngineError::invalid_artifact("artifact count exceeds payload length"));
  record.literal_artifacts.reserve(literal_count);
  for (std::uint64_t i = 0; i < literal_count; ++i) {
    // The entry is added before its fields are read. A failed read returns from the function, so
    // the half-filled entry is dropped with the whole record.
    LiteralArtifactEntry& e = record.literal_artifacts.emplace_back();
    VK_READ(fingerprint, r.read_uint(8));
    VK_READ(flags, r.read_uint(1));
    // Values above 7 have a bit set that this format does not define, and they are refused instead
    // of being ignored.
    if (flags > kMaxLiteralOptionFlags)
      return std::unexpected(SearchEngineError::invalid_artifact("unsupported literal option flags"));
    VK_READ(identity, r.read_uint(1));
    if (identity >= 2) return std::unexpected(SearchEngineError::invalid_artifact("unsupported identity artifact flag"));
    VK_READ(length, r.read_uint(4));
    VK_READ(artifact, r.read_bytes(length));
    e.fingerprint = fingerprint;
    e.normalize = (flags & 1u) != 0;
    e.whole_word = (flags & 2u) != 0;
    e.unicode_word_chars = (flags & 4u) != 0;
    e.identity = static_cast<std::uint8_t>(identity);
    e.bytes.assign(artifact);
  }

  VK_READ(regex_count, r.read_uint(4));
  // Same bound for containers: 5 of them need at least 20 bytes for their length prefixes alone.
  if (r.remaining() < regex_count * kMinRegexEntryBytes)
    return std::unexpected(SearchEngineError::invalid_artifact("regex artifact count exceeds payload length"));
  record.regex_artifacts.reserve(regex_count);
  for (std::uint64_t i = 0; i < regex_count; ++i) {
    VK_READ(length, r.read_uint(4));
    VK_READ(container, r.read_bytes(length));
    record.regex_artifacts.emplace_back(container);
  }
  // Both lists must use up the record exactly, so a section length larger than its record is
  // detected here.
  if (r.remaining() != 0) return std::unexpected(SearchEngineError::invalid_artifact("trailing data"));
  return record;
}

std::expected<std::vector<EngineArtifactRecord>, CoreError> read_search_index_artifacts(std::string_view section) {
  ContainerReader reader(section, "search_index_artifacts");
  if (auto r = reader.open(kSearchIndexArtifactsMagic); !r) return std::unexpected(std::move(r.error()));
  VK_READ(count, reader.read_u32());
  // The count is not trusted for a reservation: every record still has to
  // be present, so the list grows as records are read.
  std::vector<EngineArtifactRecord> records;
  // A huge count with a short payload ends at the first record whose length prefix is missing.
  for (std::uint32_t i = 0; i < count; ++i) {
    VK_READ(bytes, reader.read_section());
    auto record = read_search_index(bytes);
    if (!record) return std::unexpected(engine_failure(record.error()));
    records.push_back(std::move(*record));
  }
  if (auto r = reader.check_trailing_data(); !r) return std::unexpected(std::move(r.error()));
  return records;
}

// Undoes write_prepared_search_artifacts. The section's position alone decides which family gets
// the records.
std::expected<FamilyArtifacts, CoreError> decode_prepared_search_artifacts(std::string_view bytes) {
  ContainerReader reader(bytes, "prepared_search_artifacts");
  if (auto r = reader.open(kPreparedSearchArtifactsMagic); !r) return std::unexpected(std::move(r.error()));
  FamilyArtifacts families;
  for (std::size_t f = 0; f < kEngineFamilyCount; ++f) {
    VK_READ(section, reader.read_section());
    // A defect inside a section is reported under the inner container's name, so the error does
    // not say which family it came from.
    auto records = read_search_index_artifacts(section);
    if (!records) return std::unexpected(std::move(records.error()));
    families[f] = std::move(*records);
  }
  // Reached after exactly kEngineFamilyCount sections; one section more counts as trailing data.
  if (auto r = reader.check_trailing_data(); !r) return std::unexpected(std::move(r.error()));
  return families;
}

#undef VK_READ

}  // namespace vk::prepared
