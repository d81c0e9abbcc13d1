// External detection batches end to end: reading rules, the checks in their
// order, and the caller-detection request written.
#include <gtest/gtest.h>

#include "test_support.hpp"
#include "vk/payloads/external_batch.hpp"

namespace vk::payloads {
namespace {

// Prefix of the errors raised by the checks on a batch. kContract extends it for text that could
// not be read as a batch at all, so a change of wording has to reach both literals.
constexpr std::string_view kInvalid = "External detection batch is invalid: ";
constexpr std::string_view kContract = "External detection batch is invalid: JSON contract: ";

// A batch as JSON text; each member is the JSON value written as is.
struct Batch {
  // The defaults form a batch that converts cleanly for the document given to the constructor, so
  // a case that replaces one member fails for that member alone. Their lengths also fix the column
  // numbers expected further down: a longer default shifts the later ones.
  std::string version = "1";
  std::string sha256;
  std::string unit = R"("unicode-code-point")";
  std::string provider = R"({"id":"acme","name":"Acme NER","version":"1.0"})";
  std::string label_map = R"([{"providerLabel":"PER","entityLabel":"person"}])";
  std::string detections = "[]";

  // The digest is stored with its JSON quotes, so index 0 is a quote and the 64 hex digits sit at
  // indexes 1 to 64. Cases that edit single characters rely on this.
  explicit Batch(std::string_view document) : sha256('"' + sha256_hex(document) + '"') {}

  std::string json() const {
    // Joins the members without blanks or escaping and in a fixed order. A case can therefore put
    // in any JSON value, even one of the wrong type, and error columns can be counted by hand.
    return R"({"version":)" + version + R"(,"document":{"sha256":)" + sha256 + R"(},"offsetUnit":)" + unit +
           R"(,"provider":)" + provider + R"(,"labelMap":)" + label_map + R"(,"detections":)" + detections + "}";
  }
};

// Nine ASCII characters, so an offset is the same number in all three units: 0 to 4 covers the
// first word, 5 to 9 the second, and 9 is the largest valid end.
const std::string kDoc = "Anna Berg";

std::string convert(std::string_view document, const std::string& batch_json) {
  // Folds success and failure into one string, so a test compares either the request written or
  // the message. The error kind is lost here; BatchCheckTest calls the converter itself to see it.
  auto r = convert_external_detection_batch_json(document, batch_json);
  return r ? *r : r.error().message;
}

// The document passed must be the one the Batch was built from, or the digest check fails before
// the part under test is reached.
std::string convert(const Batch& b, std::string_view document = kDoc) { return convert(document, b.json()); }

TEST(ExternalBatch, EmptyListsConvertToEmptyRequest) {
  Batch b(kDoc);
  b.label_map = "[]";
  EXPECT_EQ(convert(b), R"({"version":2,"detections":[]})");
}

TEST(ExternalBatch, EveryUnitConvertsToCodePoints) {
  // The literal is split before "b" because b is a hex digit and would otherwise be read as part
  // of the \x80 escape. The middle character takes one code point, two UTF-16 units or four UTF-8
  // bytes.
  const std::string doc = "a\xF0\x9F\x98\x80" "b";
  struct Case {
    const char* unit;
    const char* detections;
  };
  // The same character is addressed as 1 to 3 in UTF-16 units, 1 to 5 in bytes and 1 to 2 in code
  // points, and each must come out as 1 to 2. The last case also covers the unit written as an
  // object with a null value and a detection written as an array.
  for (auto c : {Case{R"("utf16-code-unit")", R"([{"id":"d1","start":1,"end":3,"label":"PER","score":0.9}])"},
                 Case{R"("utf8-byte")", R"([{"id":"d1","start":1,"end":5,"label":"PER","score":0.9}])"},
                 Case{R"({"unicode-code-point":null})", R"([["d1",1,2,"PER",0.9]])"}}) {
    Batch b(doc);
    b.unit = c.unit;
    b.detections = c.detections;
    EXPECT_EQ(convert(b, doc),
              R"({"version":2,"detections":[{"start":1,"end":2,"label":"person","score":0.9,"provider_id":"acme",)"
              R"("detection_id":"d1"}]})")
        << c.unit;
  }
}

TEST(ExternalBatch, OutputKeepsBatchOrderAndEscapes) {
  Batch b(kDoc);
  b.label_map = R"([{"providerLabel":"PER","entityLabel":"per\"son"},{"providerLabel":"LOC","entityLabel":"person"}])";
  // Neither ids nor offsets are in ascending order, so any sorting would show in the output. The
  // integer scores 1 and 0 must be written as 1.0 and 0.0.
  b.detections = R"([["z",5,9,"PER",1],["a",0,4,"LOC",0]])";
  EXPECT_EQ(convert(b),
            R"({"version":2,"detections":[{"start":5,"end":9,"label":"per\"son","score":1.0,"provider_id":"acme",)"
            R"("detection_id":"z"},{"start":0,"end":4,"label":"person","score":0.0,"provider_id":"acme","detection_id":"a"}]})");
}

