// The detector table's rows: each family's gate and run with what it may
// read, in row order, and the stages that group the rows. The rows name every
// detector family, so they live above them all, beside the run that walks them.
#include <vk/pipeline/detector_table.hpp>

#include <vk/core/address_seed.hpp>
#include <vk/core/anchored.hpp>
#include <vk/core/deny_list.hpp>
#include <vk/core/gazetteer.hpp>
#include <vk/core/legal_form.hpp>
#include <vk/core/name_corpus.hpp>
#include <vk/core/regex_detectors.hpp>
#include <vk/core/signature.hpp>
#include <vk/core/structured_data.hpp>
#include <vk/core/support_data.hpp>
#include <vk/core/trigger.hpp>

namespace vk::core {
namespace {

// ---------------------------------------------------------------- the table
//
// Declarations of each row, in the order of the table below.

using I = InputId;
using D = DetectorId;
using S = SupportDataId;

// These arrays have static storage, so they last as long as the table whose rows are built from
// them.
constexpr InputId kRegexInputs[] = {I::RegexMatches, I::FullText, I::RegexMeta};
// A scaling list names only inputs that its row also declares, and this holds for every row below.
// Here the metadata is left out. The trigger and legal-form rows share this list, which works
// because both declare the matches and the text.
constexpr InputId kRegexScaling[] = {I::RegexMatches, I::FullText};
constexpr InputId kCustomRegexInputs[] = {I::CustomRegexMatches, I::FullText, I::CustomRegexMeta};
constexpr InputId kCustomRegexScaling[] = {I::CustomRegexMatches, I::FullText};
// Of the three literal rows, only this one also reads the signature data.
constexpr InputId kDenyListInputs[] = {I::LiteralMatches, I::DenyListData, I::SignatureData, I::FullText};
constexpr InputId kGazetteerInputs[] = {I::LiteralMatches, I::GazetteerData, I::FullText};
constexpr InputId kCountryInputs[] = {I::LiteralMatches, I::CountryData, I::FullText};
// Shared by the deny-list, gazetteer and country rows, so a change here affects all three.
constexpr InputId kLiteralScaling[] = {I::LiteralMatches, I::FullText};
constexpr InputId kAnchoredInputs[] = {I::FullText, I::DateData, I::MonetaryData};
// Shared by the anchored, signature and structured-data rows.
constexpr InputId kTextScaling[] = {I::FullText};
constexpr InputId kTriggerInputs[] = {I::RegexMatches, I::FullText, I::SignatureData, I::TitleTokens};
constexpr SupportDataId kTriggerSupport[] = {S::Trigger};
constexpr InputId kSignatureInputs[] = {I::FullText, I::FirstNames, I::TitleTokens};
// Two support sets are named: the signature row needs the name corpus data as well as its own.
constexpr SupportDataId kSignatureSupport[] = {S::Signature, S::NameCorpus};
// The legal-form detector reads its LegalFormData, so the row declares it.
constexpr InputId kLegalFormInputs[] = {I::RegexMatches, I::FullText, I::LegalFormData};
constexpr SupportDataId kLegalFormSupport[] = {S::LegalForm};
constexpr InputId kNameCorpusInputs[] = {I::FullText, I::DenyListEntities};
// The deny-list entities among the inputs come with this dependency. It is met because the rows
// are walked in order and the deny list is row 2, ahead of the name corpus at row 9.
constexpr DetectorId kNameCorpusDependencies[] = {D::DenyList};
constexpr SupportDataId kNameCorpusSupport[] = {S::NameCorpus};
constexpr InputId kAddressSeedInputs[] = {I::LiteralMatches, I::ContextEntities, I::FullText, I::FalsePositiveFilters};
// Nine of the ten rows before this one are listed; the country row is the one left out. The list
// is not in row order, but each detector in it must keep a lower row than the address seed's row
// 10.
constexpr DetectorId kAddressSeedDependencies[] = {D::Regex,     D::CustomRegex, D::Anchored,
                                                   D::Trigger,   D::Signature,   D::LegalForm,
                                                   D::DenyList,  D::Gazetteer,   D::NameCorpus};
constexpr SupportDataId kAddressSeedSupport[] = {S::AddressSeed};
// The false-positive filters are an input but not part of the scaling list.
constexpr InputId kAddressSeedScaling[] = {I::LiteralMatches, I::ContextEntities, I::FullText};
// The structured-data row reads the text alone and has no dependencies, so its place at the end is
// not forced by another row's results.
constexpr InputId kStructuredInputs[] = {I::FullText};

}  // namespace

// Rows whose detector lands later hold gate_detector_unavailable; giving a
// detector its code is replacing the two operations of its row.
const std::array<DetectorSpec, kDetectorCount> kDetectorTable = {{
    {gate_regex_detector, run_regex_detector, kRegexInputs, {}, {}, kRegexScaling, EventCode::EntityRegex,
     D::Regex},
    {gate_custom_regex_detector, run_custom_regex_detector, kCustomRegexInputs, {}, {}, kCustomRegexScaling,
     EventCode::EntityCustomRegex, D::CustomRegex},
    {gate_deny_list_detector, run_deny_list_detector, kDenyListInputs, {}, {}, kLiteralScaling,
     EventCode::EntityDenyList, D::DenyList},
    {gate_gazetteer_detector, run_gazetteer_detector, kGazetteerInputs, {}, {}, kLiteralScaling,
     EventCode::EntityGazetteer, D::Gazetteer},
    {gate_country_detector, run_country_detector, kCountryInputs, {}, {}, kLiteralScaling,
     EventCode::EntityCountry, D::Country},
    {gate_anchored_detector, detect_anchored, kAnchoredInputs, {}, {}, kTextScaling,
     EventCode::EntityAnchored, D::Anchored},
    {gate_trigger_detector, run_trigger_detector, kTriggerInputs, {}, kTriggerSupport, kRegexScaling,
     EventCode::EntityTrigger, D::Trigger},
    {gate_signature_detector, run_signature_detector, kSignatureInputs, {}, kSignatureSupport, kTextScaling,
     EventCode::EntitySignature, D::Signature},
    {gate_legal_form_detector, run_legal_form_detector, kLegalFormInputs, {}, kLegalFormSupport, kRegexScaling,
     EventCode::EntityLegalForm, D::LegalForm},
    {gate_name_corpus_detector, run_name_corpus_detector, kNameCorpusInputs, kNameCorpusDependencies,
     kNameCorpusSupport, kNameCorpusInputs, EventCode::EntityNameCorpus, D::NameCorpus},
    {gate_address_seed_detector, run_address_seed_detector, kAddressSeedInputs, kAddressSeedDependencies,
     kAddressSeedSupport, kAddressSeedScaling, EventCode::EntityAddressSeed, D::AddressSeed},
    {gate_structured_document_data, run_structured_document_data, kStructuredInputs, {}, {}, kTextScaling,
     EventCode::EntityStructuredDocumentData, D::StructuredDocumentData},
}};

// Each stage gives its name, its first row and its number of rows. The literal stage starts at 2
// and takes 3: deny list, gazetteer and country. The ranges must follow one another without gap or
// overlap, and the counts add up to the twelve rows. Inserting a row means raising the count of
// its stage and the start of every later one, and the row's position must still match its detector
// id, because the table is indexed by that id.
const std::array<DetectionStage, 9> kDetectionStages = {{
    {"regex", 0, 2},
    {"literal", 2, 3},
    {"anchored", 5, 1},
    {"trigger", 6, 1},
    {"signature", 7, 1},
    {"legal_form", 8, 1},
    {"name_corpus", 9, 1},
    {"address_seed", 10, 1},
    {"structured_document_data", 11, 1},
}};

}  // namespace vk::core
