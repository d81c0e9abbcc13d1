// Signature data: the front-coded evidence decoder and its nine messages,
// term normalization, the label trie and the label tails.
#include <gtest/gtest.h>

#include <vk/core/support/signature.hpp>

#include <random>

#include <vk/unicode.hpp>

namespace vk::core {
namespace {

using Tokens = std::vector<std::string>;

using Kind = EvidenceError::Kind;

// One row of the decoder table. When tokens is set, decoding must succeed and the three fields
// after it are ignored; when it is empty, those fields describe the expected error.
struct DecodeCase {
  std::string text;
  std::optional<Tokens> tokens;
  // On failure: the kind, the start of the record at fault and the text shown.
  Kind kind = Kind::TooManyBytes;
  std::uint64_t offset = 0;
  const char* error = "";
};

class EvidenceDecoder : public ::testing::TestWithParam<DecodeCase> {};

// A row takes one of two branches, and each asserts has_value() first, because reading the value
// or the error of the wrong state would be invalid.
TEST_P(EvidenceDecoder, DecodesOrNamesTheFault) {
  const DecodeCase& c = GetParam();
  auto decoded = decode_front_coded_tokens(c.text);
  if (c.tokens) {
    ASSERT_TRUE(decoded.has_value()) << decoded.error().message();
    EXPECT_EQ(*decoded, *c.tokens);
  } else {
    ASSERT_FALSE(decoded.has_value());
    // The whole error is compared, so the right kind reported at the wrong record still fails. The
    // message is checked apart from it because the rows spell it out as text.
    EXPECT_EQ(decoded.error(), EvidenceError::record(c.kind, c.offset));
    EXPECT_EQ(decoded.error().message(), c.error);
  }
}

// A record is "prefix,suffix:bytes", where prefix counts the bytes kept from the previous token.
// "0,3:abc2,1:d" gives "abc", then keeps "ab" and adds "d" for "abd". Lengths are hexadecimal byte
// counts (A is 10), and records follow each other without a separator, so a suffix may itself
// contain commas and colons. Error offsets are bytes too: after "0,2:" and a two-byte é the next
// record starts at 6. ffffffffffffffff overflows when added to the position, while
// ffffffffffffff00 does not and merely runs past the end.
INSTANTIATE_TEST_SUITE_P(
    Table, EvidenceDecoder,
    ::testing::Values(
        DecodeCase{"", Tokens{}}, DecodeCase{"0,3:abc2,1:d", Tokens{"abc", "abd"}},
        DecodeCase{"+0,+1:a", Tokens{"a"}}, DecodeCase{"0,A:0123456789", Tokens{"0123456789"}},
        DecodeCase{"00,03:a,:0,3:a,;", Tokens{"a,:", "a,;"}},
        DecodeCase{"0,2:\xc3\xa9" "2,1:f", Tokens{"\xc3\xa9", "\xc3\xa9" "f"}},
        // A prefix that ends inside the previous token's character.
        DecodeCase{"0,2:\xc3\xa9" "1,1:f", std::nullopt, Kind::InvalidBounds, 6, "invalid front-coded token bounds"},
        DecodeCase{"0,3:abc3,0:", std::nullopt, Kind::NotSorted, 7, "tokens are not strictly sorted"},
        DecodeCase{"0,0:", std::nullopt, Kind::NotSorted, 0, "tokens are not strictly sorted"},
        DecodeCase{"0,1:b0,1:a", std::nullopt, Kind::NotSorted, 5, "tokens are not strictly sorted"},
        DecodeCase{"1,1:a", std::nullopt, Kind::InvalidBounds, 0, "invalid front-coded token bounds"},
        DecodeCase{"0,5:abc", std::nullopt, Kind::InvalidBounds, 0, "invalid front-coded token bounds"},
        DecodeCase{"0,1:\xc3\xa9", std::nullopt, Kind::InvalidBounds, 0, "invalid front-coded token bounds"},
        DecodeCase{"0,2:\xc3\xa9" "1,1:\xa9", std::nullopt, Kind::InvalidBounds, 6, "invalid front-coded token bounds"},
        DecodeCase{"abc", std::nullopt, Kind::MissingPrefixSeparator, 0, "missing prefix separator"},
        DecodeCase{"0,1:a0,1", std::nullopt, Kind::MissingSuffixSeparator, 5, "missing suffix separator"},
        DecodeCase{"0,3", std::nullopt, Kind::MissingSuffixSeparator, 0, "missing suffix separator"},
        DecodeCase{"0x,1:a", std::nullopt, Kind::InvalidPrefixLength, 0, "invalid prefix length"},
        DecodeCase{"-0,1:a", std::nullopt, Kind::InvalidPrefixLength, 0, "invalid prefix length"},
        DecodeCase{",1:a", std::nullopt, Kind::InvalidPrefixLength, 0, "invalid prefix length"},
        DecodeCase{"+,1:a", std::nullopt, Kind::InvalidPrefixLength, 0, "invalid prefix length"},
        DecodeCase{"10000000000000000,1:a", std::nullopt, Kind::InvalidPrefixLength, 0, "invalid prefix length"},
        DecodeCase{"0,:", std::nullopt, Kind::InvalidSuffixLength, 0, "invalid suffix length"},
        DecodeCase{"0,ffffffffffffffff:x", std::nullopt, Kind::SuffixLengthOverflow, 0, "suffix length overflow"},
        DecodeCase{"0,ffffffffffffff00:x", std::nullopt, Kind::InvalidBounds, 0, "invalid front-coded token bounds"}));

// "00000,1:a" style records, each the next token in order.
std::string records(std::size_t n) {
  std::string text;
  for (std::size_t i = 0; i < n; ++i) {
    char buf[16];
    // Zero padding keeps byte order equal to number order, which the strict sort check needs. It
    // holds while i is below 0x100000; a sixth digit would break both the order and the fixed
    // suffix length of 5.
    std::snprintf(buf, sizeof buf, "%05zx", i);
    text += "0,5:";
    text += buf;
  }
  return text;
}

// Each limit is tested on both sides: exactly at the limit must decode, and one more must fail
// with the limit carried in the error's values.
TEST(EvidenceDecoder, HoldsItsLimits) {
  auto at_limit = decode_front_coded_tokens(records(kMaxEvidenceTokens));
  ASSERT_TRUE(at_limit.has_value()) << at_limit.error().message();
  EXPECT_EQ(at_limit->size(), kMaxEvidenceTokens);
  // One token too many is still well formed and sorted, so the count is the only thing that can be
  // refused.
  auto over = decode_front_coded_tokens(records(kMaxEvidenceTokens + 1));
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error().kind(), Kind::TooManyTokens);
  EXPECT_EQ(over.error().values(), EvidenceError::Values{EvidenceError::Limit{kMaxEvidenceTokens}});
  EXPECT_EQ(over.error().message(), "encoded evidence exceeds token limit");

