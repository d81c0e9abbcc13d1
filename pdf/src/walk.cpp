// The structure walk: metadata, the form field tree, the name trees,
// optional content, document and page actions, the outline, annotations,
// attachments and every object of the document, value by value.
#include <array>
#include <set>

#include "errors.hpp"
#include "lookups.hpp"
#include "vk/pdf/stages.hpp"

namespace vk::pdf {

namespace {

using detail::dictionary_of;
using detail::document_limit;
using detail::invalid_document;
using Status = std::expected<void, PdfInspectionError>;

// Walks a parsed document, rejects broken structure and fills the risk counters.
// StructureWalk::run goes from the catalog through form fields, name trees, optional content,
// catalog actions and outline to the pages, and then passes over every object in the table. These
// stages feed two shared routines, walk_action and classify_attachment, which remember in
// StructureWalkState what they have seen so that an indirect item reached by several routes counts
// once. The first violation or exceeded limit ends the walk with an error. Totals for actions,
// attachments and annotations are written at the end of run, while other counters grow during the
// object pass.
constexpr std::uint32_t kU32Max = 4'294'967'295u;

// Decides which tally visit_action raises. JavaScript, External and Unsupported have one each;
// Counted marks a known type that raises none of them.
enum class ActionClass : std::uint8_t { JavaScript, External, Counted, Unsupported };

struct StandardAction {
  std::string_view name;
  ActionClass counted_as;
};

// The eighteen standard action types and what each one counts as.
constexpr std::array<StandardAction, 18> kStandardActions{{
    {"JavaScript", ActionClass::JavaScript}, {"URI", ActionClass::External},
    {"Launch", ActionClass::External},       {"GoToR", ActionClass::External},
    {"SubmitForm", ActionClass::External},   {"ImportData", ActionClass::External},
    {"GoTo", ActionClass::Counted},          {"GoToE", ActionClass::Counted},
    {"Thread", ActionClass::Counted},        {"Sound", ActionClass::Counted},
    {"Movie", ActionClass::Counted},         {"Hide", ActionClass::Counted},
    {"Named", ActionClass::Counted},         {"SetOCGState", ActionClass::Counted},
    {"ResetForm", ActionClass::Counted},     {"Rendition", ActionClass::Counted},
    {"Trans", ActionClass::Counted},         {"GoTo3DView", ActionClass::Counted},
}};

// Compares whole names, case included. Unsupported stands for "not in the table", so no table row
// may use it, or is_standard_action would deny a listed type.
ActionClass classify_action_name(std::string_view s) {
  for (const StandardAction& a : kStandardActions)
    if (a.name == s) return a.counted_as;
  return ActionClass::Unsupported;
}

bool is_standard_action(std::string_view s) { return classify_action_name(s) != ActionClass::Unsupported; }

// File-name keys of a file specification, in test order; also the keys an EF
// dictionary may hold.
constexpr std::array<std::string_view, 5> kFileNameKeys{"F", "UF", "DOS", "Mac", "Unix"};

// Limits the keys of an EF dictionary: classify_attachment rejects the document at an EF key
// outside the list.
bool is_file_name_key(std::string_view key) {
  for (std::string_view k : kFileNameKeys)
    if (k == key) return true;
  return false;
}

void bump(std::uint32_t& counter) { counter = saturating_add(counter, 1); }

// The accumulator of one structure walk.
struct StructureWalkState {
  // Runs over the whole walk, not per file specification, so many small attachments reach the
  // limit just as one large one does.
  std::uint64_t attachment_nodes = 0;
  // Keyed by object id, so one stream listed under both F and UF counts as one embedded file.
  std::set<ObjectId> payload_streams;
  std::set<ObjectId> file_specs_without_payload;
  // Indirect file specifications already looked at; a later reference to one returns early without
  // adding to the totals.
  std::set<ObjectId> classified_attachments;
  // A specification written inline has no object id to put in a set, so these are held as a plain
  // number.
  std::uint32_t direct_file_specs_without_payload = 0;
  // Lasts for the whole walk, across chains. It stops an indirect action from being counted again,
  // whereas ActionChainState::visited finds repeats inside one chain.
  std::set<ObjectId> walked_actions;
  // Inline actions are told apart by the address of their dictionary, which holds only as long as
  // the document is not changed during the walk.
  std::set<const Dictionary*> walked_direct_actions;
  std::uint32_t external_actions = 0;
  std::uint32_t javascript_actions = 0;
  std::uint32_t unsupported_actions = 0;
};

// Lives for one walk_action call. Its tallies are kept apart from the totals until the chain has
// been walked to the end.
struct ActionChainState {
  std::set<ObjectId> visited;
  std::uint64_t nodes = 0;
  std::uint32_t external = 0;
  std::uint32_t javascript = 0;
  std::uint32_t unsupported = 0;
};

// One instance serves all root fields of the form, so a field reachable from two roots is found as
// a duplicate.
struct FormFieldWalkState {
  std::set<ObjectId> visited;
  std::uint64_t nodes = 0;
};

// Meant for a single run: the seen-sets and node counts are not reset, so a second run on the same
// instance would skip actions and start with old totals. It keeps references to the document and
// the counters, and both must outlive it.
class StructureWalk {
 public:
  StructureWalk(const Document& doc, PdfRiskCounters& counters) : doc_(doc), counters_(counters) {}

