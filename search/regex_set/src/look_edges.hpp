// Where a pattern's look-arounds are asked, as far as the two ends of a match
// can tell.
//
//   auto looks = look_edges(tree);       // "\d+(?!\w)(?:,\d+)?" over its tree
//   looks->linear_text;                  // "\d+(?:)(?:,\d+)?": the twin
//   looks->end_classes[0].contains('x'); // true: checked at the end only
//
// A match of a pattern starts with its twin's, the pattern with every
// look-around left out: each way through the pattern is a way through the
// twin, in the same order of preference, and the look-arounds only remove
// some. When every look-around on the twin's preferred way holds, that way
// is the pattern's preferred one too, and its match is the pattern's. The
// analysis finds patterns whose look-arounds can be settled by tests at the
// ends of the twin's match, without knowing the way it took:
//   - a look-around preceded only by zero-width items on every way to it is
//     asked at the match's start, if at all;
//   - a negative look-ahead of one character class C after which every way
//     either ends the match or goes on with a character outside C holds
//     wherever the way goes on: only the character after the match's end
//     can fail it;
//   - a look-around after which nothing can be taken on any way is asked at
//     the match's end, if at all.
// Testing each such look-around at its end of the twin's match (whether the
// way passes it there or not) settles them all; a pattern with another
// look-around has no analysis.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "char_set.hpp"
#include "vk/search/regex/syntax.hpp"

namespace vk::regex_set::detail {

struct LookEdges {
  // The pattern's text with each look-around written as an empty group.
  std::string linear_text;
  // The look-arounds asked at the match's start, and those asked at its end
  // (each as a node of the tree, nested look-arounds inside their own).
  std::vector<vk::regex::NodeId> at_start;
  std::vector<vk::regex::NodeId> at_end;
  // The classes C of the "(?!C)" that only the character after the match's
  // end can fail (none there: the text ends), each once.
  std::vector<CharSet> end_classes;
};

// The analysis of `tree`'s look-arounds, or nullopt when some look-around
// may be asked inside the match, the pattern has a back-reference (whose
// group a twin without the look-arounds may number otherwise) or a loop
// whose body may match nothing (which the two engines leave differently).
std::optional<LookEdges> look_edges(const vk::regex::SyntaxTree& tree);

}  // namespace vk::regex_set::detail
