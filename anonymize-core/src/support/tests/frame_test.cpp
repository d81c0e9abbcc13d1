// The support-data frame: nine parts built in parallel, collected in id
// order, with their events and the first failure by id.
#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <thread>

#include <vk/core/support_data.hpp>

#include "frame.hpp"

namespace vk::core {
namespace {

// Inputs with no section set are a success, not an error. Each part is then absent, yet it still
// reports an event with a zero count, so the event list keeps nine entries whatever was
// configured.
TEST(SupportDataFrame, EmptyConfigurationGivesNineAbsentPartsAndNineZeroEvents) {
  auto built = build_support_data_timed(SupportDataInputs{}, /*collect_events=*/true);
  ASSERT_TRUE(built.has_value()) << built.error().message();
  for (std::size_t i = 0; i < kSupportPartCount; ++i) {
    const auto id = static_cast<SupportDataId>(i);
    EXPECT_FALSE(built->data.has(id)) << kSupportPartNames[i];
    EXPECT_EQ(built->data.item_count(id), 0u);
  }
  EXPECT_EQ(built->data.total_item_count, 0u);
  ASSERT_TRUE(built->events.has_value());
  ASSERT_EQ(built->events->size(), kSupportPartCount);
  for (std::size_t i = 0; i < kSupportPartCount; ++i) {
    const DiagnosticsEvent& e = (*built->events)[i];
    // Event codes run consecutively in id order from 18, so part 0 has code 18 and part 8 has code
    // 26. Reordering the ids or the codes on their own breaks this.
    EXPECT_EQ(static_cast<std::size_t>(e.code), 18 + i);
    EXPECT_EQ(e.kind, EventDetailKind::StageSummary);
    EXPECT_EQ(e.count, 0u);
    EXPECT_TRUE(e.elapsed_us.has_value());
    EXPECT_EQ(event_phase(e.code), EventPhase::Prepare);
    // The six optional details must all stay unset; one that is set makes the whole expression
    // true.
    EXPECT_FALSE(e.input_bytes || e.slot || e.pattern_count || e.label || e.start || e.artifact_count);
  }
  EXPECT_EQ(event_stage_name((*built->events)[0].code), "prepare.hotword-data");
  EXPECT_EQ(event_stage_name((*built->events)[8].code), "prepare.signature-data");
}

// With events off the list is absent, not empty, so a caller can tell it from a run that collected
// events.
TEST(SupportDataFrame, EventsOffGivesNoEventList) {
  auto built = build_support_data_timed(SupportDataInputs{}, /*collect_events=*/false);
  ASSERT_TRUE(built.has_value());
  EXPECT_FALSE(built->events.has_value());
}

TEST(SupportDataFrame, PartsCarryTheirCountsAndTheTotal) {
  SupportDataInputs in;
  in.zone_data = config::BindingZoneData{{{"^Article", "i"}}, {}};
  in.name_corpus_data = CoreNameCorpusData{};
  in.name_corpus_data->first_names = {"Anna", "Jan"};
  in.name_corpus_data->surnames = {"Novak"};
  in.name_corpus_data->mode = config::NameCorpusMode::Full;
  in.address_seed_data = config::BindingAddressSeedData{};
  in.address_seed_data->boundary_words = {"Suite"};
  in.document_heading_words = {"agreement"};
  in.legal_form_data = CoreLegalFormData{};
  in.legal_form_data->suffixes = {"GmbH"};
  auto built = build_support_data_timed(std::move(in), true);
  ASSERT_TRUE(built.has_value()) << built.error().message();
  const SupportData& d = built->data;
  EXPECT_EQ(d.zone_data.item_count, 1u);
  // Two first names and one surname make 3; the mode adds nothing to the count.
  EXPECT_EQ(d.name_corpus_data.item_count, 3u);
  EXPECT_EQ(d.name_corpus_data.data->mode, config::NameCorpusMode::Full);
  EXPECT_EQ(d.address_seed_data.item_count, 1u);
  // Only the suffix "GmbH" counts here. The boundary and heading words handed over from other
  // sections enter the set checked below without raising this number.
  EXPECT_EQ(d.legal_form_data.item_count, 1u);
  // The legal-form builder got the boundary words and the heading words.
  EXPECT_TRUE(d.legal_form_data.data->boundary_heading_words.contains("suite"));
  EXPECT_TRUE(d.legal_form_data.data->boundary_heading_words.contains("agreement"));
  // One zone pattern, three names, one boundary word and one suffix give 1 + 3 + 1 + 1 = 6. The
  // document heading word is in no part's count.
  EXPECT_EQ(d.total_item_count, 6u);
  EXPECT_EQ((*built->events)[4].count, 1u);
  EXPECT_EQ((*built->events)[7].count, 3u);
  EXPECT_FALSE(d.has(SupportDataId::Trigger));
}

TEST(SupportDataFrame, HotwordRulesBuildPartZero) {
  SupportDataInputs in;
  in.hotword_data = vk::prepared::CoreHotwordData{};
  in.hotword_data->rules = {config::BindingHotwordRule{{"born", "nar."}, {"date"}, 0.2, std::nullopt, 30, 0},
                            config::BindingHotwordRule{{"IBAN"}, {"iban"}, 0.3, std::nullopt, 20, 0}};
  auto built = build_support_data_timed(std::move(in), true);
  ASSERT_TRUE(built.has_value()) << built.error().message();
  ASSERT_NE(built->data.hotword_data.data, nullptr);
  // The count is of rules, not of hotwords: three hotwords in two rules give 2.
  EXPECT_EQ(built->data.hotword_data.item_count, 2u);
  EXPECT_EQ((*built->events)[0].count, 2u);
  ASSERT_TRUE(built->data.hotword_data.data->compiled.has_value());
  // One entry per hotword, holding the index of its rule: "born" and "nar." both point at rule 0,
  // "IBAN" at rule 1.
  EXPECT_EQ(built->data.hotword_data.data->compiled->pattern_rule_indices, (std::vector<std::uint32_t>{0, 0, 1}));

  SupportDataInputs bad;
  bad.hotword_data = vk::prepared::CoreHotwordData{};
  // An empty hotword is refused and fails the whole build, with the path of the offending list as
  // the error's field.
  bad.hotword_data->rules = {config::BindingHotwordRule{{""}, {"date"}, 0.2, std::nullopt, 30, 0}};
  auto failed = build_support_data(std::move(bad));
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().field(), "hotword_data.rules.hotwords");
}

TEST(SupportDataFrame, TheLowestFailingPartIsReported) {
  SupportDataInputs in;
  // "(" is an unclosed group and cannot compile, so the zone part and the coreference part both
  // fail. The parts are built in parallel, so the error must be picked by id and not by which
  // builder finishes first.
  in.zone_data = config::BindingZoneData{{{"(", ""}}, {}};
  in.coreference_data = config::BindingCoreferenceData{};
  in.coreference_data->definition_patterns = {{"(", ""}};
  auto built = build_support_data_timed(std::move(in), true);
  ASSERT_FALSE(built.has_value());
  EXPECT_EQ(built.error().kind(), CoreErrorKind::StaticDataFieldInvalid);
  EXPECT_EQ(built.error().field(), "zone_data.section_heading_patterns");
}

TEST(SupportDataFrame, AThrowingBuilderBecomesAnErrorNamingItsPart) {
  std::array<support_frame::PartTask, kSupportPartCount> tasks;
  // All tasks start out succeeding, so only the two replaced below can fail.
  for (auto& t : tasks) t = [] { return std::expected<void, CoreError>(); };
  // An exception leaving a thread's function would end the process, so the runner has to catch it
  // and turn it into an error. Task 8 fails in the ordinary way at the same time, and the thrown
  // failure of task 7 still wins by its lower id.
  tasks[7] = []() -> std::expected<void, CoreError> { throw std::runtime_error("boom"); };
  tasks[8] = []() -> std::expected<void, CoreError> {
    return std::unexpected(CoreError::static_data_field_invalid("signature_data.party_role_name_evidence", "x"));
  };
  auto run = support_frame::run_part_tasks(tasks);
  ASSERT_FALSE(run.has_value());
  // The part name comes from the task's position, and the text is fixed: "boom" does not appear in
  // it.
  EXPECT_EQ(run.error().message(), "Static data field 'name_corpus_data' is invalid: support data builder panicked");
}

TEST(SupportDataFrame, EveryTaskRunsEvenAfterAnEarlyFailure) {
  std::array<support_frame::PartTask, kSupportPartCount> tasks;
  // Elements of a std::array<bool> are separate memory locations, so tasks may set their own flags
  // at the same time without a lock. A std::vector<bool> packs its bits and would race here.
  std::array<bool, kSupportPartCount> ran{};
  for (std::size_t i = 0; i < kSupportPartCount; ++i)
    tasks[i] = [&ran, i]() -> std::expected<void, CoreError> {
      ran[i] = true;
      // The lowest task fails, so its error is already the one to report; the other eight must run
      // all the same.
      if (i == 0) return std::unexpected(CoreError::static_data_field_required("hotword_data"));
      return {};
    };
  auto run = support_frame::run_part_tasks(tasks);
  ASSERT_FALSE(run.has_value());
  EXPECT_EQ(run.error().field(), "hotword_data");
  for (bool r : ran) EXPECT_TRUE(r);
}

TEST(SupportDataFrame, TotalItemCountSaturates) {
  SupportData d;
  // A plain 64-bit sum of max - 1 and 5 would wrap round to 3; the total has to stop at max
  // instead.
  d.trigger_data.item_count = std::numeric_limits<std::uint64_t>::max() - 1;
  d.signature_data.item_count = 5;
  EXPECT_EQ(support_frame::total_item_count(d), std::numeric_limits<std::uint64_t>::max());
}

// The built parts are only read afterwards, by any number of runs at once:
// every thread must see the answers of a single-threaded search.
TEST(SupportDataFrame, BuiltPartsAreSearchedFromManyThreadsAtOnce) {
  SupportDataInputs in;
  in.zone_data = config::BindingZoneData{{{"^article\\s+\\d+", "im"}}, {}};
  in.address_seed_data = config::BindingAddressSeedData{};
  in.address_seed_data->boundary_words = {"Suite", "in witness of"};
  in.us_state_abbreviations = {"CA", "NY"};
  in.trigger_data = CoreTriggerData{};
  // One plain pattern and one with a lookahead, so that both kinds of trigger pattern are searched
  // from several threads.
  for (const char* pattern : {"\\d+", "(?=A)\\w+"}) {
    config::BindingTriggerRule rule;
    rule.strategy = config::trigger_strategy::MatchPattern{pattern, "i"};
    in.trigger_data->rules.push_back(std::move(rule));
  }
  auto built = build_support_data(std::move(in));
  ASSERT_TRUE(built.has_value()) << built.error().message();
  const SupportData& data = *built;
  const std::string text = "Intro\nArticle 12 Suite 5, in witness of Albany, NY";
  auto answers = [&] {
    std::vector<std::size_t> out;
    // The results of find are dereferenced unchecked, so the text must contain a match for each.
    // "Article" begins at offset 6, after "Intro" and the newline, and "^" matches there only
    // because of the "m" flag.
    out.push_back(data.zone_data.data->section_heading_patterns[0].find(text)->start);
    out.push_back(find_words(*data.address_seed_data.data->boundary_word_engine, text)->size());
    out.push_back(data.address_seed_data.data->state_pattern->find(text)->start);
    out.push_back(section_number_pattern()->is_match(vk::regex::Input(std::string_view("5.1"))));
    for (const TriggerRule& rule : data.trigger_data.data->rules)
      out.push_back(match_prefix(*std::get<trigger::MatchPattern>(rule.strategy).matcher, "Abc 12").value_or(99));
    return out;
  };
  // The reference answers are taken on this thread before any reader starts.
  const auto expected = answers();
  // The eight result slots exist before the threads do and the vector never grows, so each
  // reader's reference stays valid and no two readers write to the same slot.
  std::vector<std::vector<std::size_t>> seen(8);
  {
    // The jthreads join when this vector is destroyed at the end of the block. The block must
    // close before the slots are read.
    std::vector<std::jthread> readers;
    for (auto& s : seen)
      readers.emplace_back([&] {
        // Each round overwrites the slot, so the comparison sees the last of 50; the repeats keep
        // the readers overlapping.
        for (int i = 0; i < 50; ++i) s = answers();
      });
  }
  for (const auto& s : seen) EXPECT_EQ(s, expected);
}

TEST(SupportDataFrame, PartNamesAndEventCodesFollowTheIds) {
  EXPECT_EQ(support_part_name(SupportDataId::AddressContext), "address_context_data");
  EXPECT_EQ(support_event_code(SupportDataId::Hotword), EventCode::PrepareHotwordData);
  EXPECT_EQ(support_event_code(SupportDataId::Signature), EventCode::PrepareSignatureData);
  EXPECT_EQ(support_event_code(SupportDataId::Coreference), EventCode::PrepareCoreferenceData);
}

}  // namespace
}  // namespace vk::core
