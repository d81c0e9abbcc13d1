// The WordprocessingML walk of one text part: a stream of tokenizer events
// cut into paragraph blocks and typed segments, under the package budgets.
#include <algorithm>
#include <map>
#include <unordered_map>

#include "vk/docx/part_xml.hpp"
#include "vk/unicode.hpp"

namespace vk::docx {

namespace {

// Reads one XML part event by event and turns each paragraph into a block of text with segments
// that carry UTF-16 offsets, a source kind, inline contexts and an element path. Start tags push a
// frame, a path index and a namespace scope, and end tags pop them in step, so the stacks always
// describe the open elements. Of an alternate-content element, the first supported branch feeds
// the normal blocks; other branches are skipped or, if asked for, recorded apart as shadow
// branches. Text is held until its element closes, and finished paragraphs wait until they can be
// emitted in start-tag order. Budgets are checked along the way, and the part is accepted only if
// every stack and queue is empty at the end.
enum class FrameKind : std::uint8_t {
  AlternateContent,  // mc:AlternateContent
  AlternateBranch,   // any child of an alternate-content frame
  Plain,
  Paragraph,         // w:p
  Run,               // w:r inside a paragraph
  Text,              // w:t or w:delText
};

// Which element paths a frame records. A frame's path is the path stack's
// prefix as long as the frame's depth, so only the flag is kept.
enum PathFlag : std::uint8_t {
  // Single bits, so that a frame's paths field can hold a set of them and be tested with a mask.
  kTablePath = 1,
  kRowPath = 2,
  kCellPath = 4,
  kTextBoxPath = 8,
};

// One open element (frame 0 is the document). Invariant: frames_[i] for
// i >= 1 belongs to the element whose xmlPath is path_[0..i).
struct Frame {
  FrameKind kind = FrameKind::Plain;
  std::uint8_t paths = 0;
  // Used on an alternate-content frame: set once a branch has been taken, so that later siblings
  // are passed over.
  bool branch_chosen = false;
  // Tells end() to pop the context stacks, which keeps pushes and pops paired.
  bool context_pushed = false;
  // Nothing below produces blocks or segments, but its tags are still followed, so element paths
  // and nesting checks stay right.
  bool skip = false;
  // Inside a passed-over branch that is walked for the rewrite; `slot` is the
  // branch's index in the result's alternate branches.
  bool shadow = false;
  std::uint32_t slot = 0;
  // Only meaningful on a paragraph frame. Normal and shadow paragraphs are numbered separately, so
  // the shadow flag decides which map the index belongs to.
  std::uint64_t block_index = 0;
  // The index the next child element gets. Text and comments do not advance it, and this is the
  // same counting the splice uses to find an element again.
  std::uint64_t child_count = 0;
};

// A paragraph whose end tag has not been read yet. Several can be open at once, since a text box
// inside a paragraph holds paragraphs of its own.
struct OpenBlock {
  std::string text;
  std::vector<DocxTextSegment> segments;
  DocxBlockLocation location;
  // Running length of text in UTF-16 units, so a new segment gets its offsets without counting the
  // text again.
  std::uint64_t utf16_length = 0;
};

// The content of the open text element, gathered over any number of text, CDATA and reference
// events and turned into one segment at its end tag.
struct PendingText {
  bool paragraph_found = false;
  bool shadow = false;   // belongs to a paragraph of a passed-over branch
  bool discard = false;  // in a passed-over branch but outside its paragraphs
  std::uint32_t slot = 0;
  // Valid only if paragraph_found is set.
  std::uint64_t block_index = 0;
  std::vector<std::uint64_t> xml_path;
  std::string text;
};

using Failure = std::unexpected<DocxPackageError>;

// Must give the same number when a context is opened and when it is closed, or the running sum
// drifts. Contexts on the stack are not changed in between.
std::uint64_t context_bytes(const DocxInlineContext& c) {
  return (c.relationship_id ? c.relationship_id->size() : 0) + (c.anchor ? c.anchor->size() : 0);
}

class Walk {
 public:
  Walk(const DocxPart& part, std::string_view text, const DocxWalkBudgets& budgets)
      : part_(part), text_(text), budgets_(budgets), tokens_(text, budgets.depth_limit) {
    // The document's own frame. It means the frame stack is never empty, so the root element has a
    // parent to count it.
    frames_.push_back(Frame{});
  }

