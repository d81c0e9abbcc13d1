/*
 * Checks the detector table, the rules its rows must keep, and the walk that runs the rows in
 * order. The first tests read kDetectorTable itself; the others build small rows from stub gates
 * and runs and pass them to walk_detector_rows with a Fixture's text, data and match lists. For a
 * row, the complexity contract is checked first, then the gate decides, then the run reads inputs
 * and earlier findings through views that refuse what the row did not declare. Some stubs report
 * through globals, which a test must reset before its walk. The last tests cover
 * emit_rule_findings and label_wanted.
 */
#include <vk/core/detectors.hpp>

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include <vk/core/regex_detectors.hpp>
#include <vk/core/support_data.hpp>
#include <vk/pipeline/detector_table.hpp>

namespace vk::core {
namespace {

using enum InputId;

TEST(DetectorTable, RowsStagesAndNames) {
  // Fatal on a mismatch, because the loop below indexes the table by the positions of the expected
  // list.
  ASSERT_EQ(kDetectorTable.size(), 12u);
  const std::vector<std::pair<DetectorId, EventCode>> expected = {
      {DetectorId::Regex, EventCode::EntityRegex},
      {DetectorId::CustomRegex, EventCode::EntityCustomRegex},
      {DetectorId::DenyList, EventCode::EntityDenyList},
      {DetectorId::Gazetteer, EventCode::EntityGazetteer},
      {DetectorId::Country, EventCode::EntityCountry},
      {DetectorId::Anchored, EventCode::EntityAnchored},
      {DetectorId::Trigger, EventCode::EntityTrigger},
      {DetectorId::Signature, EventCode::EntitySignature},
      {DetectorId::LegalForm, EventCode::EntityLegalForm},
      {DetectorId::NameCorpus, EventCode::EntityNameCorpus},
      {DetectorId::AddressSeed, EventCode::EntityAddressSeed},
      {DetectorId::StructuredDocumentData, EventCode::EntityStructuredDocumentData},
  };
  // The order of the rows matters as much as their content: other tests find a row by using the
  // number of its DetectorId as an index.
  for (std::size_t row = 0; row < expected.size(); ++row) {
    EXPECT_EQ(kDetectorTable[row].id, expected[row].first) << row;
    EXPECT_EQ(kDetectorTable[row].event_code, expected[row].second) << row;
    EXPECT_TRUE(check_complexity_contract(kDetectorTable[row]).has_value()) << row;
  }
  // Running sum of the row counts. A stage must begin where the one before it ended, and the sum
  // must end at the table's size, so a gap, an overlap or a row left out of the stages fails.
  std::size_t next = 0;
  std::vector<std::string_view> names;
  for (const DetectionStage& stage : kDetectionStages) {
    EXPECT_EQ(stage.first_row, next);
    next += stage.row_count;
    names.push_back(stage.name);
  }
  EXPECT_EQ(next, kDetectorTable.size());
  // Nine stages cover twelve rows, so a stage may hold more than one row and a stage number is not
  // a row number.
  EXPECT_EQ(names, (std::vector<std::string_view>{"regex", "literal", "anchored", "trigger", "signature",
                                                  "legal_form", "name_corpus", "address_seed",
                                                  "structured_document_data"}));
  EXPECT_EQ(detector_id_name(DetectorId::StructuredDocumentData), "StructuredDocumentData");
  EXPECT_EQ(input_id_name(DenyListEntities), "DenyListEntities");
  EXPECT_EQ(input_id_name(LiteralMatches), "LiteralMatches");
}

TEST(DetectorTable, DeclaredInputsAndDependencies) {
  // Indexes the table by the number of the id, which works as long as the enum and the rows share
  // one order. The inputs are copied into a vector so that they compare by value, order included.
  const auto inputs = [](DetectorId id) {
    const auto& row = kDetectorTable[static_cast<std::size_t>(id)];
    return std::vector<InputId>(row.inputs.begin(), row.inputs.end());
  };
  EXPECT_EQ(inputs(DetectorId::Regex), (std::vector<InputId>{RegexMatches, FullText, RegexMeta}));
  EXPECT_EQ(inputs(DetectorId::DenyList),
            (std::vector<InputId>{LiteralMatches, DenyListData, InputId::SignatureData, FullText}));
  // The legal-form detector reads its legal-form data, so its row declares it.
  EXPECT_EQ(inputs(DetectorId::LegalForm), (std::vector<InputId>{RegexMatches, FullText, InputId::LegalFormData}));
  EXPECT_EQ(inputs(DetectorId::StructuredDocumentData), (std::vector<InputId>{FullText}));
  const auto& seed = kDetectorTable[static_cast<std::size_t>(DetectorId::AddressSeed)];
  // Pins how many rows the address seed depends on, not which ones; a new dependency must be
  // counted here too.
  EXPECT_EQ(seed.dependencies.size(), 9u);
  EXPECT_EQ(seed.support_data.size(), 1u);
  EXPECT_EQ(seed.support_data[0], SupportDataId::AddressSeed);
}

// Declarations for hand-made rows.
constexpr InputId kLiteralAndText[] = {LiteralMatches, FullText};
constexpr InputId kTextOnly[] = {FullText};
// Breaks the "exactly once" part of the contract: the same domain is listed two times.
constexpr InputId kTextTwice[] = {FullText, FullText};
// RegexMeta does not count as a growing input, so it may be declared as an input but not as a
// scaling domain.
constexpr InputId kRegexMetaDomain[] = {FullText, RegexMeta};
constexpr InputId kTextAndRegexMatches[] = {FullText, RegexMatches};
// Holds FullText, so a row that uses it both as inputs and as scaling domains keeps the complexity
// contract and the walk gets as far as its gate.
constexpr InputId kNone[] = {FullText};

// Counts the calls of counting_gate. It outlives a test, so a test sets it to 0 before the walk.
int g_gate_calls = 0;
std::expected<bool, CoreError> counting_gate(const DetectorContext&) {
  ++g_gate_calls;
  return true;
}
// Opens if the context lets it read the literal matches and otherwise hands on the context's
// error, which then fails the whole walk instead of just closing the gate.
std::expected<bool, CoreError> gate_reads_literals(const DetectorContext& ctx) {
  auto matches = ctx.literal_matches();
  if (!matches) return std::unexpected(matches.error());
  return true;
}
std::expected<bool, CoreError> gate_yes(const DetectorContext&) { return true; }
std::expected<bool, CoreError> gate_no(const DetectorContext&) { return false; }

// Emits one finding over byte 0..1, the "a" of the Fixture's "abc", and reports 7 microseconds, a
// fixed time that a test can recognise in the walk's output.
std::expected<DetectorOutput, CoreError> run_one_finding(const DetectorContext& ctx, const DependencyView&,
                                                         DiagnosticsCollector*) {
  Finding f;
  f.label = "x";
  f.start = 0;
  f.end = 1;
  f.text = "a";
  return emit_rule_findings({f}, 7);
}
// Copies the findings of the Regex row into its own output. If the dependency is declared, the
// number of findings in this row's output shows that the read went through; if not, the error is
// passed on.
std::expected<DetectorOutput, CoreError> run_reads_regex_dependency(const DetectorContext&, const DependencyView& deps,
                                                                    DiagnosticsCollector*) {
  auto findings = deps.findings_of(DetectorId::Regex);
  if (!findings) return std::unexpected(findings.error());
  return emit_rule_findings(Findings(findings->begin(), findings->end()), 0);
}

// Builds a row without dependencies or support data; tests that need them set them on the result.
// The arrays behind the spans are not copied, so they must outlive the row. The event code stays
// EntityGazetteer whatever id is given.
DetectorSpec row(DetectorGate gate, DetectorRun run, std::span<const InputId> inputs,
                 std::span<const InputId> scaling, DetectorId id = DetectorId::Gazetteer) {
  return DetectorSpec{gate, run, inputs, {}, {}, scaling, EventCode::EntityGazetteer, id};
}

// Members are initialised in the order of declaration, so text has to stand before view, which is
// built from it.
struct Fixture {
  std::string text = "abc";
  TextView view{text};
  SearchMatchLists matches;
  DetectionData data;
};

// All five bad rows give the same message, so the name printed with a failure tells them apart. In
// "growing input without domain" the row reads LiteralMatches and FullText but lists only FullText
// as a domain.
TEST(ComplexityContract, Violations) {
  const std::string message =
      "Static data field 'detector complexity contract' is invalid: detector Gazetteer must declare each growing "
      "input exactly once as an additive scaling domain";
  const std::vector<std::pair<const char*, DetectorSpec>> bad = {
      {"FullText twice", row(gate_yes, run_one_finding, kTextOnly, kTextTwice)},
      {"RegexMeta as a domain", row(gate_yes, run_one_finding, kTextOnly, kRegexMetaDomain)},
      {"domain not among inputs", row(gate_yes, run_one_finding, kTextOnly, kTextAndRegexMatches)},
      {"growing input without domain", row(gate_yes, run_one_finding, kLiteralAndText, kTextOnly)},
      {"no domains for a growing input", row(gate_yes, run_one_finding, kTextOnly, {})},
  };
  for (const auto& [name, spec] : bad) {
    auto checked = check_complexity_contract(spec);
    ASSERT_FALSE(checked.has_value()) << name;
    EXPECT_EQ(checked.error().message(), message) << name;
  }
  // Both growing inputs are listed once each as inputs and as domains, which is the form the
  // contract accepts.
  EXPECT_TRUE(check_complexity_contract(row(gate_yes, run_one_finding, kLiteralAndText, kLiteralAndText)));
  // A row with no growing input may declare no domain.
  constexpr InputId kFixed[] = {RegexMeta};
  EXPECT_TRUE(check_complexity_contract(row(gate_yes, run_one_finding, kFixed, {})));
}

// A row that breaks the contract must fail before its gate runs. The counting gate would open, so
// a count of 0 shows that it was not asked.
TEST(ComplexityContract, CheckedBeforeTheGate) {
  Fixture fx;
  g_gate_calls = 0;
  // LiteralMatches is an input without a scaling domain here, which is the breach the walk has to
  // notice.
  const DetectorSpec rows[] = {row(counting_gate, run_one_finding, kLiteralAndText, kTextOnly)};
  auto walked = walk_detector_rows(rows, fx.data, fx.matches, fx.view, nullptr);
  ASSERT_FALSE(walked.has_value());
  EXPECT_EQ(walked.error().field(), "detector complexity contract");
  EXPECT_EQ(g_gate_calls, 0);
}

TEST(DeclaredAccess, UndeclaredInputAndDependency) {
  Fixture fx;
  // The row declares FullText alone while its gate asks for the literal matches, so the error
  // comes out of the gate and the run is not reached.
  const DetectorSpec gate_rows[] = {row(gate_reads_literals, run_one_finding, kNone, kNone)};
  auto walked = walk_detector_rows(gate_rows, fx.data, fx.matches, fx.view, nullptr);
  ASSERT_FALSE(walked.has_value());
  EXPECT_EQ(walked.error().message(),
            "Static data field 'detector rule inputs' is invalid: detector Gazetteer accessed undeclared input "
            "LiteralMatches");

  // The Regex row runs first and does have a finding. The second row still may not read it:
  // running earlier is not enough, the dependency must be declared.
  const DetectorSpec dep_rows[] = {row(gate_yes, run_one_finding, kNone, kNone, DetectorId::Regex),
                                   row(gate_yes, run_reads_regex_dependency, kNone, kNone, DetectorId::NameCorpus)};
  walked = walk_detector_rows(dep_rows, fx.data, fx.matches, fx.view, nullptr);
  ASSERT_FALSE(walked.has_value());
  EXPECT_EQ(walked.error().message(),
            "Static data field 'detector rule dependencies' is invalid: detector NameCorpus accessed undeclared "
            "dependency Regex");

  constexpr DetectorId kRegexDependency[] = {DetectorId::Regex};
  DetectorSpec reader = row(gate_yes, run_reads_regex_dependency, kNone, kNone, DetectorId::NameCorpus);
  // The one change from the failing pair above, so the success below is due to this declaration.
  reader.dependencies = kRegexDependency;
  const DetectorSpec declared_rows[] = {row(gate_yes, run_one_finding, kNone, kNone, DetectorId::Regex), reader};
  walked = walk_detector_rows(declared_rows, fx.data, fx.matches, fx.view, nullptr);
  ASSERT_TRUE(walked.has_value());
  ASSERT_EQ(walked->size(), 2u);
  EXPECT_EQ((*walked)[1].findings.size(), 1u);  // read through the declared dependency
}

// Declaring a support part also declares the input that stands for it: the LegalForm part opens
// LegalFormData and leaves TriggerData closed.
TEST(DeclaredAccess, SupportPartDeclaresItsInput) {
  Fixture fx;
  constexpr SupportDataId kLegalFormPart[] = {SupportDataId::LegalForm};
  DetectorSpec spec = row(gate_yes, run_one_finding, kNone, kNone, DetectorId::LegalForm);
  const DetectorContext bare(fx.data, fx.matches, fx.view, spec);
  EXPECT_FALSE(bare.require(InputId::LegalFormData).has_value());
  // The check on the bare context comes before this change, so it holds whether a context copies
  // its row or refers to it.
  spec.support_data = kLegalFormPart;
  const DetectorContext with_part(fx.data, fx.matches, fx.view, spec);
  EXPECT_TRUE(with_part.require(InputId::LegalFormData).has_value());
  EXPECT_FALSE(with_part.require(InputId::TriggerData).has_value());
}

// Separates two outcomes a detector must not confuse: a declared part that is not loaded is a
// success holding a null pointer, while an undeclared part is an error.
TEST(DeclaredAccess, SupportPartAccessors) {
  Fixture fx;
  DetectorSpec spec = kDetectorTable[static_cast<std::size_t>(DetectorId::LegalForm)];
  const DetectorContext no_support(fx.data, fx.matches, fx.view, spec);
  auto absent = no_support.legal_form_data();
  ASSERT_TRUE(absent.has_value());
  EXPECT_EQ(*absent, nullptr);
  // text() gives the detail alone, without the "Static data field ... is invalid" frame that
  // message() puts around it.
  EXPECT_EQ(no_support.trigger_data().error().text(), "detector LegalForm accessed undeclared input TriggerData");

  SupportData support;
  // The leading qualification names the struct. Inside this namespace the bare name would find the
  // InputId enumerator brought in by the using enum above.
  support.legal_form_data.data = std::make_shared<const ::vk::core::LegalFormData>();
  fx.data.support = &support;
  const DetectorContext with_support(fx.data, fx.matches, fx.view, spec);
  // Compares addresses: the accessor gives out the shared object itself, not a copy.
  EXPECT_EQ(with_support.legal_form_data().value(), support.legal_form_data.data.get());
}

// A closed gate still leaves an output in its row's place, with the id set, so that outputs and
// rows keep the same positions.
TEST(Walk, ClosedGateRecordsNoFindingsAndZeroTime) {
  Fixture fx;
  const DetectorSpec rows[] = {row(gate_no, run_one_finding, kNone, kNone, DetectorId::Regex),
                               row(gate_yes, run_one_finding, kNone, kNone, DetectorId::Country)};
  auto walked = walk_detector_rows(rows, fx.data, fx.matches, fx.view, nullptr);
  ASSERT_TRUE(walked.has_value());
  ASSERT_EQ(walked->size(), 2u);
  EXPECT_EQ((*walked)[0], (DetectorOutput{.findings = {}, .elapsed_us = 0, .id = DetectorId::Regex}));
  // The run stub passes no id to emit_rule_findings, so the id seen here was put in by the walk
  // from the row.
  EXPECT_EQ((*walked)[1].id, DetectorId::Country);
  EXPECT_EQ((*walked)[1].elapsed_us, 7u);
  EXPECT_EQ((*walked)[1].findings.size(), 1u);
}

// What each row saw of the three match lists when it ran: their sizes.
std::vector<std::array<std::size_t, 3>> g_seen;
// Points at the lists of the running test's fixture. The run stub looks at them directly, since a
// context would refuse the lists its row does not declare.
const SearchMatchLists* g_lists = nullptr;
// Notes the list sizes at the moment its row runs and emits nothing, so g_seen gets one entry for
// each open row.
std::expected<DetectorOutput, CoreError> run_noting_lists(const DetectorContext&, const DependencyView&,
                                                          DiagnosticsCollector*) {
  g_seen.push_back({g_lists->regex.size(), g_lists->custom_regex.size(), g_lists->literal.size()});
  return emit_rule_findings({}, 0);
}

// Given the lists to release, the walk frees each once the last row that
// declares it has run (a closed gate counts as done), and not before; the
// rows' findings are those of a walk that keeps them.
TEST(Walk, MatchListsFreedAfterTheirLastReader) {
  constexpr InputId kRegexAndText[] = {RegexMatches, FullText};
  constexpr InputId kLiteralText[] = {LiteralMatches, FullText};
  constexpr InputId kCustomText[] = {CustomRegexMatches, FullText};
  // The sizes stand in the order regex, custom regex, literal, with one triple for each row whose
  // gate opens; a closed row adds none.
  struct Case {
    const char* name;
    std::vector<DetectorSpec> rows;
    std::vector<std::array<std::size_t, 3>> seen_released;
  };
  // In "read again later" the custom list has no reader and is 0 from the start. The regex list
  // keeps its 2 matches until the third row has run, while the 4 literal matches go after the
  // second, so that row sees {2, 0, 0}.
  const std::vector<Case> cases = {
      {"each read once",
       {row(gate_yes, run_noting_lists, kRegexAndText, kRegexAndText),
        row(gate_yes, run_noting_lists, kCustomText, kCustomText),
        row(gate_yes, run_noting_lists, kLiteralText, kLiteralText),
        row(gate_yes, run_noting_lists, kTextOnly, kTextOnly)},
       {{2, 3, 4}, {0, 3, 4}, {0, 0, 4}, {0, 0, 0}}},
      {"read again later",
       {row(gate_yes, run_noting_lists, kRegexAndText, kRegexAndText),
        row(gate_yes, run_noting_lists, kLiteralText, kLiteralText),
        row(gate_yes, run_noting_lists, kRegexAndText, kRegexAndText)},
       {{2, 0, 4}, {2, 0, 4}, {2, 0, 0}}},
      {"last reader's gate closed",
       {row(gate_yes, run_noting_lists, kRegexAndText, kRegexAndText),
        row(gate_no, run_noting_lists, kRegexAndText, kRegexAndText),
        row(gate_yes, run_noting_lists, kLiteralText, kLiteralText)},
       {{2, 0, 4}, {0, 0, 4}}},
      {"no reader", {row(gate_yes, run_noting_lists, kTextOnly, kTextOnly)}, {{0, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool release : {false, true}) {
      // A new fixture for each pass, because a releasing walk leaves the lists empty.
      Fixture fx;
      // Three different sizes, so that a triple shows which list was freed.
      fx.matches.regex.resize(2);
      fx.matches.custom_regex.resize(3);
      fx.matches.literal.resize(4);
      g_lists = &fx.matches;
      g_seen.clear();
      // The lists to release are the same object the walk reads from; a null pointer tells it to
      // keep them.
      auto walked = walk_detector_rows(c.rows, fx.data, fx.matches, fx.view, nullptr,
                                       release ? &fx.matches : nullptr);
      ASSERT_TRUE(walked.has_value());
      EXPECT_EQ(walked->size(), c.rows.size());
      if (release) {
        EXPECT_EQ(g_seen, c.seen_released);
        EXPECT_EQ(fx.matches, SearchMatchLists{});
        // An empty list could still hold its block. A capacity of 0 shows that the memory was
        // given back too.
        EXPECT_EQ(fx.matches.literal.capacity(), 0u);
      } else {
        // A walk that keeps the lists shows the full sizes to every row that runs; the expected
        // length is the number of open rows in the case.
        const std::vector<std::array<std::size_t, 3>> whole(c.seen_released.size(), {2, 3, 4});
        EXPECT_EQ(g_seen, whole);
        EXPECT_EQ(fx.matches.literal.size(), 4u);
      }
    }
  }
  // The fixture it pointed to is gone by now, so the pointer must not stay set.
  g_lists = nullptr;
}

// A span may be empty, such as 2..2, but its end may not lie before its start. One reversed span,
// 7..3, fails the list as a whole, including the good findings before and after it.
TEST(EmitRuleFindings, ReversedSpanDropsTheList) {
  EXPECT_TRUE(emit_rule_findings({}, 3).value().findings.empty());
  Finding ok;
  ok.start = 2;
  ok.end = 2;
  Finding reversed;
  reversed.start = 7;
  reversed.end = 3;
  auto emitted = emit_rule_findings({ok, reversed, ok}, 5);
  ASSERT_FALSE(emitted.has_value());
  EXPECT_EQ(emitted.error().message(), "Static data field 'rule findings' is invalid: rule emitted a reversed span: 7..3");
  auto kept = emit_rule_findings({ok, ok}, 5);
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(kept->findings.size(), 2u);
  EXPECT_EQ(kept->elapsed_us, 5u);
}

// An empty list means no filter. Otherwise the label must match an entry exactly, case included:
// "Person" is not "person".
TEST(LabelFilter, EmptyListWantsEverything) {
  const std::vector<std::string> none;
  const std::vector<std::string> some = {"person", "credit card number"};
  EXPECT_TRUE(label_wanted(none, "anything"));
  EXPECT_TRUE(label_wanted(some, "credit card number"));
  EXPECT_FALSE(label_wanted(some, "Person"));
}

}  // namespace
}  // namespace vk::core
