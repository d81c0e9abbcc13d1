// Assembles a configuration from rule files given on standard input, for the
// Python tests, which cannot change the module's compiled-in table.
//
// Input: one JSON object
//   {"files": {"name.json": "<text>", ...} or null (the compiled-in table),
//    "regex_table": "<text>" or null, "pipeline": "<text>",
//    "dictionaries": "<text>" or null, "gazetteer": "<text>" or null}
// Output: {"config": "<config_json>"} or {"error": "<message>"}.

#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vk/rules.hpp"

namespace {

using namespace vk;

struct FileList {
  std::vector<std::pair<std::string, std::string>> entries;
};
bool json_read(json::Reader& r, FileList& out) { return json::read_object_pairs(r, out.entries, "a JSON object"); }
void json_write(json::Writer& w, const FileList& value) { json::write_object_pairs(w, value.entries); }

struct ProbeRequest {
  std::optional<FileList> files;
  std::optional<std::string> regex_table;
  std::string pipeline;
  std::optional<std::string> dictionaries;
  std::optional<std::string> gazetteer;
};
constexpr auto json_describe(json::type_tag<ProbeRequest>) {
  using T = ProbeRequest;
  constexpr unsigned d = json::defaulted;
  return json::record<T>("ProbeRequest", json::field("files", &T::files, d),
                         json::field("regex_table", &T::regex_table, d), json::field("pipeline", &T::pipeline),
                         json::field("dictionaries", &T::dictionaries, d), json::field("gazetteer", &T::gazetteer, d));
}

std::string reply(std::string_view key, std::string_view value) {
  std::string out = "{\"";
  out.append(key).append("\":");
  json::append_string(out, value);
  out.append("}\n");
  return out;
}

}  // namespace

int main() {
  std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  auto request = json::read<ProbeRequest>(input);
  if (!request) {
    std::cout << reply("probe_error", request.error().to_string());
    return 2;
  }
  rules::FixtureRuleFiles fixture;
  if (request->files)
    for (auto& [name, text] : request->files->entries) fixture.set(std::move(name), std::move(text));
  if (request->regex_table) fixture.set_native_regex_table(std::move(*request->regex_table));
  const rules::RuleFiles files = request->files ? fixture.view() : rules::compiled_rule_files();
  auto config = rules::assemble_config_from_json_inputs(request->pipeline, request->dictionaries,
                                                        request->gazetteer, files);
  if (!config) {
    std::string message = std::visit(
        [](const auto& e) {
          if constexpr (std::is_same_v<std::decay_t<decltype(e)>, json::Error>)
            return e.to_string();
          else
            return e.message();
        },
        config.error());
    std::cout << reply("error", message);
    return 0;
  }
  std::cout << reply("config", config::write_prepared_search_config_json(*config));
  return 0;
}