  Status run(const std::vector<PdfPageRecord>& pages);

 private:
  // Serves checks that need only the value itself. Where the stored reference matters, as with
  // Parent, First or an action's own id, the code uses Dictionary::find and tests reference()
  // instead.
  const Object* entry(const Dictionary& d, std::string_view key) const {
    return detail::resolve_risk_entry(doc_, d, key);
  }
  const Object& deref(const Object& v) const { return detail::resolve_risk_reference(doc_, v); }
  bool entry_is_name(const Dictionary& d, std::string_view key, std::string_view name) const {
    return detail::entry_is_name(doc_, d, key, name);
  }

  // actions
  Status walk_action(const Object& root);
  Status visit_action(const Object& value, std::uint32_t depth, ActionChainState& chain);
  Status walk_additional_actions(const Dictionary& d, std::string_view label);
  Status walk_page_annotations(const Dictionary& page);
  // attachments
  Status classify_attachment(const Object& value);
  Status count_attachment_node();
  std::expected<ObjectId, PdfInspectionError> resolve_attachment_payload(const Object& value);
  // trees
  Status walk_name_tree(const Dictionary& node, std::uint32_t depth, std::set<ObjectId>& visited, bool attachments);
  Status check_optional_content(const Dictionary& catalog);
  Status walk_outline(const Dictionary& catalog);
  std::expected<ObjectId, PdfInspectionError> walk_outline_items(const Object& first, ObjectId parent,
                                                                 std::set<ObjectId>& visited, std::uint64_t& nodes,
                                                                 std::uint32_t depth);
  Status acro_form_step(const Dictionary& catalog);
  Status visit_form_field(const Object& field, std::optional<ObjectId> parent, const Name* field_type,
                          std::uint32_t depth, FormFieldWalkState& state);
  Status visit_object_node(const Object& value, std::optional<ObjectId> own, std::uint32_t depth);

