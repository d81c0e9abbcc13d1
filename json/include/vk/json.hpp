#pragma once
// vk::json: the strict JSON reader and compact writer of the project.
//
// Usage
// -----
//   #include "vk/json.hpp"
//   namespace json = vk::json;
//
//   enum class Policy : std::uint8_t { Include, Omit };          // values 0..N-1
//   constexpr auto json_describe(json::type_tag<Policy>) {
//     return json::enumeration<Policy>("include", "omit");
//   }
//
//   struct Slice {
//     std::uint32_t start = 0;                                   // required
//     std::uint32_t end = 0;                                     // required
//     std::optional<Policy> policy;                              // optional: absent/null = none
//     std::vector<std::string> words;                            // defaulted below
//     friend bool operator==(const Slice&, const Slice&) = default;
//   };
//   constexpr auto json_describe(json::type_tag<Slice>) {
//     using T = Slice;
//     return json::record<T>("Slice",                            // "struct Slice", strict keys
//                            json::field("start", &T::start),
//                            json::field("end", &T::end),
//                            json::field("policy", &T::policy),
//                            json::field("words", &T::words, json::defaulted));
//   }
//   // json::lenient_record<T>(...) instead skips unknown keys (payloads,
//   // assembly inputs). field(...).also_accepts("camelName") adds an alias;
//   // the flag json::omit_if_none leaves an empty optional out when writing.
//
//   // Internally tagged union: alternatives are records, in variant order;
//   // their record name is the variant name ("struct variant Strategy::NWords").
//   struct NWords { std::uint32_t count = 0; };
//   struct ToEndOfLine {};
//   constexpr auto json_describe(json::type_tag<NWords>) {
//     return json::record<NWords>("NWords", json::field("count", &NWords::count));
//   }
//   constexpr auto json_describe(json::type_tag<ToEndOfLine>) {
//     return json::record<ToEndOfLine>("ToEndOfLine");
//   }
//   struct Strategy : std::variant<NWords, ToEndOfLine> { using variant::variant; };
//   constexpr auto json_describe(json::type_tag<Strategy>) {
//     return json::tagged_union<Strategy>("Strategy", "type",
//                                         json::alternative<NWords>("n-words"),
//                                         json::alternative<ToEndOfLine>("to-end-of-line"));
//   }
//
//   // Untagged union: alternatives tried in order on the whole value.
//   struct Operator : std::variant<std::string, Slice> { using variant::variant; };
//   constexpr auto json_describe(json::type_tag<Operator>) {
//     return json::untagged_union<Operator>("Operator");
//   }
//
//   std::expected<Slice, json::Error> s = json::read<Slice>(R"({"start":1,"end":2})");
//   if (!s) return s.error().to_string();   // e.g. "missing field `end` at line 1 column 11"
//   std::string text = json::write(*s);     // {"start":1,"end":2,"policy":null,"words":[]}
//
// Reading: one pass, records filled directly, first failure wins; every
// record also accepts the array form (values in declaration order); enum tags
// accept "tag" and {"tag":null}; nesting deeper than 127 containers fails.
// Errors: vk::json::Error {message, line, column}; to_string() appends
// " at line {} column {}" when the error has a position.
// Writing: compact, every key in declaration order, empty optionals as null,
// non-finite doubles as null, doubles in shortest round-trip form.
// Parsed values: json::Value keeps any JSON value whole (objects as ordered
// pairs); json::read_from_value<T>(value) reads a record from it later, with
// errors that carry no position.
// Hand-written parts: ADL hooks json_read(Reader&, T&) / json_write(Writer&,
// const T&), the Reader primitives (reader.hpp), ObjectWriter (schema.hpp).

#include "vk/json/error.hpp"
#include "vk/json/reader.hpp"
#include "vk/json/schema.hpp"
#include "vk/json/value.hpp"
#include "vk/json/writer.hpp"