TEST(ExternalBatch, AnyKeyOrderAndArrayForms) {
  const std::string sha = '"' + sha256_hex(kDoc) + '"';
  const std::string expected = R"({"version":2,"detections":[{"start":0,"end":4,"label":"person","score":0.5,)"
                               R"("provider_id":"acme","detection_id":"d"}]})";
  // An object may list its keys in any order, while an array gives the values by position. Both
  // forms can be mixed at any depth shown here, with the outer object holding arrays.
  EXPECT_EQ(convert(kDoc, R"({"detections":[["d",0,4,"PER",0.5]],"labelMap":[["PER","person"]],"provider":["acme","A","1"],)"
                          R"("offsetUnit":"utf8-byte","document":[)" + sha + R"(],"version":1})"),
            expected);
  // With the outer object as an array too, the values must follow the order version, document,
  // offsetUnit, provider, labelMap, detections, since no key tells them apart.
  EXPECT_EQ(convert(kDoc, "[1,[" + sha + R"(],"utf8-byte",["acme","A","1"],[["PER","person"]],[["d",0,4,"PER",0.5]]])"),
            expected);
}

struct ReadCase {
  const char* name;
  // A plain function pointer, so the lambdas in the table cannot capture anything; they may only
  // use the Batch passed in and names of namespace scope.
  void (*edit)(Batch&);
  std::string expected;  // after "External detection batch is invalid: JSON contract: "
};

class ReadBatchTest : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadBatchTest, Reports) {
  Batch b(kDoc);
  GetParam().edit(b);
  EXPECT_EQ(convert(b), std::string(kContract) + GetParam().expected);
}