  const Document& doc_;
  PdfRiskCounters& counters_;
  StructureWalkState state_;
  // Counts values in the final pass over the object table, summed over all objects.
  std::uint64_t object_nodes_ = 0;
};

// ---------------------------------------------------------------- actions

Status StructureWalk::walk_action(const Object& root) {
  // A fresh chain for each root lets two roots share an action. The second root enters it in its
  // own visited set, finds it in walked_actions and stops there without an error and without
  // counting it again.
  ActionChainState chain;
  if (auto r = visit_action(root, 0, chain); !r) return r;
  state_.external_actions = saturating_add(state_.external_actions, chain.external);
  state_.javascript_actions = saturating_add(state_.javascript_actions, chain.javascript);
  state_.unsupported_actions = saturating_add(state_.unsupported_actions, chain.unsupported);
  return {};
}

Status StructureWalk::visit_action(const Object& value, std::uint32_t depth, ActionChainState& chain) {
  // Depth grows with each Next step, so this bounds the recursion along a long chain; a depth
  // equal to the limit still passes.
  if (depth > kMaxPdfWalkDepth) return document_limit("PDF action chain exceeds the object depth limit");
  if (chain.nodes >= kMaxPdfWalkNodes) return document_limit("PDF action chain exceeds the object node limit");
  ++chain.nodes;
  const ObjectId* ref = value.reference();
  if (ref) {
    // The chain's own set has to be asked first. In a loop from A to B and back to A, A is already
    // in walked_actions, so the other order would return success instead of reporting the cycle.
    if (!chain.visited.insert(*ref).second)
      return invalid_document("PDF action chains must not contain cycles or duplicate nodes");
    if (!state_.walked_actions.insert(*ref).second) return {};
  }
  const Dictionary* action = deref(value).dictionary();
  if (!action) return invalid_document("PDF actions must resolve to dictionaries");
  // Needed because the object pass meets inline actions again inside the dictionaries that hold
  // them; the address shows that they were walked before.
  if (!ref && !state_.walked_direct_actions.insert(action).second) return {};
  const Object* s = entry(*action, "S");
  if (!s) return invalid_document("PDF action dictionaries must declare S");
  const Name* s_name = s->name();
  if (!s_name) return invalid_document("PDF action S must resolve to a name");
  switch (classify_action_name(s_name->bytes)) {
    case ActionClass::JavaScript: bump(chain.javascript); break;
    case ActionClass::External: bump(chain.external); break;
    case ActionClass::Unsupported: bump(chain.unsupported); break;
    case ActionClass::Counted: break;
  }
  // The stored value goes to classify_attachment, not the resolved one, so that an indirect file
  // specification is recognised by its id. A plain string is accepted and adds no attachment.
  if (const Object* f = action->find("F")) {
    const Object& resolved = deref(*f);
    if (resolved.dictionary()) {
      if (auto r = classify_attachment(*f); !r) return r;
    } else if (!resolved.string()) {
      return invalid_document("PDF action F must be a string or file specification");
    }
  }
  // Next holds either one action or an array of them. The branches share the chain state, so two
  // branches that lead to the same indirect action are refused as a duplicate.
  if (const Object* next = action->find("Next")) {
    const Object& resolved = deref(*next);
    if (const Array* list = resolved.array()) {
      for (const Object& element : *list)
        if (auto r = visit_action(element, depth + 1, chain); !r) return r;
    } else {
      if (auto r = visit_action(*next, depth + 1, chain); !r) return r;
    }
  }
  return {};
}

// Starts a separate chain for each trigger, so several triggers may name the same action. A
// missing AA is fine, trigger names are not checked, and the label only opens the error text.
Status StructureWalk::walk_additional_actions(const Dictionary& d, std::string_view label) {
  const Object* aa = d.find("AA");
  if (!aa) return {};
  const Dictionary* actions = deref(*aa).dictionary();
  if (!actions) return invalid_document(std::string(label) + " must resolve to a dictionary");
  for (const auto& [trigger, action] : actions->entries)
    if (auto r = walk_action(action); !r) return r;
  return {};
}

// For each annotation in the page's list, walks the actions under A, PA and AA, then the file
// specification under FS. A page without Annots passes.
Status StructureWalk::walk_page_annotations(const Dictionary& page) {
  const Object* annots = page.find("Annots");
  if (!annots) return {};
  const Array* list = deref(*annots).array();
  if (!list) return invalid_document("PDF page Annots must resolve to an array");
  for (const Object& element : *list) {
    const Dictionary* annotation = deref(element).dictionary();
    if (!annotation) return invalid_document("PDF annotations must resolve to dictionaries");
    if (const Object* a = annotation->find("A"))
      if (auto r = walk_action(*a); !r) return r;
    if (const Object* pa = annotation->find("PA"))
      if (auto r = walk_action(*pa); !r) return r;
    if (auto r = walk_additional_actions(*annotation, "PDF annotation AA"); !r) return r;
    bool file_attachment = entry_is_name(*annotation, "Subtype", "FileAttachment");
    // FS is classified whatever the subtype; the FileAttachment subtype only makes it mandatory.
    if (const Object* fs = annotation->find("FS")) {
      if (auto r = classify_attachment(*fs); !r) return r;
    } else if (file_attachment) {
      return invalid_document("PDF FileAttachment annotations must declare FS");
    }
  }
  return {};
}

// ---------------------------------------------------------------- attachments

Status StructureWalk::count_attachment_node() {
  // Charged once per classify_attachment call, once per EF entry and once per related-file pair. A
  // new specification with two EF entries and one RF array of four elements costs 1 + 2 + 2 = 5.
  if (state_.attachment_nodes >= kMaxPdfWalkNodes)
    return document_limit("PDF attachment graph exceeds the object node limit");
  ++state_.attachment_nodes;
  return {};
}

std::expected<ObjectId, PdfInspectionError> StructureWalk::resolve_attachment_payload(const Object& value) {
  // The payload must be stored as a reference because its id is the result, and callers use that
  // id to count each stream once.
  const ObjectId* ref = value.reference();
  if (!ref) return invalid_document("PDF attachment payloads must be indirect streams");
  const Stream* stream = deref(value).stream();
  if (!stream) return invalid_document("PDF attachment payloads must resolve to streams");
  const Object* type = entry(stream->dict, "Type");
  if (type && !type->is_name("EmbeddedFile"))
    return invalid_document("PDF attachment stream Type must be EmbeddedFile when present");
  return *ref;
}

Status StructureWalk::classify_attachment(const Object& value) {
  const ObjectId* id = value.reference();
  // Charged before the check for repeats, so a document that refers to one specification over and
  // over still uses up the limit.
  if (auto r = count_attachment_node(); !r) return r;
  if (id && !state_.classified_attachments.insert(*id).second) return {};
  const Dictionary* fs = deref(value).dictionary();
  if (!fs) return invalid_document("PDF attachments must be file specifications");
  if (const Object* type = entry(*fs, "Type"); type && !type->is_name("Filespec"))
    return invalid_document("PDF attachment Type must be Filespec when present");
  bool has_file_name = false;
  // The loop does not stop at the first name found: a later key with a value that is not a string
  // must still fail the document.
  for (std::string_view key : kFileNameKeys) {
    const Object* name = entry(*fs, key);
    if (!name) continue;
    if (!name->string()) return invalid_document("PDF attachment file names must be strings");
    has_file_name = true;
  }
  const Object* ef_value = entry(*fs, "EF");
  const Dictionary* ef = nullptr;
  if (ef_value) {
    ef = ef_value->dictionary();
    if (!ef) return invalid_document("PDF attachment EF must resolve to a dictionary");
    // With EF present a file name is not required, but EF may not be empty; without EF at least
    // one file name is needed.
    if (ef->size() == 0) return invalid_document("PDF attachment EF must contain at least one payload");
  } else if (!has_file_name) {
    return invalid_document("PDF file specifications must declare a file name or EF payload");
  }
  const Object* rf_value = entry(*fs, "RF");
  if (rf_value && !ef) return invalid_document("PDF attachment RF requires a corresponding EF dictionary");
  if (ef) {
    for (const auto& [key, payload] : ef->entries) {
      if (!is_file_name_key(key)) return invalid_document("PDF attachment EF keys must be file-name keys");
      if (auto r = count_attachment_node(); !r) return r;
      auto stream = resolve_attachment_payload(payload);
      if (!stream) return std::unexpected(stream.error());
      state_.payload_streams.insert(*stream);
    }
    if (rf_value) {
      const Dictionary* rf = rf_value->dictionary();
      if (!rf) return invalid_document("PDF attachment RF must resolve to a dictionary");
      for (const auto& [key, related] : rf->entries) {
        // RF adds related files to payloads that EF already lists, so a key found only in RF is an
        // error.
        if (!ef->contains(key)) return invalid_document("PDF attachment RF keys must also be present in EF");
        const Array* pairs = deref(related).array();
        if (!pairs) return invalid_document("PDF attachment RF values must be related-file arrays");
        if (pairs->size() % 2 != 0) return invalid_document("PDF related-file arrays must contain name/payload pairs");
        // Elements come as name, payload, name, payload. The even length was checked above, so
        // reading i + 1 stays inside the array.
        for (std::size_t i = 0; i < pairs->size(); i += 2) {
          if (auto r = count_attachment_node(); !r) return r;
          if (!(*pairs)[i].string()) return invalid_document("PDF related-file names must be strings");
          auto stream = resolve_attachment_payload((*pairs)[i + 1]);
          if (!stream) return std::unexpected(stream.error());
          state_.payload_streams.insert(*stream);
        }
      }
    }
    // Returns here so that a specification with payloads is counted by its streams and not also as
    // one without a payload.
    return {};
  }
  // Reached only without EF: a specification that merely names a file still counts as one. With an
  // id it goes into a set, otherwise into the plain number.
  if (id) state_.file_specs_without_payload.insert(*id);
  else bump(state_.direct_file_specs_without_payload);
  return {};
}

// ---------------------------------------------------------------- name trees, optional content

Status StructureWalk::walk_name_tree(const Dictionary& node, std::uint32_t depth, std::set<ObjectId>& visited,
                                     bool attachments) {
  // Bounds the recursion through Kids. The root node enters at depth 0.
  if (depth > kMaxPdfWalkDepth) return document_limit("PDF catalog name tree exceeds the object depth limit");
  const Object* names = entry(node, "Names");
  const Object* kids = entry(node, "Kids");
  // The two tests are equal when both keys are present and when neither is, so a single comparison
  // refuses both cases.
  if ((names != nullptr) == (kids != nullptr))
    return invalid_document("PDF name-tree nodes must contain exactly one of Names or Kids");
  if (names) {
    const Array* list = names->array();
    if (!list) return invalid_document("PDF name-tree Names must be an array");
    if (list->size() % 2 != 0) return invalid_document("PDF name-tree Names must contain key/value pairs");
    for (std::size_t i = 0; i < list->size(); i += 2) {
      if (!(*list)[i].string()) return invalid_document("PDF name-tree keys must be strings");
      const Object& value = (*list)[i + 1];
      if (!deref(value).dictionary()) return invalid_document("PDF name-tree values must be dictionaries");
      // The stored value is passed on, not the resolved dictionary, so that repeats can be
      // recognised by id. The flag decides whether the leaves are file specifications or actions.
      if (auto r = attachments ? classify_attachment(value) : walk_action(value); !r) return r;
    }
    return {};
  }
  const Array* list = kids->array();
  if (!list) return invalid_document("PDF name-tree Kids must be an array");
  for (const Object& kid : *list) {
    const ObjectId* ref = kid.reference();
    if (!ref) return invalid_document("PDF name-tree Kids must be indirect references");
    // The root's own id is not in the set, as the caller passes only its dictionary. A kid that
    // points back to the root is entered once, and the loop then fails at the first kid met a
    // second time.
    if (!visited.insert(*ref).second) return invalid_document("PDF name trees must not contain cycles or duplicate nodes");
    const Dictionary* child = deref(kid).dictionary();
    if (!child) return invalid_document("PDF name-tree Kids must resolve to dictionaries");
    if (auto r = walk_name_tree(*child, depth + 1, visited, attachments); !r) return r;
  }
  return {};
}

// Only validates, and passes when OCProperties or OCGs is missing. Groups are counted in the
// object pass, by their Type.
Status StructureWalk::check_optional_content(const Dictionary& catalog) {
  const Object* properties = entry(catalog, "OCProperties");
  if (!properties) return {};
  const Dictionary* oc = properties->dictionary();
  if (!oc) return invalid_document("PDF OCProperties must resolve to a dictionary");
  const Object* groups = entry(*oc, "OCGs");
  if (!groups) return {};
  const Array* list = groups->array();
  if (!list) return invalid_document("PDF OCProperties OCGs must resolve to an array");
  for (const Object& element : *list) {
    const Dictionary* group = deref(element).dictionary();
    if (!group) return invalid_document("PDF optional content groups must be dictionaries");
    if (!entry_is_name(*group, "Type", "OCG")) return invalid_document("PDF optional content groups must have type OCG");
  }
  return {};
}

// ---------------------------------------------------------------- outline

Status StructureWalk::walk_outline(const Dictionary& catalog) {
  // Uses find because the reference itself is needed: top-level items must name this id as their
  // Parent.
  const Object* outlines = catalog.find("Outlines");
  if (!outlines) return {};
  const ObjectId* root_id = outlines->reference();
  if (!root_id) return invalid_document("PDF catalog Outlines must be an indirect reference");
  const Dictionary* root = deref(*outlines).dictionary();
  if (!root) return invalid_document("PDF catalog Outlines must resolve to a dictionary");
  const Object* first = root->find("First");
  const Object* last = root->find("Last");
  // An outline with neither First nor Last is empty and valid; having just one of them is an
  // error.
  if (!first && !last) return {};
  if (!first || !last) return invalid_document("PDF outline dictionaries must declare First and Last together");
  if (const Object* count = entry(*root, "Count"); count && !count->integer())
    return invalid_document("PDF outline Count must resolve to an integer");
  std::set<ObjectId> visited;
  std::uint64_t nodes = 0;
  // Yields the id of the last top-level item reached through Next, which the root's Last entry
  // must match.
  auto end = walk_outline_items(*first, *root_id, visited, nodes, 0);
  if (!end) return std::unexpected(end.error());
  const ObjectId* last_id = last->reference();
  if (!last_id) return invalid_document("PDF outline Last must be an indirect reference");
  if (*last_id != *end) return invalid_document("PDF outline Last reference is inconsistent");
  return {};
}

std::expected<ObjectId, PdfInspectionError> StructureWalk::walk_outline_items(const Object& first, ObjectId parent,
                                                                             std::set<ObjectId>& visited,
                                                                             std::uint64_t& nodes,
                                                                             std::uint32_t depth) {
  // Only nesting adds depth. Siblings are handled by the loop below, so a long flat outline uses
  // no extra stack and is bounded by the node limit instead.
  if (depth > kMaxPdfWalkDepth) return document_limit("PDF outline tree exceeds the object depth limit");
  const Object* item = &first;
  std::optional<ObjectId> previous;
  while (true) {
    if (nodes >= kMaxPdfWalkNodes) return document_limit("PDF outline tree exceeds the object node limit");
    ++nodes;
    const ObjectId* id = item->reference();
    if (!id) return invalid_document("PDF outline items must be indirect references");
    // The set is shared with the calls for child items, so an item that appears in two branches,
    // or again in its own sibling list, is refused.
    if (!visited.insert(*id).second) return invalid_document("PDF outline trees must not contain cycles or duplicate nodes");
    const Dictionary* d = deref(*item).dictionary();
    if (!d) return invalid_document("PDF outline items must resolve to dictionaries");
    const Object* parent_entry = d->find("Parent");
    const ObjectId* parent_ref = parent_entry ? parent_entry->reference() : nullptr;
    if (!parent_ref) return invalid_document("PDF outline items must reference Parent");
    if (*parent_ref != parent) return invalid_document("PDF outline Parent reference is inconsistent");
    const Object* prev = d->find("Prev");
    // The first item of a level must have no Prev, and each later one must point back to the item
    // whose Next led to it.
    if (previous) {
      const ObjectId* prev_ref = prev ? prev->reference() : nullptr;
      if (!prev_ref || *prev_ref != *previous) return invalid_document("PDF outline Prev reference is inconsistent");
    } else if (prev) {
      return invalid_document("PDF outline Prev reference is inconsistent");
    }
    const Object* title = entry(*d, "Title");
    if (!title) return invalid_document("PDF outline items must declare Title");
    if (!title->string()) return invalid_document("PDF outline Title must be a string");
    if (const Object* a = d->find("A"))
      if (auto r = walk_action(*a); !r) return std::unexpected(r.error());
    const Object* child_first = d->find("First");
    const Object* child_last = d->find("Last");
    if (child_first || child_last) {
      if (!child_first || !child_last)
        return invalid_document("PDF outline items must declare First and Last together");
      // Returns the last child for comparison with Last. If item 5 has First 6, and 6 leads to 7
      // without a further Next, the call returns 7 and Last of item 5 must be 7.
      auto end = walk_outline_items(*child_first, *id, visited, nodes, depth + 1);
      if (!end) return end;
      const ObjectId* last_ref = child_last->reference();
      if (!last_ref || *last_ref != *end) return invalid_document("PDF outline child Last reference is inconsistent");
    }
    const Object* next = d->find("Next");
    if (!next) return *id;
    // Copies the id before moving on, so the next round can check Prev against it.
    previous = *id;
    item = next;
  }
}

// ---------------------------------------------------------------- form fields

Status StructureWalk::acro_form_step(const Dictionary& catalog) {
  const Object* acro_form = entry(catalog, "AcroForm");
  if (!acro_form) return {};
  const Dictionary* form = acro_form->dictionary();
  if (!form) return invalid_document("PDF catalog AcroForm must be a dictionary");
  const Object* fields = entry(*form, "Fields");
  if (!fields) return invalid_document("PDF catalog AcroForm must declare Fields");
  const Array* list = fields->array();
  if (!list) return invalid_document("PDF AcroForm Fields must resolve to an array");
  // Shared by all root fields, so the node limit and the check for duplicates cover the whole form
  // and not each tree by itself.
  FormFieldWalkState state;
  for (const Object& field : *list)
    if (auto r = visit_form_field(field, std::nullopt, nullptr, 0, state); !r) return r;
  return walk_additional_actions(*form, "PDF AcroForm AA");
}

Status StructureWalk::visit_form_field(const Object& field, std::optional<ObjectId> parent, const Name* field_type,
                                       std::uint32_t depth, FormFieldWalkState& state) {
  // Bounds the recursion through Kids; root fields enter at depth 0 without a parent.
  if (depth > kMaxPdfWalkDepth) return document_limit("PDF AcroForm field trees exceed the object depth limit");
  if (state.nodes >= kMaxPdfWalkNodes) return document_limit("PDF AcroForm field trees exceed the object node limit");
  ++state.nodes;
  const ObjectId* id = field.reference();
  if (!id) return invalid_document("PDF AcroForm field entries must be indirect references");
  if (!state.visited.insert(*id).second)
    return invalid_document("PDF AcroForm field trees must not contain cycles or duplicate nodes");
  const Dictionary* d = deref(field).dictionary();
  if (!d) return invalid_document("PDF AcroForm field entries must resolve to dictionaries");
  const Object* parent_entry = d->find("Parent");
  // A missing parent marks an entry from the form's Fields array, and such a field may not declare
  // Parent. Fields reached through Kids must point back to the exact field that listed them.
  if (!parent) {
    if (parent_entry) return invalid_document("PDF root form fields must not declare Parent");
  } else {
    const ObjectId* parent_ref = parent_entry ? parent_entry->reference() : nullptr;
    if (!parent_ref) return invalid_document("PDF child form fields must reference their Parent");
    if (*parent_ref != *parent) return invalid_document("PDF form-field Parent reference is inconsistent");
  }
  if (const Object* ft = entry(*d, "FT")) {
    // A field's own FT replaces the inherited one for itself and everything below. The pointer is
    // a by-value parameter, so siblings are not affected. A kid without FT under a parent with FT
    // "Tx" passes; a field without Kids fails if no level above it gave a type.
    field_type = ft->name();
    if (!field_type) return invalid_document("PDF form-field FT must resolve to a name");
  }
  if (auto r = walk_additional_actions(*d, "PDF form-field AA"); !r) return r;
  // The A entry is followed here only when the field is also a widget; actions under AA are walked
  // for every field.
  if (entry_is_name(*d, "Subtype", "Widget"))
    if (const Object* a = d->find("A"))
      if (auto r = walk_action(*a); !r) return r;
  if (const Object* kids_stored = d->find("Kids")) {
    const Array* kids = deref(*kids_stored).array();
    if (!kids) return invalid_document("PDF form-field Kids must resolve to an array");
    if (kids->empty()) return invalid_document("PDF form-field Kids must not be an empty array");
    for (const Object& kid : *kids)
      if (auto r = visit_form_field(kid, *id, field_type, depth + 1, state); !r) return r;
  } else if (!field_type) {
    return invalid_document("PDF terminal form fields must declare or inherit FT");
  }
  return {};
}

// ---------------------------------------------------------------- object nodes

Status StructureWalk::visit_object_node(const Object& value, std::optional<ObjectId> own, std::uint32_t depth) {
  // Charged for every value, scalars included. A dictionary with A set to 1 and B set to [2 3]
  // costs five nodes: itself, the 1, the array and its two numbers.
  if (object_nodes_ >= kMaxPdfWalkNodes)
    return document_limit("PDF documents must not contain more than " + std::to_string(kMaxPdfWalkNodes) +
                          " object nodes");
  ++object_nodes_;
  if (const Array* list = value.array()) {
    // Nested values get no id of their own, because only objects in the document's table have one.
    for (const Object& element : *list)
      if (auto r = visit_object_node(element, std::nullopt, depth + 1); !r) return r;
    return {};
  }
  const Dictionary* d = dictionary_of(value);
  if (!d) return {};
  // The action test covers values that are dictionaries themselves; the checks after it run on
  // whatever dictionary dictionary_of yields.
  if (value.dictionary()) {
    bool is_action = false;
    // Type decides when it is present. S is consulted only without Type and must then hold a
    // listed action name, so a dictionary that uses S for something else is not taken for an
    // action.
    if (const Object* type = entry(*d, "Type")) {
      is_action = type->is_name("Action");
    } else if (const Object* s = entry(*d, "S")) {
      const Name* n = s->name();
      is_action = n && is_standard_action(n->bytes);
    }
    if (is_action) {
      if (own) {
        if (!state_.walked_actions.contains(*own)) {
          // Rebuilds a reference so that the action is recorded by its id. Passing the dictionary
          // would record its address instead, and an action also reached by reference would be
          // counted twice.
          Object reference{*own};
          if (auto r = walk_action(reference); !r) return r;
        }
      } else {
        if (auto r = walk_action(value); !r) return r;
      }
    }
  }
  // An EF or RF entry is enough to treat a dictionary as a file specification even without a Type;
  // a bare F or UF entry is not.
  if (entry_is_name(*d, "Type", "Filespec") || d->contains("EF") || d->contains("RF")) {
    if (own) {
      // As with actions, a reference keeps the id, so a specification already classified from a
      // page or name tree is not counted again.
      Object reference{*own};
      if (auto r = classify_attachment(reference); !r) return r;
    } else {
      if (auto r = classify_attachment(value); !r) return r;
    }
  }
  if (const Object* af = entry(*d, "AF")) {
    const Array* list = af->array();
    if (!list) return invalid_document("PDF object AF must resolve to an array of file specifications");
    for (const Object& element : *list)
      if (auto r = classify_attachment(element); !r) return r;
  }
  // Counts dictionaries that hold FT themselves, so a field that only inherits its type adds
  // nothing. One dictionary can raise several of these counters.
  if (d->contains("FT")) bump(counters_.acro_form_field_count);
  if (entry_is_name(*d, "Subtype", "Image")) bump(counters_.image_object_count);
  if (entry_is_name(*d, "Subtype", "Form")) bump(counters_.form_xobject_count);
  if (entry_is_name(*d, "Type", "Metadata")) bump(counters_.metadata_stream_count);
  if (entry_is_name(*d, "Type", "OCG")) bump(counters_.optional_content_group_count);
  // Joined into one test so that a dictionary matching both conditions counts once. A signature
  // field and a signature dictionary stored as two objects still count as two.
  if (entry_is_name(*d, "FT", "Sig") || entry_is_name(*d, "Type", "Sig")) bump(counters_.signature_count);
  for (const auto& [key, element] : d->entries)
    if (auto r = visit_object_node(element, std::nullopt, depth + 1); !r) return r;
  return {};
}

// ---------------------------------------------------------------- driver

Status StructureWalk::run(const std::vector<PdfPageRecord>& pages) {
  const Object* catalog_object = doc_.catalog();
  if (!catalog_object) return invalid_document("PDF catalog must be a valid dictionary");
  const Dictionary& catalog = *catalog_object->dictionary();

  // Metadata may be missing, but when present it must be a stream with Type Metadata.
  if (const Object* metadata = entry(catalog, "Metadata")) {
    const Stream* stream = metadata->stream();
    if (!stream) return invalid_document("PDF catalog Metadata must resolve to a stream");
    if (!entry_is_name(stream->dict, "Type", "Metadata"))
      return invalid_document("PDF catalog Metadata stream must have type Metadata");
  }
  if (auto r = acro_form_step(catalog); !r) return r;
  if (const Object* names_value = entry(catalog, "Names")) {
    const Dictionary* names = names_value->dictionary();
    if (!names) return invalid_document("PDF catalog Names must resolve to a dictionary");
    // The name decides what the leaves are: file specifications under EmbeddedFiles, actions under
    // JavaScript. Each tree gets its own visited set, so the two are checked for duplicates
    // separately.
    for (std::string_view tree : {std::string_view("EmbeddedFiles"), std::string_view("JavaScript")}) {
      const Object* root = entry(*names, tree);
      if (!root) continue;
      const Dictionary* node = root->dictionary();
      if (!node) return invalid_document("PDF catalog name trees must resolve to dictionaries");
      std::set<ObjectId> visited;
      if (auto r = walk_name_tree(*node, 0, visited, tree == "EmbeddedFiles"); !r) return r;
    }
  }
  if (auto r = check_optional_content(catalog); !r) return r;
  if (const Object* aa = entry(catalog, "AA")) {
    const Dictionary* actions = aa->dictionary();
    if (!actions) return invalid_document("PDF catalog AA must resolve to an action dictionary");
    for (const auto& [trigger, action] : actions->entries)
      if (auto r = walk_action(action); !r) return r;
  }
  // OpenAction may be a destination instead of an action. An array, name or string is accepted as
  // one and raises no counter; only a dictionary is walked.
  if (const Object* open = catalog.find("OpenAction")) {
    const Object& resolved = deref(*open);
    if (resolved.dictionary()) {
      if (auto r = walk_action(*open); !r) return r;
    } else if (!resolved.array() && !resolved.name() && !resolved.string()) {
      return invalid_document("PDF catalog OpenAction must resolve to an action or destination");
    }
  }
  if (auto r = walk_outline(catalog); !r) return r;
  for (const PdfPageRecord& page : pages) {
    const Object* stored = doc_.get(ObjectId{page.number, page.generation});
    const Dictionary* d = stored ? deref(*stored).dictionary() : nullptr;
    if (!d) return invalid_document("PDF page-tree references must resolve to dictionaries");
    if (auto r = walk_additional_actions(*d, "PDF page AA"); !r) return r;
    if (auto r = walk_page_annotations(*d); !r) return r;
  }
  // Finds actions and file specifications that none of the stages above reached. Indirect ones
  // already seen add nothing, since the shared sets know their ids.
  for (const auto& [id, object] : doc_.objects)
    if (auto r = visit_object_node(object, id, 0); !r) return r;
  counters_.external_action_count = state_.external_actions;
  counters_.javascript_action_count = state_.javascript_actions;
  counters_.unsupported_action_count = state_.unsupported_actions;

  // Adds streams typed EmbeddedFile that no file specification mentioned. Those already collected
  // stay single, because the set is keyed by id.
  for (const auto& [id, object] : doc_.objects)
    if (const Stream* stream = object.stream(); stream && entry_is_name(stream->dict, "Type", "EmbeddedFile"))
      state_.payload_streams.insert(id);
  // Three payload streams, one indirect specification without payload and one inline specification
  // without payload give 3 + 1 + 1 = 5 embedded files.
  std::uint32_t indirect = saturating_add(
      0, static_cast<std::uint64_t>(state_.payload_streams.size()) + state_.file_specs_without_payload.size());
  counters_.embedded_file_count = saturating_add(indirect, state_.direct_file_specs_without_payload);

  std::uint32_t annotations = 0;
  for (const PdfPageRecord& page : pages) {
    // The pointers are used without a test because the page loop above has already returned an
    // error for any page that does not resolve to a dictionary.
    const Object* stored = doc_.get(ObjectId{page.number, page.generation});
    annotations = saturating_add(annotations, count_page_annotations(doc_, *deref(*stored).dictionary()));
  }
  counters_.annotation_count = annotations;
  return {};
}

}  // namespace

// More lenient than walk_page_annotations: a missing Annots, or one that is not an array, gives 0
// instead of an error. It counts list entries, so an annotation listed on two pages is counted on
// both.
std::uint32_t count_page_annotations(const Document& document, const Dictionary& page) {
  const Object* annots = detail::resolve_risk_entry(document, page, "Annots");
  const Array* list = annots ? annots->array() : nullptr;
  return list ? saturating_add(0, list->size()) : 0;
}

// Builds a new walk for each call, so no state carries over between documents. Several counters
// are raised on top of the values passed in and should start at zero. After an error they may hold
// part of a count, so use them only on success.
std::expected<void, PdfInspectionError> run_structure_walk(const Document& document,
                                                           const std::vector<PdfPageRecord>& pages,
                                                           PdfRiskCounters& counters) {
  StructureWalk walk(document, counters);
  return walk.run(pages);
}

}  // namespace vk::pdf
