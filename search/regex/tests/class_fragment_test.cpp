// A character class compiled once is kept and appended again, renumbered,
// wherever the same class occurs later (in any pattern of the process). The
// copy must be the very automaton a fresh compile builds, at any position in
// the NFA, forward and reversed, and must keep counting toward the size limit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hir.hpp"
#include "nfa.hpp"
#include "vk/search/regex.hpp"

namespace vk::regex {
namespace {

std::expected<detail::Nfa, Error> compile(const std::string& pattern, bool reverse,
                                          std::size_t limit = Options{}.size_limit) {
  auto parsed = detail::parse_pattern(pattern, Options{});
  EXPECT_TRUE(parsed) << pattern;
  std::vector<const detail::Hir*> hirs{parsed->hir.get()};
  return detail::compile_nfa(hirs, reverse, limit);
}

// Classes no other test of this program compiles, so the first compile below
// builds them and the second takes them from the kept copies.
struct ClassCase {
  const char* label;
  const char* cls;
};
const ClassCase kClasses[] = {
    {"scripts", R"([\x{0400}-\x{04FF}\x{1F300}-\x{1F3FF}\x{E9}q-t])"},
    {"negated", R"([^\x{201E}\x{201C}%])"},
    {"property", R"([\p{Lu}\x{1F600}-\x{1F601}])"},
    {"folded", R"((?i:[\x{17F}k\x{212A}\x{1E9E}]))"},
    {"many ascii", R"([a-cf-hk-mp-rt-vx-z])"},
};

TEST(ClassFragments, AKeptClassBuildsTheSameNfaAsAFreshCompile) {
  for (const ClassCase& c : kClasses) {
    for (bool reverse : {false, true}) {
      const std::string pattern = std::string("x") + c.cls + "yz" + c.cls + "+";
      auto fresh = compile(pattern, reverse);
      ASSERT_TRUE(fresh) << c.label;
      auto kept = compile(pattern, reverse);
      ASSERT_TRUE(kept) << c.label;
      EXPECT_EQ(fresh->dump(), kept->dump()) << c.label << (reverse ? " reversed" : "");
      EXPECT_EQ(fresh->memory, kept->memory) << c.label;
      // Elsewhere in an NFA: the same class after a longer prefix.
      auto later = compile(std::string("(?:ab|cd)e{2,3}") + c.cls, reverse);
      ASSERT_TRUE(later) << c.label;
    }
  }
}

TEST(ClassFragments, AKeptClassMatchesItsMembersWhereverItSits) {
  const std::vector<std::string> members = {"я", "Ѐ", "🌀", "🏿", "é", "r"};
  const std::vector<std::string> others = {"ա", "ԁ", "🐀", "e", "u", "\xE2\x80\x9E"};
  for (const char* prefix : {"", "w", "(?:ab|cd)e{2,3}"}) {
    auto re = Regex::compile(std::string(prefix) + kClasses[0].cls + "[0-9]" + kClasses[0].cls, Options{});
    ASSERT_TRUE(re) << prefix;
    const std::string lead = *prefix == '\0' ? "" : (*prefix == 'w' ? "w" : "cdee");
    for (const std::string& m : members) {
      const std::string text = "..." + lead + m + "7" + m + "..";
      auto found = re->find(text);
      ASSERT_TRUE(found) << prefix << " " << m;
      EXPECT_EQ(found->start, 3u) << prefix << " " << m;
      EXPECT_EQ(found->end, text.size() - 2) << prefix << " " << m;
    }
    for (const std::string& o : others) {
      EXPECT_FALSE(re->find("..." + lead + o + "7" + o + "..")) << prefix << " " << o;
    }
  }
}

TEST(ClassFragments, AKeptClassStillCountsTowardTheSizeLimit) {
  const std::string pattern = R"([\x{0600}-\x{06FF}\x{1F680}-\x{1F6FF}])";
  auto whole = compile(pattern, false);
  ASSERT_TRUE(whole);
  const std::size_t needed = whole->memory;
  // Now taken from the kept copy: one byte short of what it needs fails.
  auto short_by_one = compile(pattern, false, needed - 1);
  ASSERT_FALSE(short_by_one);
  EXPECT_EQ(short_by_one.error().kind, ErrorKind::SizeLimit);
  auto exact = compile(pattern, false, needed);
  EXPECT_TRUE(exact);
}

}  // namespace
}  // namespace vk::regex
