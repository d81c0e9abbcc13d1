// The classes of a value pattern's characters as a run tells them apart at
// each place of an anchored subject, as an automaton over the pattern's
// subject classes. Where a run stands decides which steps can test the next
// character: inside a capitalised word the name pattern tests a letter only
// as a letter, and only at a word's start against its particles. Two
// subjects whose characters give the same symbols from the start state on
// make the interpreter take the same steps (so the same answer, counted in
// characters, and the same giving up at its limits).
//
//   auto walk = build_class_walk(source, *classes);  // source: what the program was compiled from
//   std::uint16_t state = 0;
//   for (char32_t c : subject) {
//     const ClassWalk::Step& s = walk->step(state, classes->of(c));
//     key.push_back(s.symbol);
//     if (s.next == ClassWalk::kDone) break;  // no step reads past c
//     state = s.next;
//   }
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <vk/search/regex_set/backtrack.hpp>

namespace vk::core {

// State 0 is the start; each state is the set of steps of the pattern that
// can test the character at a place. Every step of a state is a symbol of
// that state and the state it leads to, by subject class; a state's symbols
// are numbered from 0 and below SubjectClasses::kMaxClasses.
struct ClassWalk {
  // The next state of a step after which no step of the pattern tests any
  // character, nor where the subject ends: a run reads no further.
  static constexpr std::uint16_t kDone = 0xFFFF;
  struct Step {
    std::uint16_t next = kDone;
    std::uint16_t symbol = 0;
  };
  std::size_t class_count = 0;  // of the subject classes it was built over
  std::vector<Step> steps;      // state * class_count + class
  // The steps of the ASCII characters, state * 128 + character: the step of
  // the character's class, read without asking the classes (most subjects
  // are mostly ASCII). 128 per state.
  std::vector<Step> ascii_steps;
  std::size_t state_count() const noexcept { return class_count == 0 ? 0 : steps.size() / class_count; }
  const Step& step(std::uint16_t state, std::uint16_t cls) const noexcept { return steps[state * class_count + cls]; }
};

// The automaton of the pattern `source` (as BacktrackProgram::compile was
// given it) over `classes`, that program's subject classes; none for a
// pattern with back-references or word edges, one whose automaton would be
// large, or sets that `classes` splits otherwise than expected. Linear in
// the states times the classes times the pattern's steps.
std::optional<ClassWalk> build_class_walk(std::string_view source, const vk::regex_set::SubjectClasses& classes);

}  // namespace vk::core