  std::expected<DocxPartWalkResult, DocxPackageError> run();

 private:
  // Also returned when the walk's own stacks disagree, not only for errors from the tokenizer.
  DocxPackageError invalid_xml() const {
    return package_error(DocxPackageErrorKind::InvalidXml, std::string("DOCX part is not valid XML: ") + part_.path);
  }
  static DocxPackageError limit(std::string message) {
    return package_error(DocxPackageErrorKind::UncompressedLimitExceeded, std::move(message));
  }

  std::expected<void, DocxPackageError> start(const xml::Event& e);
  std::expected<void, DocxPackageError> end();
  std::expected<void, DocxPackageError> begin_text_block(std::uint64_t& index);
  std::expected<void, DocxPackageError> add_text_segment(std::uint64_t block, std::string_view text,
                                                         DocxTextSource source,
                                                         const std::vector<std::uint64_t>& xml_path);
  std::expected<void, DocxPackageError> add_marker_segment(std::string_view piece, DocxTextSource source,
                                                           const Frame& frame);
  std::expected<void, DocxPackageError> begin_branch_block(std::uint32_t slot, std::uint64_t& index);
  std::expected<void, DocxPackageError> add_branch_segment(std::uint64_t block, std::string_view text,
                                                           DocxTextSource source,
                                                           const std::vector<std::uint64_t>& xml_path);
  std::uint32_t open_branch();
  // Records that the branch holds something its recorded blocks do not show in full. Call it only
  // with a shadow frame, since the slot of any other frame does not name a branch.
  void mark_opaque(const Frame& frame) { result_.alternate_branches[frame.slot].opaque = true; }
  std::expected<bool, DocxPackageError> alternate_choice_supported(const xml::Event& e);
  std::expected<std::optional<std::string>, DocxPackageError> read_namespaced_attribute(const xml::Event& e,
                                                                                        DocxNamespaceClass ns,
                                                                                        std::string_view local);
  void flush_finished_blocks();
  // Looks at the scope in force now, so the element's own declarations have to be pushed first.
  DocxNamespaceClass class_of(std::string_view prefix) const { return classify_namespace(scope_.resolve(prefix)); }

  const DocxPart& part_;
  std::string_view text_;
  DocxWalkBudgets budgets_;
  xml::Tokenizer tokens_;
  xml::NamespaceScope scope_;