// Columns count from 1 and normally mark the last character read. The text before the unit value
// is 115 characters long, so the 7 characters of "utf-8" with its quotes end at column 122. In the
// same way the default detections value starts at column 269, and in start_fraction the 0.5 ends
// at 277. An unknown or repeated key is reported at its closing quote, before its value is read,
// which is why the string given as second score in duplicate_score brings no type error.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadBatchTest,
    testing::Values(
        ReadCase{"unknown_unit", [](Batch& b) { b.unit = R"("utf-8")"; },
                 "unknown variant `utf-8`, expected one of `utf8-byte`, `utf16-code-unit`, `unicode-code-point` at "
                 "line 1 column 122"},
        ReadCase{"unit_object_with_value", [](Batch& b) { b.unit = R"({"utf8-byte":1})"; },
                 "invalid type: integer `1`, expected unit at line 1 column 129"},
        ReadCase{"unit_case", [](Batch& b) { b.unit = R"("UTF8-byte")"; },
                 "unknown variant `UTF8-byte`, expected one of `utf8-byte`, `utf16-code-unit`, `unicode-code-point` "
                 "at line 1 column 126"},
        ReadCase{"start_fraction", [](Batch& b) { b.detections = R"([["d",0.5,4,"PER",1]])"; },
                 "invalid type: floating point `0.5`, expected u32 at line 1 column 277"},
        ReadCase{"start_negative", [](Batch& b) { b.detections = R"([["d",-1,4,"PER",1]])"; },
                 "invalid value: integer `-1`, expected u32 at line 1 column 276"},
        ReadCase{"start_too_large", [](Batch& b) { b.detections = R"([["d",4294967296,4,"PER",1]])"; },
                 "invalid value: integer `4294967296`, expected u32 at line 1 column 284"},
        ReadCase{"detection_of_four", [](Batch& b) { b.detections = R"([["d",0,4,"PER"]])"; },
                 "invalid length 4, expected struct ExternalDetection with 5 elements at line 1 column 284"},
        ReadCase{"detection_of_six", [](Batch& b) { b.detections = R"([["d",0,4,"PER",1,2]])"; },
                 "trailing characters at line 1 column 287"},
        ReadCase{"extra_detection_key", [](Batch& b) { b.detections = R"([{"id":"d","note":1}])"; },
                 "unknown field `note`, expected one of `id`, `start`, `end`, `label`, `score` at line 1 column 285"},
        ReadCase{"duplicate_score",
                 [](Batch& b) { b.detections = R"([{"id":"d","start":0,"end":4,"label":"PER","score":1,"score":"x"}])"; },
                 "duplicate field `score` at line 1 column 328"},
        ReadCase{"null_provider", [](Batch& b) { b.provider = "null"; },
                 "invalid type: null, expected struct ExternalDetectionProvider at line 1 column 151"},
        ReadCase{"null_label_map", [](Batch& b) { b.label_map = "null"; },
                 "invalid type: null, expected a sequence at line 1 column 210"},
        ReadCase{"score_string", [](Batch& b) { b.detections = R"([["d",0,4,"PER","1"]])"; },
                 "invalid type: string \"1\", expected f64 at line 1 column 287"},
        ReadCase{"provider_of_two", [](Batch& b) { b.provider = R"(["acme","A"])"; },
                 "invalid length 2, expected struct ExternalDetectionProvider with 3 elements at line 1 column 159"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ExternalBatch, WholeTextReadingErrors) {
  const std::string sha = '"' + sha256_hex(kDoc) + '"';
  const std::string contract(kContract);
  EXPECT_EQ(convert(kDoc, "   "), contract + "EOF while parsing a value at line 1 column 3");
  // Several fields are missing here, and the one reported is the first in the order version,
  // document, offsetUnit and so on. The column is that of the closing brace, as absence is known
  // only there.
  EXPECT_EQ(convert(kDoc, R"({"version":1})"), contract + "missing field `document` at line 1 column 13");
  EXPECT_EQ(convert(kDoc, R"({"document":{"sha256":"x"}})"), contract + "missing field `version` at line 1 column 27");
  Batch b(kDoc);
  // The default batch is 271 characters long, so after the blank the stray brace stands at column
  // 273. Blanks and line breaks alone may follow the batch, as the next check shows.
  EXPECT_EQ(convert(kDoc, b.json() + " {}"), contract + "trailing characters at line 1 column 273");
  EXPECT_EQ(convert(kDoc, b.json() + " \n "), "{\"version\":2,\"detections\":[]}");
  std::string without_label_map = b.json();
  // Cuts from the comma before labelMap up to the comma before detections, which leaves
  // well-formed JSON. That removes 60 of the 271 characters, so the closing brace is at column
  // 211.
  auto from = without_label_map.find(R"(,"labelMap")");
  without_label_map.erase(from, without_label_map.find(R"(,"detections")") - from);
  EXPECT_EQ(convert(kDoc, without_label_map), contract + "missing field `labelMap` at line 1 column 211");
  std::string extra = b.json();
  extra.insert(1, R"("comment":"x",)");
  EXPECT_EQ(convert(kDoc, extra),
            contract +
                "unknown field `comment`, expected one of `version`, `document`, `offsetUnit`, `provider`, "
                "`labelMap`, `detections` at line 1 column 10");
  EXPECT_EQ(convert(kDoc, R"({"version":1,"document":{"sha256":"x","md5":"y"}})"),
            contract + "unknown field `md5`, expected `sha256` at line 1 column 43");
  // An array that is too short is reported at its own closing bracket, here the inner one at
  // column 5, before the missing later values of the outer array are noticed.
  EXPECT_EQ(convert(kDoc, R"([1,[]])"),
            contract + "invalid length 0, expected struct ExternalDetectionDocument with 1 element at line 1 column 5");
}

TEST(ExternalBatch, SizeAndEncodingChecksComeFirst) {
  const std::string invalid(kInvalid);
  std::string big(kExternalDocumentMaxBytes + 1, 'a');
  // The batch text is unreadable as well, so the message proves that the document is checked
  // before any JSON is read.
  EXPECT_EQ(convert(big, "not json"), invalid + "document exceeds byte limit");
  // Blanks alone would give an end-of-input error if they were read, so this message shows that
  // the size is checked first.
  EXPECT_EQ(convert(kDoc, std::string(kExternalBatchMaxBytes + 1, ' ')), invalid + "batch exceeds byte limit");
  // A lead byte with nothing after it, then below a surrogate encoded in three bytes; UTF-8 allows
  // neither.
  EXPECT_EQ(convert("\xC3", "not json"), invalid + "document is not valid UTF-8");
  EXPECT_EQ(convert("a\xED\xA0\x80", "not json"), invalid + "document is not valid UTF-8");

  big.pop_back();  // exactly at the limit
  // Must be built after the pop_back above, because the digest is taken from the document as it is
  // at this moment.
  Batch at_limit(big);
  at_limit.label_map = "[]";
  std::string batch_text = at_limit.json();
  // Pads the batch to its limit with trailing blanks, which the reader accepts. Both inputs are
  // then at their largest allowed size, so an off-by-one in either comparison would fail here.
  batch_text.resize(kExternalBatchMaxBytes, ' ');
  EXPECT_EQ(convert(big, batch_text), R"({"version":2,"detections":[]})");
}

struct CheckCase {
  const char* name;
  void (*edit)(Batch&);
  // These messages carry no "JSON contract" part and no column: the batch was read in full, and a
  // check on its values refused it.
  std::string expected;  // after "External detection batch is invalid: "
};

class BatchCheckTest : public testing::TestWithParam<CheckCase> {};

TEST_P(BatchCheckTest, Reports) {
  Batch b(kDoc);
  GetParam().edit(b);
  // Calls the converter directly, not through convert(), because the error kind is compared too.
  // The ASSERT has to come before r.error() is used, as a successful result holds no error.
  auto r = convert_external_detection_batch_json(kDoc, b.json());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, std::string(kInvalid) + GetParam().expected);
  EXPECT_EQ(r.error().kind, ErrorKind::ExternalDetectionBatchInvalid);
}

