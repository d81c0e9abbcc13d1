// XML tokenizer and small trees, for the parts of a DOCX package.
//
//   vk::docx::xml::Tokenizer tokens(text, /*max_depth=*/256);
//   for (;;) {
//     auto event = tokens.next();
//     if (!event) return;                                  // malformed, or nested too deep
//     if (event->kind == vk::docx::xml::EventKind::End) break;
//   }
//
// The tokenizer reports markup as events with byte offsets into the input:
// start, end and empty-element tags, text, CDATA sections, references in
// text, comments, the XML declaration, processing instructions and document
// type declarations. It matches every end tag against the innermost open
// start tag and refuses to open more than `max_depth` elements, so nesting
// costs a bounded stack whatever the input holds. It does not resolve
// references or namespaces: `unescape` and `NamespaceScope` do that for the
// callers that need it. A UTF-8 byte-order mark at the very start is skipped.
// Input is expected to be valid UTF-8 (callers check it first).
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <unordered_map>
#include <string_view>
#include <vector>

namespace vk::docx::xml {

enum class EventKind : std::uint8_t {
  StartTag,               // <name attrs>
  EndTag,                 // </name>
  EmptyTag,               // <name attrs/>: one event
  Text,                   // character data up to the next "<" or "&"; never empty
  CData,                  // <![CDATA[content]]>
  Reference,              // &name; or &#...; inside text
  Comment,                // <!--content-->
  Declaration,            // <?xml ...?>
  ProcessingInstruction,  // <?target ...?>
  Doctype,                // <!DOCTYPE ...>, any letter case
  End,                    // end of input; every element closed or not, see depth()
};

// Offsets are byte offsets into the tokenizer's input; `begin` is the "<" or
// "&" that opens the markup, `end` is just past its last byte.
struct Event {
  EventKind kind = EventKind::End;
  std::size_t begin = 0;
  std::size_t end = 0;
  // Tags: the qualified name. Reference: the text between "&" and ";".
  // Processing instruction: the target.
  std::string_view name;
  // Tags: the attribute text after the name (checked for syntax). Text: the
  // raw characters. CDATA, comment: the content between the delimiters.
  std::string_view content;
};

enum class ErrorKind : std::uint8_t {
  Syntax,         // malformed markup, a stray "&", truncated input
  MismatchedEnd,  // end tag that does not close the innermost open element
  UnopenedEnd,    // end tag with no element open
  TooDeep,        // a start tag that would open more than max_depth elements
};

struct Error {
  ErrorKind kind = ErrorKind::Syntax;
  std::size_t offset = 0;  // where the offending markup begins
};

class Tokenizer {
 public:
  Tokenizer(std::string_view text, std::size_t max_depth);

  // The next event, or the error at the current position. After an error or
  // the End event, further calls repeat it.
  std::expected<Event, Error> next();

  // Elements open right now.
  std::size_t depth() const { return open_.size(); }
  std::string_view text() const { return text_; }

 private:
  std::expected<Event, Error> fail(ErrorKind kind, std::size_t offset);
  std::expected<Event, Error> markup();
  std::expected<Event, Error> tag(std::size_t begin);
  std::expected<Event, Error> end_tag(std::size_t begin);
  std::expected<Event, Error> bang(std::size_t begin);
  std::expected<Event, Error> question(std::size_t begin);
  std::expected<Event, Error> reference(std::size_t begin);

  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t max_depth_ = 0;
  std::vector<std::string_view> open_;  // qualified names of the open elements
  std::optional<Error> error_;
};

// One attribute of a tag, as written.
struct Attribute {
  std::string_view name;       // qualified name
  std::string_view raw_value;  // between the quotes, references not resolved
  std::size_t value_begin = 0; // offset of raw_value in the tokenizer's input
};

// Walks the attribute text of a tag event. The tokenizer has checked the
// syntax, so next() only returns nullopt at the end.
class AttributeCursor {
 public:
  AttributeCursor(std::string_view text, const Event& tag);
  std::optional<Attribute> next();

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
};

// Splits "p:local" at its first ":"; no colon gives an empty prefix.
struct QName {
  std::string_view prefix;
  std::string_view local;
};
QName split_qname(std::string_view qname);

// The character of a reference body ("amp", "#38", "#x26"): the five
// predefined entities and character references naming a Unicode scalar value
// other than U+0000. Anything else gives nullopt.
std::optional<char32_t> resolve_reference(std::string_view body);

// Appends `raw` to `out` with every CR LF pair and lone CR turned into LF.
void append_normalized_text(std::string_view raw, std::string& out);

// Appends `raw` with its references resolved and line ends normalized; false
// on a malformed or unknown reference. `attribute` also turns tab, line feed
// and carriage return into blanks, as attribute values are normalized.
bool unescape(std::string_view raw, std::string& out, bool attribute = false);

// Namespace bindings in scope, one frame per open element.
class NamespaceScope {
 public:
  // Opens a frame for a start tag and records its xmlns declarations. False
  // when a declaration's value has a malformed reference.
  bool push(std::string_view text, const Event& tag);
  void pop();
  // The URI bound to `prefix` ("" for the default namespace), or nullopt when
  // unbound (or undeclared with xmlns=""). "xml" is always bound.
  std::optional<std::string_view> resolve(std::string_view prefix) const;

 private:
  struct Binding {
    std::string prefix;
    std::string uri;
  };
  std::vector<Binding> bindings_;
  std::vector<std::uint32_t> frame_sizes_;  // bindings_.size() before each push
  // Per prefix, the indices in bindings_ of its declarations in scope,
  // innermost last: a lookup costs one hash probe however many are open.
  std::unordered_map<std::string, std::vector<std::uint32_t>> by_prefix_;
};

inline constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";

// ---------------------------------------------------------------- trees

// A parsed element. Element names and attribute names carry their resolved
// namespace as an index into Document::namespaces (-1: no namespace).
struct TreeAttribute {
  std::string_view name;   // qualified name as written
  std::string_view local;
  std::int32_t ns = -1;
  std::string value;       // references resolved, normalized
  std::size_t value_begin = 0;  // raw value's byte range in the input
  std::size_t value_end = 0;
};

inline constexpr std::uint32_t kNoNode = UINT32_MAX;

struct TreeElement {
  std::string_view name;   // qualified name as written
  std::string_view local;
  std::int32_t ns = -1;
  std::vector<TreeAttribute> attributes;
  std::size_t begin = 0;   // offset of "<" of the start tag
  std::size_t end = 0;     // just past the end tag (or the empty-element tag)
  std::uint32_t depth = 0; // 1 for the root
  std::uint32_t parent = kNoNode;
  std::uint32_t first_child = kNoNode;  // element children only
  std::uint32_t next_sibling = kNoNode;
};

// Elements in document order; the root is element 0. Text is not kept.
struct Document {
  std::vector<TreeElement> elements;
  std::vector<std::string> namespaces;

  std::optional<std::string_view> namespace_of(const TreeElement& e) const;
  std::optional<std::string_view> namespace_of(const TreeAttribute& a) const;
};

enum class TreeErrorKind : std::uint8_t {
  Syntax,   // not well-formed: markup, references, roots, prefixes, duplicates
  Doctype,  // a document type declaration
  TooDeep,  // more than max_depth nested elements
};

struct TreeError {
  TreeErrorKind kind = TreeErrorKind::Syntax;
  std::size_t offset = 0;
};

// Parses a whole document: one root element, only white space, comments and
// processing instructions around it, every prefix bound, no attribute twice.
std::expected<Document, TreeError> parse_tree(std::string_view text, std::size_t max_depth);

}  // namespace vk::docx::xml
