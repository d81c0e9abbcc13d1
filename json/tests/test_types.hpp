/*
 * Defines the types that the JSON tests read and write, each paired with a constexpr json_describe
 * overload that is selected by type_tag and tells the library its keys, defaults, aliases or
 * alternatives. The types differ in how strict they are, from required keys to skipped unknown
 * ones, and the unions are built from the smaller records. Case and outcome<T> link them to the
 * test tables: a row gives a text, and outcome reduces reading it to a comparable string. Names
 * and field order in the descriptions show up in the expected messages, so changing them changes
 * test results.
 */
#pragma once
// Small described types shared by the JSON tests.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "vk/json.hpp"

namespace vk::json::testing {

enum class Policy : std::uint8_t { Include, Omit };
// The names are given in enumerator order, and messages about unknown variants list them in that
// order.
constexpr auto json_describe(type_tag<Policy>) { return enumeration<Policy>("include", "omit"); }

// Two required keys, one optional, one defaulted.
struct Slice {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  // May be absent or null in the object form, but must have its place in the array form.
  std::optional<Policy> policy;
  std::vector<std::string> words;
  friend bool operator==(const Slice&, const Slice&) = default;
};
constexpr auto json_describe(type_tag<Slice>) {
  using T = Slice;
  // The field order sets three things: the positions in the array form, which missing key is
  // reported first, and the list of expected keys in unknown-field messages.
  return record<T>("Slice", field("start", &T::start), field("end", &T::end), field("policy", &T::policy),
                   field("words", &T::words, defaulted));
}

// Every key defaulted: {} and [] both read.
struct Bag {
  bool flag = false;
  std::vector<std::uint32_t> nums;
  std::string name;
  double ratio = 0.0;
  // Deliberately not the zero enumerator, so that a lost default can be noticed.
  Policy mode = Policy::Omit;
  friend bool operator==(const Bag&, const Bag&) = default;
};
constexpr auto json_describe(type_tag<Bag>) {
  using T = Bag;
  // None of these is optional, so a key may be left out but may not be null.
  return record<T>("Bag", field("flag", &T::flag, defaulted), field("nums", &T::nums, defaulted),
                   field("name", &T::name, defaulted), field("ratio", &T::ratio, defaulted),
                   field("mode", &T::mode, defaulted));
}

// Unknown keys skipped; a second spelling of one key.
struct Loose {
  std::optional<std::string> redact_string;
  std::int64_t count = 0;
  friend bool operator==(const Loose&, const Loose&) = default;
};
constexpr auto json_describe(type_tag<Loose>) {
  using T = Loose;
  // The alias fills the same field as the main key; giving both counts as a duplicate.
  return lenient_record<T>("Loose", field("redact_string", &T::redact_string).also_accepts("redactString"),
                           field("count", &T::count, defaulted));
}

// The type holds itself through a vector, which may be declared with an incomplete element type,
// so its depth is bounded only by the reader.
struct Node {
  std::vector<Node> kids;
  friend bool operator==(const Node&, const Node&) = default;
};
// The default lets [] stand for a Node without kids, which ends the recursion.
constexpr auto json_describe(type_tag<Node>) { return record<Node>("Node", field("kids", &Node::kids, defaulted)); }

struct ToNextComma {
  std::vector<std::string> stop_words;
  std::optional<std::uint32_t> max_length;
  friend bool operator==(const ToNextComma&, const ToNextComma&) = default;
};
// Has no fields, so any key besides the tag is refused, and so is any array element after it.
struct ToEndOfLine {
  friend bool operator==(const ToEndOfLine&, const ToEndOfLine&) = default;
};
struct NWords {
  std::uint32_t count = 0;
  friend bool operator==(const NWords&, const NWords&) = default;
};
constexpr auto json_describe(type_tag<ToNextComma>) {
  using T = ToNextComma;
  // The two fields differ in array form: stop_words may be left off, while max_length needs at
  // least a null.
  return record<T>("ToNextComma", field("stop_words", &T::stop_words, defaulted), field("max_length", &T::max_length));
}
constexpr auto json_describe(type_tag<ToEndOfLine>) { return record<ToEndOfLine>("ToEndOfLine"); }
constexpr auto json_describe(type_tag<NWords>) { return record<NWords>("NWords", field("count", &NWords::count)); }

// A type of its own, not an alias of the variant, so that json_describe can tell it from
// HeldStrategy, which has the same alternatives. Comparison uses the operator of the std::variant
// base.
struct Strategy : std::variant<ToNextComma, ToEndOfLine, NWords> {
  using variant::variant;
};
constexpr auto json_describe(type_tag<Strategy>) {
  // The wrapper fixes errors of the variant's body at the end of the union's value, before the
  // enclosing container reads on.
  return placed_past_value(tagged_union<Strategy>("Strategy", "type", alternative<ToNextComma>("to-next-comma"),
                                                  alternative<ToEndOfLine>("to-end-of-line"),
                                                  alternative<NWords>("n-words")));
}

// The same union whose variant errors the enclosing container places.
struct HeldStrategy : std::variant<ToNextComma, ToEndOfLine, NWords> {
  using variant::variant;
};
constexpr auto json_describe(type_tag<HeldStrategy>) {
  // Without the wrapper such an error leaves here with no position, and at the top level it keeps
  // none.
  return tagged_union<HeldStrategy>("HeldStrategy", "type", alternative<ToNextComma>("to-next-comma"),
                                    alternative<ToEndOfLine>("to-end-of-line"), alternative<NWords>("n-words"));
}

// Holds the union both as a direct field and as a list element, so error placement can be tested
// in each setting.
struct Rule {
  std::string trigger;
  Strategy strategy;
  std::vector<Strategy> more;
  friend bool operator==(const Rule&, const Rule&) = default;
};
constexpr auto json_describe(type_tag<Rule>) {
  using T = Rule;
  return record<T>("Rule", field("trigger", &T::trigger), field("strategy", &T::strategy),
                   field("more", &T::more, defaulted));
}

// Lenient record with aliases, one alternative of an untagged union.
struct MaskOp {
  std::string type;
  std::string masking_character;
  std::uint32_t characters_to_mask = 0;
  std::string direction;
  friend bool operator==(const MaskOp&, const MaskOp&) = default;
};
constexpr auto json_describe(type_tag<MaskOp>) {
  using T = MaskOp;
  // Each key is required even though the record is lenient; that is what makes an incomplete
  // object fail to match the union.
  return lenient_record<T>("MaskOp", field("type", &T::type),
                           field("masking_character", &T::masking_character).also_accepts("maskingCharacter"),
                           field("characters_to_mask", &T::characters_to_mask).also_accepts("charactersToMask"),
                           field("direction", &T::direction));
}
struct Operator : std::variant<std::string, MaskOp> {
  using variant::variant;
};
// No tag or names are given: the alternatives come from the variant itself and are told apart by
// whether the value fits.
constexpr auto json_describe(type_tag<Operator>) { return untagged_union<Operator>("Operator"); }

// One row of a parametrized reading table.
struct Case {
  // Becomes part of the GoogleTest name, so it must be unique within its table.
  const char* name;
  std::string text;
  std::string expected;
};

// The error text of reading `text` as T, or "ok".
template <class T>
std::string outcome(std::string_view text) {
  // The result tests true when a value was read; otherwise it holds the error, whose text includes
  // the position if one was set.
  auto r = read<T>(text);
  return r ? std::string("ok") : r.error().to_string();
}

}  // namespace vk::json::testing