  std::vector<Frame> frames_;
  std::vector<std::uint64_t> path_;
  std::vector<DocxInlineContext> contexts_;
  std::vector<std::size_t> paragraph_frames_;  // indexes of paragraph frames, innermost last
  // Open runs, counted over the whole stack; tabs and breaks become text only while it is above
  // zero.
  std::size_t run_frames_ = 0;
  std::uint64_t open_context_bytes_ = 0;  // attribute bytes of the open contexts
  std::unordered_map<std::uint64_t, OpenBlock> open_;
  // Paragraphs that have ended but wait for one with a lower index that is still open.
  std::map<std::uint64_t, OpenBlock> finished_;
  // The lowest block index not yet moved into the result.
  std::uint64_t next_emit_ = 0;
  std::optional<PendingText> pending_;
  bool root_seen_ = false;
  // Paragraphs of passed-over branches, open ones by their own index with
  // the slot of their branch.
  std::unordered_map<std::uint64_t, std::pair<std::uint32_t, OpenBlock>> branch_open_;
  std::vector<DocxInlineContext> open_revisions_;  // the revision contexts among contexts_
  DocxPartWalkResult result_;
};

std::expected<DocxPartWalkResult, DocxPackageError> Walk::run() {
  for (;;) {
    auto e = tokens_.next();
    if (e && e->kind == xml::EventKind::End) break;
    // Tested before the event is looked at, so a tokenizer error also uses up one event; the end
    // of input does not.
    if (result_.event_count >= budgets_.events_left) return Failure(limit(xml_event_limit_message()));
    ++result_.event_count;
    if (!e) {
      // Depth is a budget, so this error is reported as an exceeded limit and not as malformed
      // XML.
      if (e.error().kind == xml::ErrorKind::TooDeep) return Failure(limit(xml_depth_limit_message()));
      return Failure(invalid_xml());
    }
    switch (e->kind) {
      case xml::EventKind::StartTag:
        if (auto r = start(*e); !r) return Failure(std::move(r.error()));
        break;
      case xml::EventKind::EmptyTag:
        if (auto r = start(*e); !r) return Failure(std::move(r.error()));
        // An empty tag runs through both handlers, so <w:br/> and <w:br></w:br> leave the same
        // result.
        if (auto r = end(); !r) return Failure(std::move(r.error()));
        break;
      case xml::EventKind::EndTag:
        if (auto r = end(); !r) return Failure(std::move(r.error()));
        break;
      case xml::EventKind::Text:
      case xml::EventKind::CData:
        // Character data outside an open text element, such as indentation between tags, is
        // dropped.
        if (pending_) xml::append_normalized_text(e->content, pending_->text);
        break;
      case xml::EventKind::Reference: {
        auto ch = xml::resolve_reference(e->name);
        // Resolved even when no text is being gathered, so a bad reference anywhere fails the
        // part.
        if (!ch) return Failure(invalid_xml());
        if (pending_) unicode::append_utf8(pending_->text, *ch);
        break;
      }
      case xml::EventKind::Doctype:
        return Failure(package_error(DocxPackageErrorKind::InvalidPackage,
                                     "DOCX XML must not contain a document type declaration"));
      case xml::EventKind::Comment:
      case xml::EventKind::Declaration:
      case xml::EventKind::ProcessingInstruction:
      case xml::EventKind::End:
        break;
    }
  }
  // Acceptance needs a root, empty stacks, and as many emitted blocks as paragraphs started. An
  // input without any element fails on the root test.
  flush_finished_blocks();
  bool complete = root_seen_ && frames_.size() == 1 && path_.empty() && contexts_.empty() && open_.empty() &&
                  finished_.empty() && !pending_ && result_.block_count == result_.blocks.size() &&
                  branch_open_.empty();
  if (!complete) return Failure(invalid_xml());
  // A text box nested in a branch's paragraph ends before it: back to start-tag order.
  for (auto& branch : result_.alternate_branches) {
    std::sort(branch.blocks.begin(), branch.blocks.end(), [](const DocxTextBlock& a, const DocxTextBlock& b) {
      return a.location.block_index < b.location.block_index;
    });
  }
  return std::move(result_);
}

std::expected<void, DocxPackageError> Walk::start(const xml::Event& e) {
  // The document's frame is not an element, hence the minus one.
  std::size_t open_elements = frames_.size() - 1;
  if (open_elements >= budgets_.depth_limit) return Failure(limit(xml_depth_limit_message()));
  if (open_elements == 0) {
    // Nothing is open but a root was already seen: a second root element.
    if (root_seen_) return Failure(invalid_xml());
    root_seen_ = true;
  }
  // The reference stays good until the new frame is pushed at the very end; a push can move the
  // whole vector.
  Frame& parent = frames_.back();
  path_.push_back(parent.child_count++);
  // Has to come before any prefix is resolved, because an element may declare the prefix of its
  // own name.
  if (!scope_.push(text_, e)) return Failure(invalid_xml());

  xml::QName name = xml::split_qname(e.name);
  DocxNamespaceClass ns = class_of(name.prefix);
  bool wml = ns == DocxNamespaceClass::WordprocessingMl;
  bool mc = ns == DocxNamespaceClass::MarkupCompatibility;
  // These counters come before the branch logic, so elements in skipped branches are counted as
  // well.
  if (wml && (name.local == "fldSimple" || name.local == "instrText")) ++result_.field_instruction_count;
  if (wml && name.local == "sym") ++result_.symbol_count;
  if (mc && name.local == "AlternateContent") ++result_.alternate_content_count;

  Frame frame;
  if (parent.kind == FrameKind::AlternateContent) {
    bool supported = false;
    if (mc && name.local == "Choice") {
      auto s = alternate_choice_supported(e);
      if (!s) return Failure(std::move(s.error()));
      supported = *s;
    } else if (mc && name.local == "Fallback") {
      supported = true;
    }
    frame.kind = FrameKind::AlternateBranch;
    Frame& p = frames_.back();
    // The first supported branch wins. With two supported Choice elements and a Fallback, the
    // first is read and the other two are passed over.
    frame.skip = p.skip || p.branch_chosen || !supported;
    if (!frame.skip) p.branch_chosen = true;
    frame.shadow = p.shadow;
    frame.slot = p.slot;
    // Only the outermost passed-over branch is recorded. One that lies in a skipped or shadow
    // branch stays skipped, so recorded branches never nest.
    if (frame.skip && budgets_.collect_alternate_branches && !p.skip && !p.shadow) {
      frame.skip = false;
      frame.shadow = true;
      frame.slot = open_branch();
    }
  } else if (mc && name.local == "AlternateContent") {
    frame.kind = FrameKind::AlternateContent;
    frame.skip = parent.skip;
    frame.shadow = parent.shadow;
    frame.slot = parent.slot;
    // Of a nested alternate content at most one branch can be recorded here, so the outer branch
    // is not fully covered by its blocks.
    if (parent.shadow && !parent.skip) mark_opaque(parent);
  } else if (parent.skip) {
    // Neither shadow nor slot is passed on, as nothing below a skipped element is recorded.
    frame.skip = true;
  } else if (!wml) {
    // Elements of other vocabularies are looked through: they keep the branch state, so
    // WordprocessingML deeper inside is still read.
    frame.shadow = parent.shadow;
    frame.slot = parent.slot;
  } else {
    frame.shadow = parent.shadow;
    frame.slot = parent.slot;
    std::string_view local = name.local;
    if (local == "tbl") frame.paths |= kTablePath;
    if (local == "tr") frame.paths |= kRowPath;
    if (local == "tc") frame.paths |= kCellPath;
    if (local == "txbxContent") frame.paths |= kTextBoxPath;

    std::optional<DocxInlineContext> context;
    auto revision = [&](DocxRevisionKind kind) {
      DocxInlineContext c;
      c.type = DocxInlineContext::Type::Revision;
      c.revision = kind;
      context = std::move(c);
    };
    if (local == "ins") {
      revision(DocxRevisionKind::Insertion);
    } else if (local == "del") {
      revision(DocxRevisionKind::Deletion);
    } else if (local == "moveFrom") {
      revision(DocxRevisionKind::MoveFrom);
    } else if (local == "moveTo") {
      revision(DocxRevisionKind::MoveTo);
    } else if (local == "hyperlink") {
      DocxInlineContext c;
      c.type = DocxInlineContext::Type::Hyperlink;
      auto id = read_namespaced_attribute(e, DocxNamespaceClass::OfficeDocumentRelationships, "id");
      auto anchor = read_namespaced_attribute(e, DocxNamespaceClass::WordprocessingMl, "anchor");
      if (frame.shadow && (!id || !anchor)) {
        // Extraction never reads this branch, so it must not fail on it.
        mark_opaque(frame);
      } else {
        if (!id) return Failure(std::move(id.error()));
        if (!anchor) return Failure(std::move(anchor.error()));
        c.relationship_id = std::move(*id);
        c.anchor = std::move(*anchor);
      }
      context = std::move(c);
    }
    if (context) {
      // Copied before the context is moved below; the byte sum also has to be taken before that
      // move.
      if (context->type == DocxInlineContext::Type::Revision) open_revisions_.push_back(*context);
      open_context_bytes_ += context_bytes(*context);
      contexts_.push_back(std::move(*context));
      frame.context_pushed = true;
    }

    if (local == "p") {
      std::uint64_t index = 0;
      // Called while the paragraph's frame is not yet on the stack but its path index already is.
      // The location lookup depends on that.
      if (auto r = frame.shadow ? begin_branch_block(frame.slot, index) : begin_text_block(index); !r) return r;
      frame.kind = FrameKind::Paragraph;
      frame.block_index = index;
    } else if (local == "r") {
      // A run outside any paragraph stays a plain frame, so tabs and breaks in it add nothing
      // unless another run is open.
      if (!paragraph_frames_.empty()) frame.kind = FrameKind::Run;
    } else if ((local == "t" || local == "delText") && frame.shadow && pending_) {
      // A text element inside an open one: extraction never walks this
      // branch, so the outer element's text stays as extraction reads it.
      mark_opaque(frame);
    } else if (local == "t" || local == "delText") {
      PendingText p;
      // The innermost open paragraph takes the text, however many elements lie between the two.
      p.paragraph_found = !paragraph_frames_.empty();
      if (frame.shadow) {
        // Only a paragraph of the branch itself takes its text.
        p.paragraph_found = p.paragraph_found && frames_[paragraph_frames_.back()].shadow;
        p.shadow = true;
        // This happens when a branch sits inside a paragraph that started outside it. Its text
        // cannot join that paragraph, which belongs to the normal result.
        p.discard = !p.paragraph_found;
        p.slot = frame.slot;
      }
      if (p.paragraph_found) p.block_index = frames_[paragraph_frames_.back()].block_index;
      p.xml_path = path_;
      pending_ = std::move(p);
      frame.kind = FrameKind::Text;
    } else if (local == "tab") {
      // A tab element is also used for tab stops in paragraph properties. Asking for an open run
      // keeps those of an ordinary paragraph out of the text.
      if (run_frames_ > 0) {
        if (auto r = add_marker_segment("\t", DocxTextSource::Tab, frame); !r) return r;
      }
    } else if (local == "br" || local == "cr") {
      // The break's type is not looked at, so page and column breaks also become a line feed.
      if (run_frames_ > 0) {
        if (auto r = add_marker_segment("\n", DocxTextSource::Break, frame); !r) return r;
      }
    }
  }
  // The size before the push is the index the new frame is about to get.
  if (frame.kind == FrameKind::Paragraph) paragraph_frames_.push_back(frames_.size());
  if (frame.kind == FrameKind::Run) ++run_frames_;
  frames_.push_back(frame);
  return {};
}

// Undoes what start() did, after finishing the element's own work while its contexts, path and
// scope are still in force.
std::expected<void, DocxPackageError> Walk::end() {
  // Only the document's frame is left, so there is no element to close.
  if (frames_.size() <= 1) return Failure(invalid_xml());
  Frame frame = frames_.back();
  frames_.pop_back();
  switch (frame.kind) {
    case FrameKind::Paragraph: {
      paragraph_frames_.pop_back();
      if (frame.shadow) {
        auto node = branch_open_.extract(frame.block_index);
        if (node.empty()) return Failure(invalid_xml());
        auto& [slot, open] = node.mapped();
        DocxTextBlock block;
        block.text = std::move(open.text);
        block.segments = std::move(open.segments);
        block.location = std::move(open.location);
        // Added when the paragraph ends, which puts an inner text box paragraph before its outer
        // one until run() sorts the list.
        result_.alternate_branches[slot].blocks.push_back(std::move(block));
        break;
      }
      auto node = open_.extract(frame.block_index);
      // Passes through the finished map even when nothing is waiting, so emission has a single
      // path.
      if (!node.empty()) finished_.emplace(frame.block_index, std::move(node.mapped()));
      flush_finished_blocks();
      break;
    }
    case FrameKind::Run:
      --run_frames_;
      break;
    case FrameKind::Text: {
      // Outside shadow branches, a text element nested in another replaces the pending text. The
      // inner end tag clears it, and the outer one then fails here.
      if (!pending_) return Failure(invalid_xml());
      PendingText pending = std::move(*pending_);
      pending_.reset();
      if (pending.discard) {
        // Text of white space alone also counts; only an entirely empty element leaves the branch
        // unmarked.
        if (!pending.text.empty()) result_.alternate_branches[pending.slot].opaque = true;
      } else if (pending.shadow) {
        if (!pending.text.empty()) {
          auto r = add_branch_segment(pending.block_index, pending.text, DocxTextSource::Text, pending.xml_path);
          if (!r) return r;
        }
      } else if (!pending.text.empty()) {
        // An empty text element outside a paragraph is tolerated, since nothing is lost by
        // ignoring it.
        if (!pending.paragraph_found) {
          return Failure(package_error(DocxPackageErrorKind::InvalidPackage, "DOCX text is outside a paragraph"));
        }
        if (auto r = add_text_segment(pending.block_index, pending.text, DocxTextSource::Text, pending.xml_path); !r) {
          return r;
        }
      }
      break;
    }
    default:
      break;
  }
  // The byte count must be taken from the context before it is popped, and the revision stack
  // shrinks only if this context was a revision.
  if (frame.context_pushed) {
    if (contexts_.back().type == DocxInlineContext::Type::Revision) open_revisions_.pop_back();
    open_context_bytes_ -= context_bytes(contexts_.back());
    contexts_.pop_back();
  }
  if (path_.empty()) return Failure(invalid_xml());
  path_.pop_back();
  scope_.pop();
  return {};
}

// Numbers the block in start-tag order and fixes its location from the frames that are open now.
// The index doubles as the key in the open map and as the place in the emission order.
std::expected<void, DocxPackageError> Walk::begin_text_block(std::uint64_t& index) {
  if (result_.block_count >= budgets_.blocks_left) return Failure(limit(text_block_limit_message()));
  index = result_.block_count++;
  DocxBlockLocation location;
  // Frames before the paragraph's own; frame i's path is path_[0..i).
  auto innermost = [&](PathFlag flag) -> std::size_t {
    // Runs from the last frame down to 1. Frame 0 has no flags, so the result 0 can stand for
    // "none".
    for (std::size_t i = frames_.size(); i-- > 1;) {
      if (frames_[i].paths & flag) return i;
    }
    return 0;
  };
  // With w:document, w:body and a table as the body's third child, the table is frame 3 and its
  // prefix is {0, 0, 2}.
  auto prefix = [&](std::size_t i) { return std::vector<std::uint64_t>(path_.begin(), path_.begin() + i); };
  // A text box takes precedence, so a paragraph in a table cell inside a text box, or in a text
  // box inside a cell, is located by the box.
  if (std::size_t box = innermost(kTextBoxPath)) {
    location.kind = DocxBlockKind::TextBoxParagraph;
    location.text_box_path = prefix(box);
  } else {
    // The three searches are independent; with nested tables each finds the innermost one. If any
    // of them is absent, the kind keeps its default.
    std::size_t table = innermost(kTablePath), row = innermost(kRowPath), cell = innermost(kCellPath);
    if (table && row && cell) {
      location.kind = DocxBlockKind::TableCellParagraph;
      location.table_path = prefix(table);
      location.row_path = prefix(row);
      location.cell_path = prefix(cell);
    }
  }
  location.xml_path = path_;
  location.block_index = index;
  OpenBlock block;
  block.location = std::move(location);
  open_.emplace(index, std::move(block));
  return {};
}

// Appends the text to an open block together with a segment that covers exactly the new part, so
// segments are contiguous and ascending. The budgets are charged before the contexts are copied.
std::expected<void, DocxPackageError> Walk::add_text_segment(std::uint64_t block_index, std::string_view text,
                                                             DocxTextSource source,
                                                             const std::vector<std::uint64_t>& xml_path) {
  if (result_.segment_count >= budgets_.segments_left) return Failure(limit(text_segment_limit_message()));
  ++result_.segment_count;
  // Each segment costs one operation per open context, so 10 segments inside 3 nested contexts
  // cost 30.
  result_.scan_operation_count += contexts_.size();
  if (result_.scan_operation_count > budgets_.scan_operations_left) {
    return Failure(limit(scan_operation_limit_message()));
  }
  // Every segment stores its own copy of the context attributes, so one long hyperlink anchor is
  // charged again for each segment under it.
  result_.context_text_bytes += open_context_bytes_;
  if (result_.context_text_bytes > budgets_.context_text_bytes_left) {
    return Failure(limit(context_text_limit_message()));
  }
  auto found = open_.find(block_index);
  if (found == open_.end()) return Failure(invalid_xml());  // a paragraph's block is open until its end tag
  OpenBlock& block = found->second;
  DocxTextSegment segment;
  // Offsets count UTF-16 units, not bytes. After "a" and one character above U+FFFF the length is
  // 3, so a following "b" gets [3, 4).
  segment.start = block.utf16_length;
  segment.end = segment.start + unicode::utf16_length(text);
  segment.source = source;
  segment.contexts = contexts_;
  segment.xml_path = xml_path;
  // Flags and not counts: a segment inside two nested revisions adds one to the revision total.
  bool hyperlink = false, revision = false;
  for (const auto& c : contexts_) {
    (c.type == DocxInlineContext::Type::Hyperlink ? hyperlink : revision) = true;
  }
  if (hyperlink) ++result_.hyperlink_text_segment_count;
  if (revision) ++result_.revision_text_segment_count;
  block.text.append(text);
  block.utf16_length = segment.end;
  block.segments.push_back(std::move(segment));
  return {};
}

// Stores a tab or break as a one-character segment. The path is the marker's own, which lets a
// rewrite find the break and put a new text element after it.
std::expected<void, DocxPackageError> Walk::add_marker_segment(std::string_view piece, DocxTextSource source,
                                                               const Frame& frame) {
  if (paragraph_frames_.empty()) return {};
  const Frame& paragraph = frames_[paragraph_frames_.back()];
  if (!frame.shadow) return add_text_segment(paragraph.block_index, piece, source, path_);
  // The marker is in a passed-over branch but its paragraph is not, so adding it there would
  // change the normal text.
  if (!paragraph.shadow) {
    mark_opaque(frame);
    return {};
  }
  return add_branch_segment(paragraph.block_index, piece, source, path_);
}

std::uint32_t Walk::open_branch() {
  DocxAlternateBranch branch;
  // The current path ends with the branch's own index. {0, 0, 4, 1} splits into the container {0,
  // 0, 4} and branch 1.
  branch.alternate_content_path.assign(path_.begin(), path_.end() - 1);
  branch.branch = path_.back();
  result_.alternate_branches.push_back(std::move(branch));
  // Returns an index and not a pointer, because a later branch may make the vector reallocate.
  return static_cast<std::uint32_t>(result_.alternate_branches.size() - 1);
}

// Branch paragraphs have budgets and numbers of their own, which run through all branches of the
// part. Only path and index are set in the location.
std::expected<void, DocxPackageError> Walk::begin_branch_block(std::uint32_t slot, std::uint64_t& index) {
  if (result_.alternate_block_count >= budgets_.alternate_blocks_left) {
    return Failure(limit(text_block_limit_message()));
  }
  index = result_.alternate_block_count++;
  OpenBlock block;
  block.location.xml_path = path_;
  block.location.block_index = index;
  branch_open_.emplace(index, std::make_pair(slot, std::move(block)));
  return {};
}

// The counterpart of add_text_segment for shadow paragraphs. It is charged to the alternate
// segment budget and leaves the scan, context and hyperlink totals alone.
std::expected<void, DocxPackageError> Walk::add_branch_segment(std::uint64_t block_index, std::string_view text,
                                                               DocxTextSource source,
                                                               const std::vector<std::uint64_t>& xml_path) {
  if (result_.alternate_segment_count >= budgets_.alternate_segments_left) {
    return Failure(limit(text_segment_limit_message()));
  }
  ++result_.alternate_segment_count;
  auto found = branch_open_.find(block_index);
  if (found == branch_open_.end()) return Failure(invalid_xml());
  OpenBlock& block = found->second.second;
  DocxTextSegment segment;
  segment.start = block.utf16_length;
  segment.end = segment.start + unicode::utf16_length(text);
  segment.source = source;
  // The rewrite asks a segment only whether it lies in a revision, and one
  // context answers that without copying the whole stack.
  if (!open_revisions_.empty()) segment.contexts.push_back(open_revisions_.back());
  segment.xml_path = xml_path;
  block.text.append(text);
  block.utf16_length = segment.end;
  block.segments.push_back(std::move(segment));
  return {};
}

// Requires lists namespace prefixes parted by white space, and each of them has to resolve to one
// of the two accepted classes. The first such attribute decides; without one the choice is
// unsupported.
std::expected<bool, DocxPackageError> Walk::alternate_choice_supported(const xml::Event& e) {
  xml::AttributeCursor cursor(text_, e);
  while (auto a = cursor.next()) {
    if (a->name != "Requires") continue;
    std::string value;
    if (!xml::unescape(a->raw_value, value)) return Failure(invalid_xml());
    auto is_ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; };
    bool any = false;
    std::size_t at = 0;
    while (at < value.size()) {
      while (at < value.size() && is_ws(value[at])) ++at;
      std::size_t begin = at;
      while (at < value.size() && !is_ws(value[at])) ++at;
      // Only trailing white space was left, so there is no further prefix.
      if (at == begin) break;
      any = true;
      // Compares what the prefix is bound to and not its spelling, so a document may use any
      // prefix.
      DocxNamespaceClass ns = class_of(std::string_view(value).substr(begin, at - begin));
      if (ns != DocxNamespaceClass::WordprocessingMl && ns != DocxNamespaceClass::OfficeDocumentRelationships) {
        return false;
      }
    }
    // False for an empty or blank value, which names no namespace at all.
    return any;
  }
  return false;
}

// Tells three outcomes apart: an error for a value that cannot be unescaped, an empty optional if
// the attribute is absent, and otherwise the value, which may be an empty string.
std::expected<std::optional<std::string>, DocxPackageError> Walk::read_namespaced_attribute(
    const xml::Event& e, DocxNamespaceClass ns, std::string_view local) {
  xml::AttributeCursor cursor(text_, e);
  while (auto a = cursor.next()) {
    xml::QName q = xml::split_qname(a->name);
    if (q.local != local) continue;
    // An attribute without a prefix is in no namespace, even under a default namespace
    // declaration, so the scope is not asked for it.
    DocxNamespaceClass c = q.prefix.empty() ? DocxNamespaceClass::Other : class_of(q.prefix);
    if (c != ns) continue;
    std::string value;
    if (!xml::unescape(a->raw_value, value)) return Failure(invalid_xml());
    return std::optional<std::string>(std::move(value));
  }
  return std::optional<std::string>();
}

// Emits as long as the next index in order has finished. If paragraph 0 contains a text box with
// paragraph 1, then 1 ends first and waits; when 0 ends, both leave in the order 0, 1.
void Walk::flush_finished_blocks() {
  for (;;) {
    auto node = finished_.extract(next_emit_);
    if (node.empty()) return;
    OpenBlock& open = node.mapped();
    DocxTextBlock block;
    block.text = std::move(open.text);
    block.segments = std::move(open.segments);
    block.location = std::move(open.location);
    block.location.part = part_;
    result_.blocks.push_back(std::move(block));
    ++next_emit_;
  }
}

}  // namespace

std::expected<DocxPartWalkResult, DocxPackageError> walk_docx_text_part(const DocxPart& part, std::string_view bytes,
                                                                        const DocxWalkBudgets& budgets) {
  // Has to come first, because the walk hands these bytes to the tokenizer and to UTF-16 counting
  // without testing them again.
  if (!unicode::is_valid_utf8(bytes)) {
    return std::unexpected(package_error(DocxPackageErrorKind::InvalidXml,
                                         std::string("DOCX XML part is not valid UTF-8: ") + part.path));
  }
  // The walk only refers to the part and the bytes, which therefore have to stay alive until run()
  // returns. It is built for a single run, since its counters and stacks are not reset.
  Walk walk(part, bytes, budgets);
  return walk.run();
}

}  // namespace vk::docx