// Builds n entries that all share one provider label. From two entries on this would also be a
// duplicate, so getting the entry limit message proves that the count is checked before the
// labels.
std::string label_maps(std::size_t n) {
  std::string s = "[";
  for (std::size_t i = 0; i < n; ++i) s += i ? R"(,["L","person"])" : R"(["L","person"])";
  return s + "]";
}

// Builds n detections with distinct ids, each ending at 99, far past the end of kDoc, and with a
// label the default map lacks. Only a count check that runs before the detections are looked at
// can report the limit.
std::string detections(std::size_t n) {
  std::string s = "[";
  for (std::size_t i = 0; i < n; ++i) s += (i ? ",[\"d" : "[\"d") + std::to_string(i) + R"(",0,99,"X",1])";
  return s + "]";
}

// Has the right length and lowercase hex digits, so it passes the format check and fails only when
// compared with the digest of the document.
constexpr const char* kBadSha = R"("0000000000000000000000000000000000000000000000000000000000000000")";

// Cases with two faults pin the order: version, digest, provider, labelMap limit, detections
// limit, labelMap entries, then the detections. The message must be that of the earlier check, so
// moving a check in the converter breaks one of them.
INSTANTIATE_TEST_SUITE_P(
    Order, BatchCheckTest,
    testing::Values(
        CheckCase{"version_2", [](Batch& b) { b.version = "2"; b.sha256 = kBadSha; }, "unsupported version 2; expected 1"},
        CheckCase{"version_0", [](Batch& b) { b.version = "0"; }, "unsupported version 0; expected 1"},
        CheckCase{"uppercase_digest",
                  [](Batch& b) {
                    // The quotes are left as they are by toupper. The case works because the
                    // digest of kDoc contains at least one letter; the cast keeps the argument in
                    // the range toupper accepts.
                    for (auto& c : b.sha256) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                  },
                  "document.sha256 must be 64 lowercase hexadecimal characters"},
        CheckCase{"short_digest", [](Batch& b) { b.sha256 = R"("abc")"; },
                  "document.sha256 must be 64 lowercase hexadecimal characters"},
        CheckCase{"long_digest", [](Batch& b) { b.sha256.insert(1, "0"); },
                  "document.sha256 must be 64 lowercase hexadecimal characters"},
        CheckCase{"non_hex_digest", [](Batch& b) { b.sha256[5] = 'g'; },
                  "document.sha256 must be 64 lowercase hexadecimal characters"},
        CheckCase{"other_digest", [](Batch& b) { b.sha256 = kBadSha; }, "document.sha256 does not match input bytes"},
        CheckCase{"digest_before_provider", [](Batch& b) { b.sha256 = kBadSha; b.provider = R"(["","",""])"; },
                  "document.sha256 does not match input bytes"},
        CheckCase{"provider_id_empty", [](Batch& b) { b.provider = R"(["","A","1"])"; }, "provider.id has an invalid length"},
        CheckCase{"provider_id_129", [](Batch& b) { b.provider = R"([")" + std::string(129, 'a') + R"(","A","1"])"; },
                  "provider.id has an invalid length"},
        CheckCase{"provider_id_hyphen", [](Batch& b) { b.provider = R"(["-acme","A","1"])"; },
                  "provider.id has invalid characters"},
        CheckCase{"provider_id_blank", [](Batch& b) { b.provider = R"(["ac me","A","1"])"; },
                  "provider.id has invalid characters"},
        CheckCase{"provider_id_non_ascii", [](Batch& b) { b.provider = R"(["acm\u00e9","A","1"])"; },
                  "provider.id has invalid characters"},
        CheckCase{"provider_name_257", [](Batch& b) { b.provider = R"(["acme",")" + std::string(257, 'n') + R"(","1"])"; },
                  "provider.name must be non-blank, control-free, and at most 256 bytes"},
        CheckCase{"provider_name_spaces", [](Batch& b) { b.provider = R"(["acme","   ","1"])"; },
                  "provider.name must be non-blank, control-free, and at most 256 bytes"},
        CheckCase{"provider_name_tab", [](Batch& b) { b.provider = R"(["acme","A\tB","1"])"; },
                  "provider.name must be non-blank, control-free, and at most 256 bytes"},
        CheckCase{"provider_name_nel", [](Batch& b) { b.provider = R"(["acme","A\u0085","1"])"; },
                  "provider.name must be non-blank, control-free, and at most 256 bytes"},
        CheckCase{"provider_version", [](Batch& b) { b.provider = R"(["acme","A",""])"; },
                  "provider.version must be non-blank, control-free, and at most 256 bytes"},
        CheckCase{"name_before_version", [](Batch& b) { b.provider = R"(["acme","",""])"; },
                  "provider.name must be non-blank, control-free, and at most 256 bytes"},
        CheckCase{"provider_before_limits",
                  [](Batch& b) {
                    // Name and version are both refused and the label map is too long as well; the
                    // name is expected because it is checked first of the three.
                    b.provider = R"(["acme","",""])";
                    b.label_map = label_maps(kExternalMaxLabelMappings + 1);
                  },
                  "provider.name must be non-blank, control-free, and at most 256 bytes"},
        CheckCase{"label_map_limit", [](Batch& b) { b.label_map = label_maps(kExternalMaxLabelMappings + 1); },
                  "labelMap exceeds entry limit"},
        CheckCase{"label_map_limit_before_detection_limit",
                  [](Batch& b) {
                    b.label_map = label_maps(kExternalMaxLabelMappings + 1);
                    b.detections = detections(kExternalMaxDetections + 1);
                  },
                  "labelMap exceeds entry limit"},
        CheckCase{"detection_limit", [](Batch& b) { b.detections = detections(kExternalMaxDetections + 1); },
                  "detections exceeds entry limit"},
        CheckCase{"duplicate_provider_label", [](Batch& b) { b.label_map = R"([["PER","person"],["PER","person"]])"; },
                  "labelMap contains a duplicate providerLabel"},
        CheckCase{"blank_entity_label", [](Batch& b) { b.label_map = R"([["PER"," "]])"; },
                  "labelMap.entityLabel must be non-blank, control-free, and at most 256 bytes"},
        CheckCase{"label_map_before_offsets",
                  [](Batch& b) {
                    b.label_map = R"([["PER","a\u0000"]])";
                    b.detections = R"([["d",0,99,"PER",1]])";
                  },
                  "labelMap.entityLabel must be non-blank, control-free, and at most 256 bytes"},
        CheckCase{"offset_past_end", [](Batch& b) { b.detections = R"([["d",0,10,"PER",1]])"; },
                  "offset is outside the document or not on a boundary"},
        CheckCase{"offset_max", [](Batch& b) { b.detections = R"([["d",0,4294967295,"PER",1]])"; },
                  "offset is outside the document or not on a boundary"},
        CheckCase{"unknown_label", [](Batch& b) { b.detections = R"([["d",0,4,"per",1]])"; },
                  "detections[0].label has no labelMap entry"},
        CheckCase{"empty_span", [](Batch& b) { b.detections = R"([["d",0,4,"PER",1],["e",4,4,"PER",1]])"; },
                  "detections[1] span start must be less than end"},
        CheckCase{"duplicate_id", [](Batch& b) { b.detections = R"([["d",0,4,"PER",1],["d",5,9,"PER",1]])"; },
                  "detections[1].id duplicates provider provenance"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ExternalBatch, CallerDetectionChecksComeLast) {
  Batch b(kDoc);
  // Both rows pass every batch check, since any number is read as a score and its range is left to
  // the caller-detection rules. The message therefore lacks the batch prefix and names index 1,
  // the row with 1.5.
  b.detections = R"([["d",0,4,"PER",0.5],["e",5,9,"PER",1.5]])";
  EXPECT_EQ(convert(b),
            "Caller detection 1 is invalid: Caller detection field 'score' is invalid: must be finite and between 0 "
            "and 1");
  // One character over the limit of 128. The batch checks look at ids for duplicates, while their
  // length and characters are judged only in this last stage.
  b.detections = R"([[")" + std::string(129, 'd') + R"(",0,4,"PER",0.5]])";
  EXPECT_EQ(convert(b),
            "Caller detection 0 is invalid: Caller detection field 'detection_id' is invalid: must be 1-128 ASCII "
            "characters: alphanumeric first, then alphanumeric, '.', '_', ':', or '-'");
  b.detections = R"([["",0,4,"PER",0.5]])";
  EXPECT_EQ(convert(b),
            "Caller detection 0 is invalid: Caller detection field 'detection_id' is invalid: must be 1-128 ASCII "
            "characters: alphanumeric first, then alphanumeric, '.', '_', ':', or '-'");
}

TEST(ExternalBatch, EmptyDocumentWithItsDigest) {
  Batch b("");
  EXPECT_EQ(b.sha256, R"("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855")");
  EXPECT_EQ(convert(b, ""), R"({"version":2,"detections":[]})");
  // A document without characters has no position after 0, so an end of 1 is already outside.
  b.detections = R"([["d",0,1,"PER",1]])";
  EXPECT_EQ(convert(b, ""), std::string(kInvalid) + "offset is outside the document or not on a boundary");
}

TEST(ExternalBatch, ListsOverTheirLimitAreNotHeld) {
  // Parsing alone accepts what conversion would refuse, here too many entries with a repeated
  // label, so the parsed lists can be examined directly.
  auto batch = parse_external_detection_batch(
      R"({"version":1,"document":{"sha256":""},"offsetUnit":"utf8-byte","provider":["a","b","c"],"labelMap":)" +
      label_maps(kExternalMaxLabelMappings + 3) + R"(,"detections":[]})");
  ASSERT_TRUE(batch) << batch.error().message;
  // The count goes on past the limit while the stored items stop at it. Memory stays bounded for a
  // huge list, and the later check can still tell that the limit was passed.
  EXPECT_EQ(batch->label_map.count, kExternalMaxLabelMappings + 3);
  EXPECT_EQ(batch->label_map.items.size(), kExternalMaxLabelMappings);
  EXPECT_TRUE(batch->label_map.over_limit());
}

}  // namespace
}  // namespace vk::payloads
