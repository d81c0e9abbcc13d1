// The regex family: the built-in regex rows, the obfuscated e-mail address
// patterns after the e-mail row, and the signing-clause place patterns.

#include <array>

#include "assembly.hpp"
#include "patterns.hpp"

namespace vk::rules {

namespace {

// Turns the regex rule files into two parallel lists of the configuration, regex_patterns and
// regex_meta, where entry i of one belongs to entry i of the other. build_regex_rule_patterns
// reads the row table, drops rows whose label is not allowed, checks validator names and appends
// the rest in table order. A row labelled "email address" is followed at once by the patterns for
// addresses with spelled-out signs, and the signing-clause patterns close the list. The first
// error ends the step, and entries appended before it stay in the state.
constexpr std::string_view kRegexTableName = "native-regex-table.json";

// The validator ids a row may name; the registry checks candidates later.
constexpr std::array<std::string_view, 67> kNativeRegexValidatorIds{
    "au.abn",   "au.acn",   "at.businessid", "at.tin",    "at.uid",   "be.nn",    "be.vat",   "bg.vat",
    "br.cnpj",  "br.cpf",   "ch.uid",        "cn.ric",    "crypto.wallet", "cy.vat", "cz.dic", "cz.rc",
    "de.idnr",  "de.stnr",  "de.svnr",       "de.vat",    "dk.cpr",   "dk.vat",   "ee.ik",    "ee.vat",
    "es.cif",   "es.dni",   "es.nie",        "es.nss",    "es.vat",   "fi.hetu",  "fi.vat",   "fi.ytunnus",
    "fr.nir",   "fr.siren", "fr.siret",      "fr.tva",    "gb.nhs",   "gb.nino",  "gb.vat",   "gr.vat",
    "hr.vat",   "hu.vat",   "ie.pps",        "ie.vat",    "it.codiceFiscale", "it.iva", "lt.asmens", "lt.vat",
    "lu.vat",   "lv.vat",   "mt.vat",        "nl.vat",    "no.mva",   "no.orgnr", "pl.nip",   "pl.pesel",
    "pt.cc",    "pt.vat",   "phone.international", "phone.nanp", "ro.cnp", "ro.vat", "se.personnummer", "si.vat",
    "sk.dic",   "us.ein",   "us.rtn",
};
constexpr std::array<std::string_view, 2> kValidatorInputKinds{"digits-only", "crypto-wallet-candidate"};

// An obfuscated address is piece 1, the at-alternation, piece 2, the
// dot-alternation, piece 3.
constexpr std::string_view kObfuscatedEmailPiece1 =
    "(?i)(?<![\\p{L}\\p{N}\\p{M}_!#$%&'*+/=?^`{|}~.\\-])[\\p{L}\\p{N}_!#$%&'*+/=?^`{|}~-]"
    "[\\p{L}\\p{N}\\p{M}_!#$%&'*+/=?^`{|}~-]*(?:\\.[\\p{L}\\p{N}_!#$%&'*+/=?^`{|}~-]"
    "[\\p{L}\\p{N}\\p{M}_!#$%&'*+/=?^`{|}~-]*)*[^\\S\\n]+(?:";
// Closes the group that piece 1 leaves open and opens two more for piece 3 to close, so the pieces
// are valid regex only when joined. A domain label has at most 63 characters: one first, up to 61
// between, one last. With the tokens "at" and "dot", "info at mail dot example dot com" gives the
// local part "info", the label "mail" and two rounds of the dot group.
constexpr std::string_view kObfuscatedEmailPiece2 =
    ")[^\\S\\n]+[\\p{L}\\p{N}](?:[\\p{L}\\p{N}\\p{M}-]{0,61}[\\p{L}\\p{N}\\p{M}])?(?:[^\\S\\n]+(?:";
constexpr std::string_view kObfuscatedEmailPiece3 =
    ")[^\\S\\n]+[\\p{L}\\p{N}](?:[\\p{L}\\p{N}\\p{M}-]{0,61}[\\p{L}\\p{N}\\p{M}])?)+\\b";
// The sizes count characters after C++ escapes are resolved, so an edit that changes a piece's
// length fails to build until its number is changed too.
static_assert(kObfuscatedEmailPiece1.size() == 201 && kObfuscatedEmailPiece2.size() == 81 &&
              kObfuscatedEmailPiece3.size() == 71);

// A signing clause: lead, prefix, place name (capture group 1), suffix.
constexpr std::string_view kSigningLead = "(?:^|\\n|[^\\S\\n])";
// After the first word come preposition-and-word pairs, then plain capitalised words. With "de" in
// the list, "Palma de Mallorca" is taken whole, but of "San Juan de Alicante" only "San Juan", as
// no preposition may follow a plain word.
constexpr std::string_view kPlaceWithPrepositionsHead = "(\\p{Lu}\\p{Ll}+(?:\\s+(?:";
constexpr std::string_view kPlaceWithPrepositionsTail = ")\\s+\\p{Lu}\\p{Ll}+)*(?:\\s+\\p{Lu}\\p{Ll}+)*)";
constexpr std::string_view kPlaceWithoutPrepositions = "(\\p{Lu}\\p{Ll}+(?:[- ]\\p{Lu}\\p{Ll}+)*)";
static_assert(kSigningLead.size() == 16 && kPlaceWithPrepositionsHead.size() == 23 &&
              kPlaceWithPrepositionsTail.size() == 41 && kPlaceWithoutPrepositions.size() == 37);
// The place name and the suffix each end at a word's end. Without the edges a
// place stops inside a word whose next letters spell the suffix word: "en
// Calle Pablo Serr|a|no", "en Rond|a de Segovia", "à Bou|le|vard Carnot".
constexpr std::string_view kSigningWordEnd = "(?![\\p{L}\\p{N}\\p{M}])";
constexpr std::uint32_t kSigningPrefilterWindowBytes = 160;

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& table, std::string_view value) {
  for (auto entry : table)
    if (entry == value) return true;
  return false;
}

config::BindingRegexMatchMeta plain_meta(std::string label, double score) {
  config::BindingRegexMatchMeta meta;
  meta.label = std::move(label);
  meta.score = score;
  return meta;
}

Status add_obfuscated_email_patterns(AssemblyState& state) {
  constexpr std::string_view name = "email-obfuscation-tokens.json";
  auto tokens = read_rule_file<LanguagePairs<EmailObfuscationTokens>>(state.ctx.files, name);
  if (!tokens) return std::unexpected(std::move(tokens.error()));
  for (const auto& [tag, entry] : tokens->entries) {
    if (!language_in_scope(tag, state.ctx.languages)) continue;
    auto at = build_escaped_alternation(entry.at_tokens);
    // A language for which either alternation cannot be built adds no pattern and is not an error.
    if (!at) continue;
    auto dot = build_escaped_alternation(entry.dot_tokens);
    if (!dot) continue;
    config::BindingSearchPattern p;
    p.kind = "regex";
    p.pattern.append(kObfuscatedEmailPiece1).append(*at).append(kObfuscatedEmailPiece2);
    p.pattern.append(*dot).append(kObfuscatedEmailPiece3);
    p.lazy = true;
    // The pattern cannot match without a dot token, and its (?i) accepts that token in either
    // case, so the dot tokens serve as prefilter words with case ignored.
    p.prefilter_any = drop_empty_words(entry.dot_tokens);
    p.prefilter_case_insensitive = true;
    state.config.regex_patterns.push_back(std::move(p));
    state.config.regex_meta.push_back(plain_meta("email address", 0.85));
  }
  return {};
}

std::string signing_clause_pattern(const SigningClauseEntry& entry) {
  std::string p(kSigningLead);
  // The prefix goes in as regex text outside any group: alternatives in it need a group of their
  // own, and a non-capturing one, or the place name is no longer capture group 1. Nothing is put
  // between the parts, so prefix and suffix must bring the separators they need.
  p.append(entry.prefix);
  if (entry.prepositions.empty()) {
    p.append(kPlaceWithoutPrepositions);
  } else {
    p.append(kPlaceWithPrepositionsHead);
    for (std::size_t i = 0; i < entry.prepositions.size(); ++i) {
      if (i > 0) p.push_back('|');
      p.append(entry.prepositions[i]);
    }
    p.append(kPlaceWithPrepositionsTail);
  }
  p.append(kSigningWordEnd);
  // The group holds alternatives in the suffix together, so the word edge applies to each of them.
  if (!entry.suffix.empty()) p.append("(?:").append(entry.suffix).append(")").append(kSigningWordEnd);
  return p;
}

Status add_signing_clause_patterns(AssemblyState& state) {
  auto clauses = read_rule_file<SigningClauses<SigningClauseEntry>>(state.ctx.files, "signing-clauses.json");
  if (!clauses) return std::unexpected(std::move(clauses.error()));
  for (const auto& entry : clauses->patterns) {
    if (!language_in_list_scope(entry.lang, state.ctx.languages)) continue;
    config::BindingSearchPattern p;
    p.kind = "regex";
    p.pattern = signing_clause_pattern(entry);
    p.lazy = true;
    p.prefilter_any = entry.prefilter_phrases.value_or(std::vector<std::string>{});
    p.prefilter_case_insensitive = false;
    p.prefilter_window_bytes = kSigningPrefilterWindowBytes;
    p.prepared_artifact_policy = config::PreparedArtifactPolicy::Omit;
    state.config.regex_patterns.push_back(std::move(p));
    state.config.regex_meta.push_back(plain_meta("address", 0.9));
  }
  return {};
}

}  // namespace

