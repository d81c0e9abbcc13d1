// Warm-up of lazily compiled regex sets: which engines it leaves pending, and
// what a search after it still has to compile.
#include <vk/config.hpp>
#include <vk/prepared/artifacts.hpp>
#include <vk/prepared/section_loading.hpp>
#include <vk/search/parallel.hpp>

#include <gtest/gtest.h>

#include <string>

namespace vk::prepared {
namespace {

// Runs the JSON text through parse, convert and load, as each step takes over the result of the
// one before. The core is moved out of the loaded sections, so the caller owns it.
PreparedSearchCore load(std::string_view json) {
  auto parsed = vk::config::parse_prepared_search_config_json(json);
  EXPECT_TRUE(parsed.has_value()) << json;
  auto config = convert_binding_search_config(std::move(*parsed));
  EXPECT_TRUE(config.has_value());
  auto loaded = load_prepared_search_sections(std::move(*config));
  EXPECT_TRUE(loaded.has_value()) << (loaded ? "" : loaded.error().message());
  return std::move(loaded->core);
}

// Regex patterns, `lazy` of them lazy (each its own engine), the rest plain.
std::string regex_config(int lazy, int plain) {
  // With one lazy and one plain pattern the rows are w0[a-z]+ carrying "lazy":true and w1[a-z]+
  // without it. The index keeps the patterns distinct, and the lazy ones come first.
  std::string patterns, meta;
  for (int i = 0; i < lazy + plain; ++i) {
    // The comma operator puts both appends under the one condition, so the two arrays stay in
    // step, with one meta entry per pattern.
    if (i > 0) patterns += ",", meta += ",";
    patterns += R"({"kind":"regex","pattern":"w)" + std::to_string(i) + R"([a-z]+")" + (i < lazy ? R"(,"lazy":true})" : "}");
    meta += R"({"label":"x","score":1})";
  }
  // The regex slice has to span both kinds, so its end is the sum: 3 lazy and 2 plain give 0 to 5.
  const std::string n = std::to_string(lazy + plain);
  return R"({"regex_patterns":[)" + patterns + R"(],"slices":{"regex":{"start":0,"end":)" + n +
         R"(}},"regex_meta":[)" + meta + "]}";
}

// Walks the groups of every engine family, so an engine left pending outside the regex family
// would be counted too.
std::size_t pending_engines(const PreparedSearchCore& core) {
  std::size_t n = 0;
  for (std::size_t f = 0; f < kEngineFamilyCount; ++f)
    for (const EngineGroup& g : core.search_indexes.groups(static_cast<EngineFamily>(f)))
      for (const auto& e : g.engines) n += vk::search::engine_pending(e) ? 1 : 0;
  return n;
}

// The flag belongs to the group, not to its engines, so it is checked apart from the pending
// count. With no groups at all the result would be true.
bool every_group_ready(const PreparedSearchCore& core) {
  for (std::size_t f = 0; f < kEngineFamilyCount; ++f)
    for (const EngineGroup& g : core.search_indexes.groups(static_cast<EngineFamily>(f)))
      if (!g.lazy_ready.is_set()) return false;
  return true;
}

// 3 lazy engines compile on the job thread, 6 on workers; either way none
// stays pending and a later search finds nothing left to compile.
class WarmUp : public ::testing::TestWithParam<int> {};

TEST_P(WarmUp, CompilesEveryLazySetAndMarksGroupsReady) {
  const PreparedSearchCore core = load(regex_config(GetParam(), 2));
  // Only the lazy patterns are pending after loading; the two plain ones add nothing to the count.
  ASSERT_EQ(pending_engines(core), static_cast<std::size_t>(GetParam()));
  // Shows that at least one group exists with its flag unset, so the check after the warm-up
  // cannot pass vacuously.
  ASSERT_FALSE(every_group_ready(core));

  vk::core::DiagnosticsCollector sink;
  ASSERT_TRUE(warm_up_search_indexes(core, &sink).has_value());
  EXPECT_EQ(pending_engines(core), 0u);
  EXPECT_TRUE(every_group_ready(core));

  // Stops the test here on a wrong size, because the lines below index the events.
  ASSERT_EQ(sink.events.size(), 6u);
  const vk::core::EventCode codes[] = {vk::core::EventCode::WarmRegex, vk::core::EventCode::WarmCustomRegex,
                                       vk::core::EventCode::WarmLegalFormSearch,
                                       vk::core::EventCode::WarmTriggerSearch, vk::core::EventCode::WarmLiteral,
                                       vk::core::EventCode::WarmTotal};
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(sink.events[i].code, codes[i]);
  // The count covers patterns, not engines compiled: 3 lazy and 2 plain report 5. The total in the
  // last event is the same, since the configuration holds regex patterns only.
  EXPECT_EQ(sink.events[0].count, static_cast<std::uint64_t>(GetParam() + 2));
  EXPECT_EQ(sink.events[5].count, static_cast<std::uint64_t>(GetParam() + 2));

  // A second warm-up finds nothing to do and reports the same counts.
  vk::core::DiagnosticsCollector again;
  ASSERT_TRUE(warm_up_search_indexes(core, &again).has_value());
  ASSERT_EQ(again.events.size(), 6u);
  EXPECT_EQ(again.events[0].count, sink.events[0].count);
}

INSTANTIATE_TEST_SUITE_P(PendingCounts, WarmUp, ::testing::Values(3, 4, 6));

TEST(WarmUp, WithoutLazyEnginesSetsEveryGroupAndCountsPatternMaps) {
  const PreparedSearchCore core = load(regex_config(0, 3));
  EXPECT_EQ(pending_engines(core), 0u);
  vk::core::DiagnosticsCollector sink;
  ASSERT_TRUE(warm_up_search_indexes(core, &sink).has_value());
  // The flags must be set even where nothing was pending.
  EXPECT_TRUE(every_group_ready(core));
  ASSERT_EQ(sink.events.size(), 6u);
  EXPECT_EQ(sink.events[0].count, 3u);
  for (std::size_t i = 1; i < 5; ++i) EXPECT_EQ(sink.events[i].count, 0u);
}

TEST(WarmUp, WithoutCollectorRecordsNothing) {
  const PreparedSearchCore core = load(regex_config(2, 0));
  // A null collector drops the events, not the compiling, as the pending count below shows.
  ASSERT_TRUE(warm_up_search_indexes(core, nullptr).has_value());
  EXPECT_EQ(pending_engines(core), 0u);
}

}  // namespace
}  // namespace vk::prepared
