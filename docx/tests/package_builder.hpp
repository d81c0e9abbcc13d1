// Builds small DOCX packages for the tests: content types, relationships and
// WordprocessingML parts around a body, zipped by zip_builder.hpp.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zip_builder.hpp"

namespace vk::docx::testing {

constexpr std::string_view kMainType = "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml";
constexpr std::string_view kHeaderType = "application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml";
constexpr std::string_view kW = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

// Writes one Override per pair in the order given, which the test of the walking order depends on.
// Names go in unescaped and unchanged, with or without a leading slash, so tests can pass bad
// ones. The type is a view, so its text must outlive the call.
inline std::string content_types(const std::vector<std::pair<std::string, std::string_view>>& overrides) {
  std::string s = "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                  "<Default Extension=\"xml\" ContentType=\"application/xml\"/>";
  for (const auto& [name, type] : overrides) {
    s += "<Override PartName=\"" + name + "\" ContentType=\"" + std::string(type) + "\"/>";
  }
  return s + "</Types>";
}

// inner is pasted in unescaped and may hold several Relationship elements or none.
inline std::string relationships(std::string_view inner) {
  return "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" + std::string(inner) +
         "</Relationships>";
}

// The Id is fixed at rId1, so two calls give two elements with the same Id. extra is further
// attribute text and must begin with a space.
inline std::string main_relationship(std::string_view target, std::string_view extra = "") {
  return "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
         "officeDocument\" Target=\"" +
         std::string(target) + "\"" + std::string(extra) + "/>";
}

// Declares the w prefix on the root, so body can use it freely. root is given without the prefix,
// as in document or hdr.
inline std::string wml(std::string_view root, std::string_view body) {
  return "<w:" + std::string(root) + " xmlns:w=\"" + std::string(kW) + "\">" + std::string(body) + "</w:" +
         std::string(root) + ">";
}

inline TestEntry entry(std::string name, std::string data) {
  TestEntry e;
  e.name = std::move(name);
  e.data = std::move(data);
  return e;
}

// A sound package: [Content_Types].xml, _rels/.rels, word/document.xml.
inline std::vector<TestEntry> minimal(std::string_view body = "<w:body><w:p><w:r><w:t>Hi</w:t></w:r></w:p></w:body>") {
  // Tests change these entries by position: 0 is the content types, 1 the package relationships, 2
  // the main document.
  return {entry("[Content_Types].xml", content_types({{"/word/document.xml", kMainType}})),
          entry("_rels/.rels", relationships(main_relationship("word/document.xml"))),
          entry("word/document.xml", wml("document", body))};
}

}  // namespace vk::docx::testing