Status build_regex_rule_patterns(AssemblyState& state) {
  const AssemblyContext& ctx = state.ctx;
  if (!ctx.pipeline.enable_regex) return {};
  // The whole table is read before any row is used.
  auto rows = json::read<std::vector<RawRegexRow>>(ctx.files.native_regex_table());
  if (!rows) return std::unexpected(parse_error(kRegexTableName, rows.error()));
  for (auto& row : *rows) {
    // The label test comes first, so a row left out by its label cannot fail on its validator.
    if (!ctx.label_allowed(row.label)) continue;
    // An input kind is looked at only beside a validator id and is ignored without one. An
    // unlisted kind is reported under the row's validator id.
    if (row.validator_id && (!listed(kNativeRegexValidatorIds, *row.validator_id) ||
                             (row.validator_input_kind && !listed(kValidatorInputKinds, *row.validator_input_kind))))
      return std::unexpected(Error::unsupported_regex_validator(*row.validator_id));
    config::BindingRegexMatchMeta meta = plain_meta(row.label, row.score);
    if (row.validator_id) {
      meta.requires_validation = true;
      meta.validator_id = row.validator_id;
      meta.validator_input = row.validator_input_kind;
    }
    meta.min_byte_length = row.min_byte_length;
    const bool email_row = row.label == "email address";
    state.config.regex_patterns.push_back(std::move(row.pattern));
    state.config.regex_meta.push_back(std::move(meta));
    // Runs after the row's own two pushes and once for each row with this label; a table without
    // such a row gets none of these patterns.
    if (email_row)
      if (auto s = add_obfuscated_email_patterns(state); !s) return s;
  }
  if (ctx.label_allowed("address"))
    if (auto s = add_signing_clause_patterns(state); !s) return s;
  return {};
}

}  // namespace vk::rules