  // One token that fills the byte limit exactly, then one byte more.
  const std::string head = "0,7ffff7:";  // 9 bytes of record head, 0x7ffff7 bytes of suffix
  // The length in the head has to agree with the limit: 0x7ffff7 suffix bytes plus the 9 of the
  // head make 0x800000, or 8388608. If kMaxEvidenceBytes changes, the digits in the head must
  // change with it.
  const std::string exact = head + std::string(kMaxEvidenceBytes - head.size(), 'a');
  ASSERT_EQ(exact.size(), kMaxEvidenceBytes);
  EXPECT_TRUE(decode_front_coded_tokens(exact).has_value());
  // The extra byte would also be a broken second record. That TooManyBytes is reported shows that
  // the size takes precedence over faults in the records.
  auto too_long = decode_front_coded_tokens(exact + "a");
  ASSERT_FALSE(too_long.has_value());
  EXPECT_EQ(too_long.error().kind(), Kind::TooManyBytes);
  EXPECT_EQ(too_long.error().values(), EvidenceError::Values{EvidenceError::Limit{kMaxEvidenceBytes}});
  EXPECT_EQ(too_long.error().message(), "encoded evidence exceeds byte limit");
}

// A config without a signature section has nothing to check and passes. The faulty text "abc" also
// appears in the decoder table; here the same message comes back wrapped with the name of the
// field.
TEST(EvidenceValidation, NamesTheField) {
  config::BindingPreparedSearchConfig config;
  EXPECT_TRUE(validate_party_role_name_evidence(config).has_value());
  config.signature_data = config::BindingSignatureData{};
  config.signature_data->party_role_name_evidence = "0,3:abc";
  EXPECT_TRUE(validate_party_role_name_evidence(config).has_value());
  config.signature_data->party_role_name_evidence = "abc";
  auto checked = validate_party_role_name_evidence(config);
  ASSERT_FALSE(checked.has_value());
  EXPECT_EQ(checked.error().message(),
            "Static data field 'signature_data.party_role_name_evidence' is invalid: missing prefix separator");
}

// Trimming covers the no-break space as well as ASCII blanks, and a term that is empty afterwards
// is dropped. Duplicates stay, as the two "by" entries show. Lowercasing looks at context: the
// last sigma of a word becomes ς, not σ.
TEST(SignatureTerms, AreTrimmedLowercasedAndNeverEmpty) {
  EXPECT_EQ(normalize_signature_terms({" By ", "by", "Name", "", " \u00a0", "ΟΔΟΣ"}),
            (Tokens{"by", "by", "name", "οδος"}));
  // Post-nominals also lose their dots, and this happens after the trimming. "Jr. ." therefore
  // ends as "jr " with its inner space left over, and "..." becomes empty and is dropped.
  EXPECT_EQ(normalize_post_nominals({"Ph.D.", "...", " Esq. ", "Jr. .", "M.B.A"}), (Tokens{"phd", "esq", "jr ", "mba"}));
}

// A section whose entries overlap on purpose. " By " and "by" become equal after normalization,
// "name" occurs in several lists, and "Username" ends in "name" without a word break. The tests
// below rely on these overlaps, and on the entry counts, so a change here moves their expected
// values.
config::BindingSignatureData section() {
  config::BindingSignatureData s;
  s.labels = {" By ", "by", "Name"};
  s.person_value_labels = {"Name", "Signature"};
  s.person_list_labels = {"Attention", "name"};
  s.party_role_name_evidence = "0,3:abc2,1:d";
  s.witness_phrases = {"In the presence of"};
  s.name_particles = {"van"};
  s.post_nominal_suffixes = {"Ph.D."};
  s.organization_suffixes = {"Ltd."};
  s.form_field_labels = {"Date"};
  s.contact_field_labels = {"Company Name", "Username", "name", "Phone"};
  s.signature_stamp_phrases = {"Digitally signed by", "digitally signed by "};
  s.image_stub_prefixes = {"[Image"};
  return s;
}

// Without a section the party roles passed beside it have no effect: the data is null and nothing
// is counted.
TEST(SignatureData, AbsentSectionGivesAbsentData) {
  auto part = build_signature_data(std::nullopt, {"Director"});
  ASSERT_TRUE(part.has_value());
  EXPECT_EQ(part->data, nullptr);
  EXPECT_EQ(part->item_count, 0u);
}

TEST(SignatureData, BuildsListsAndCounts) {
  // The two roles passed here end up in the stop phrases, but they add nothing to the item count.
  auto part = build_signature_data(section(), {"Director", "Managing Director"});
  ASSERT_TRUE(part.has_value()) << part.error().message();
  const SignatureData& s = *part->data;
  // This list keeps its duplicate, unlike the stamp phrases below, where two entries collapse into
  // one.
  EXPECT_EQ(s.labels, (Tokens{"by", "by", "name"}));
  EXPECT_EQ(s.person_value_labels, (Tokens{"name", "signature"}));
  EXPECT_EQ(s.party_role_name_evidence, (Tokens{"abc", "abd"}));
  EXPECT_EQ(s.signature_stamp_phrases, (Tokens{"digitally signed by"}));
  // The stop phrases are the sorted union of the contact labels, the stamp phrases and the roles:
  // 4 + 1 + 2 = 7 entries.
  EXPECT_EQ(s.label_stop_phrases, (Tokens{"company name", "digitally signed by", "director", "managing director",
                                          "name", "phone", "username"}));
  EXPECT_EQ(s.post_nominal_suffixes, (Tokens{"phd"}));
  EXPECT_EQ(s.witness_phrases, (Tokens{"in the presence of"}));
  EXPECT_EQ(s.image_stub_prefixes, (Tokens{"[image"}));
  EXPECT_EQ(s.organization_suffixes, (Tokens{"ltd."}));
  EXPECT_EQ(s.form_field_labels, (Tokens{"date"}));
  EXPECT_EQ(s.name_particles, (Tokens{"van"}));
  // Eleven lists (3+2+2+1+1+1+1+1+4+2+1 entries) and 12 bytes of evidence.
  EXPECT_EQ(part->item_count, 19u + 12u);
}

// Walks the trie one code point at a time. A null result means that the path does not exist; a
// node that is returned may still be a mere prefix without a terminal.
const LabelTrieNode* find_label(const LabelTrie& trie, std::u32string_view label) {
  const LabelTrieNode* node = &trie.root;
  for (char32_t c : label) {
    auto it = node->children.find(c);
    if (it == node->children.end()) return nullptr;
    node = &it->second;
  }
  return node;
}

// The tail trie is read from the end of a phrase, so the caller passes the text reversed. Reaching
// a node is not enough: it must be terminal.
bool has_tail(const LabelTailTrie& trie, std::u32string_view reversed) {
  const LabelTailNode* node = &trie.root;
  for (char32_t c : reversed) {
    auto it = node->children.find(c);
    if (it == node->children.end()) return false;
    node = &it->second;
  }
  return node->terminal;
}

TEST(SignatureData, LabelTrieKeepsFirstKindAndIndex) {
  auto part = build_signature_data(section(), {"Director"});
  ASSERT_TRUE(part.has_value());
  const LabelTrie& trie = part->data->label_trie;
  using T = LabelTrieNode::Terminal;
  // Running order: pv (name 0, signature 1), by (2, 3), roles (director 4), pl (attention 5, name 6).
  EXPECT_EQ(find_label(trie, U"name")->terminal, (T{0, LabelKind::PersonValue}));
  // The second "by" uses up index 3 although it adds no entry. The "name" in labels takes no index
  // at all, or "director" would not be at 4.
  EXPECT_EQ(find_label(trie, U"by")->terminal, (T{2, LabelKind::By}));
  EXPECT_EQ(find_label(trie, U"director")->terminal, (T{4, LabelKind::PartyRole}));
  EXPECT_EQ(find_label(trie, U"attention")->terminal, (T{5, LabelKind::PersonList}));
  // "nam" is on the path to "name", so the node exists and can be dereferenced, but no label ends
  // there.
  EXPECT_FALSE(find_label(trie, U"nam")->terminal.has_value());
}

TEST(SignatureData, LabelTailsHoldStopPhrasesEndingInALabel) {
  auto part = build_signature_data(section(), {"Director"});
  ASSERT_TRUE(part.has_value());
  const LabelTailTrie& tails = part->data->label_tails;
  // "company name" and "digitally signed by" end in a label after a space. "username" has a letter
  // before the label, "name" has nothing before it, and "phone" ends in no label.
  EXPECT_TRUE(has_tail(tails, U"eman ynapmoc"));
  EXPECT_TRUE(has_tail(tails, U"yb dengis yllatigid"));
  EXPECT_FALSE(has_tail(tails, U"emanresu"));
  EXPECT_FALSE(has_tail(tails, U"eman"));
  EXPECT_FALSE(has_tail(tails, U"enohp"));
}

// The plain rule: some label, in any order, that the phrase ends with after
// a character that is neither alphabetic nor numeric.
bool ends_in_person_label_slow(std::string_view phrase, const std::set<std::string, std::less<>>& labels) {
  for (const std::string& label : labels) {
    // A phrase equal to the label is skipped as well, because the rule needs a character before
    // the label.
    if (phrase.size() <= label.size() || !phrase.ends_with(label)) continue;
    // The byte cut falls on a character boundary, since both texts are built from whole
    // characters. Decoding the rest gives the full last character even when it takes several
    // bytes.
    const std::u32string before = vk::unicode::to_u32(phrase.substr(0, phrase.size() - label.size()));
    if (before.empty()) continue;
    const char32_t c = before.back();
    if (!vk::unicode::is_alphabetic(c) && !vk::unicode::is_numeric(c)) return true;
  }
  return false;
}

TEST(SignatureData, LabelTailTestAgreesWithThePlainRule) {
  // The fixed seed makes each run test the same 200 × 50 = 10000 phrases, so a failure can be
  // repeated.
  std::mt19937 rng(7);
  // The pieces mix labels with what may stand before them: plain breaks, a no-break space of two
  // bytes, and letters and numbers outside ASCII. A check that looked only at the last byte, or
  // only at ASCII, would disagree with the plain rule.
  const std::vector<std::string> pieces = {"name", "by", " ", "-", "é", "1", "²", "\u00a0", "user", "ⅷ", "a"};
  auto random_text = [&](int max_pieces) {
    std::string t;
    // At least one piece is drawn, so neither a label nor a phrase is empty.
    const int n = 1 + static_cast<int>(rng() % max_pieces);
    for (int i = 0; i < n; ++i) t += pieces[rng() % pieces.size()];
    return t;
  };
  for (int round = 0; round < 200; ++round) {
    std::set<std::string, std::less<>> labels;
    for (int i = 0; i < 4; ++i) labels.insert(random_text(2));
    for (int i = 0; i < 50; ++i) {
      const std::string phrase = random_text(5);
      ASSERT_EQ(ends_in_person_label(phrase, labels), ends_in_person_label_slow(phrase, labels)) << phrase;
    }
  }
}

// The second token "a" sorts before "b", which the decoder refuses. The build passes this on as an
// error naming the field instead of returning data without the evidence.
TEST(SignatureData, BadEvidenceFailsTheBuild) {
  auto s = section();
  s.party_role_name_evidence = "0,1:b0,1:a";
  auto part = build_signature_data(std::move(s), {});
  ASSERT_FALSE(part.has_value());
  EXPECT_EQ(part.error().message(),
            "Static data field 'signature_data.party_role_name_evidence' is invalid: tokens are not strictly sorted");
}

}  // namespace
}  // namespace vk::core
