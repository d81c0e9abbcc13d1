// The rule-file table: sorted names, exact lookup, the owning fixture table.

#include <gtest/gtest.h>

#include <string>

#include "vk/rules/rule_files.hpp"

namespace vk::rules {
namespace {

// Strict order also rules out duplicate names, and looking up each name must give back that same
// entry's text.
TEST(CompiledRuleFiles, NamesAreStrictlyAscendingPlainJsonNames) {
  const auto files = compiled_rule_files().files();
  for (std::size_t i = 0; i < files.size(); ++i) {
    EXPECT_TRUE(files[i].name.ends_with(".json")) << files[i].name;
    // The first entry has no predecessor, so the comparison starts at index 1.
    if (i > 0) EXPECT_LT(files[i - 1].name, files[i].name);
    EXPECT_EQ(find_embedded_rule_file(files[i].name), files[i].text);
  }
}

TEST(RuleFilesLookup, FindsExactNamesOnly) {
  FixtureRuleFiles fixture;
  // Names go in unsorted, so the lookups must not depend on insertion order.
  fixture.set("triggers.pt-br.json", "[]");
  fixture.set("manifest.json", "{\"languages\":{}}");
  fixture.set("address-boundaries.json", "{}");
  fixture.set("year-words.json", "{\"_comment\":\"x\"}");
  const RuleFiles files = fixture.view();
  EXPECT_EQ(files.find("manifest.json"), "{\"languages\":{}}");
  EXPECT_EQ(files.find("year-words.json"), "{\"_comment\":\"x\"}");
  // Near misses in case, extension, path, trailing space and length; "0.json" sorts before every
  // stored name and "zzz.json" after them all, covering both ends.
  for (const char* name : {"Manifest.json", "manifest", "./manifest.json", "", "0.json", "zzz.json",
                           "triggers.pt.json", "manifest.json ", "triggers.pt-br.jso"})
    EXPECT_FALSE(files.find(name).has_value()) << name;
}

TEST(RuleFilesLookup, FixtureKeepsOrderAndReplacesRepeatedNames) {
  FixtureRuleFiles fixture;
  fixture.set("b.json", "1");
  fixture.set("a.json", "2");
  // Sorts after "a.json", because '.' (0x2E) is below 'b' (0x62).
  fixture.set("ab.json", "3");
  fixture.set("b.json", "4");
  const RuleFiles files = fixture.view();
  // Stops the test on a wrong size, since the indexing below needs three entries.
  ASSERT_EQ(files.files().size(), 3u);
  EXPECT_EQ(files.files()[0].name, "a.json");
  EXPECT_EQ(files.files()[1].name, "ab.json");
  EXPECT_EQ(files.files()[2].name, "b.json");
  EXPECT_EQ(files.find("b.json"), "4");
}

}  // namespace
}  // namespace vk::rules
