// Configuration assembly from a pipeline configuration and the compiled-in
// rule files, as a configuration or straight into a package.
#include <utility>
#include <variant>

#include "bodies.hpp"
#include "preparation.hpp"
#include "vk/binding/results.hpp"
#include "vk/config.hpp"
#include "vk/packages/packages.hpp"
#include "vk/prepared/core_config.hpp"
#include "vk/rules.hpp"

namespace vk::binding::bodies {

using py::fail;

namespace {

// Parses the three inputs and assembles; input errors keep their position.
CallResult<vk::config::BindingPreparedSearchConfig> assemble(Text pipeline_config_json,
                                                             OptionalText dictionaries_json,
                                                             OptionalText gazetteer_json) {
  // Nothing is checked here first: the three texts go to the rules library as they came, and both
  // optional ones may be absent.
  auto config = vk::rules::assemble_config_from_json_inputs(pipeline_config_json, dictionaries_json, gazetteer_json);
  // The error is itself a variant, so the visit calls `fail` with the concrete type it holds; the
  // caller gets that error rather than the variant around it.
  if (!config) return std::visit([](auto& e) { return fail(std::move(e)); }, config.error());
  // `*config` is an lvalue, so without the move the whole configuration would be copied into the
  // result.
  return std::move(*config);
}

// The assembled configuration goes straight into conversion and the package
// writer, with no JSON text in between.
CallResult<Bytes> assemble_package(Text pipeline_config_json, OptionalText dictionaries_json,
                                   OptionalText gazetteer_json, vk::packages::PackageForm form) {
  // Three stages follow, each returning on its own error, so a later stage sees only a value the
  // earlier one produced. Each also consumes its input: `config` is moved from after the
  // conversion and `core` after the writer, and neither may be read again below.
  auto config = assemble(pipeline_config_json, dictionaries_json, gazetteer_json);
  if (!config) return fail(std::move(config.error()));
  // Assembly can succeed and conversion still fail, so this step has an error branch of its own.
  auto core = vk::prepared::convert_binding_search_config(std::move(*config));
  if (!core) return fail(std::move(core.error()));
  auto package = vk::packages::prepare_core_package_bytes(std::move(*core), form);
  // Here the variant is a member of the package error, hence `error().error`; in `assemble` the
  // error is the variant itself.
  if (!package) return std::visit([](auto& e) { return fail(std::move(e)); }, package.error().error);
  return std::move(*package);
}

}  // namespace

namespace module {

// Stops after assembly: the core conversion is not run, so a configuration that only the
// conversion rejects yields JSON here but an error from the two package functions below.
CallResult<std::string> assemble_static_search_config_json(Text pipeline_config_json,
                                                           OptionalText dictionaries_json,
                                                           OptionalText gazetteer_json) {
  auto config = assemble(pipeline_config_json, dictionaries_json, gazetteer_json);
  if (!config) return fail(std::move(config.error()));
  // The writer only reads the configuration, so it is passed without a move.
  return vk::config::write_prepared_search_config_json(*config);
}

// Differs from the compressed function only in the form handed to `assemble_package`; inputs,
// stages and the order in which errors surface are the same.
CallResult<Bytes> assemble_static_search_package_bytes(Text pipeline_config_json,
                                                       OptionalText dictionaries_json,
                                                       OptionalText gazetteer_json) {
  return assemble_package(pipeline_config_json, dictionaries_json, gazetteer_json, vk::packages::PackageForm::Plain);
}

CallResult<Bytes> assemble_static_search_compressed_package_bytes(Text pipeline_config_json,
                                                                  OptionalText dictionaries_json,
                                                                  OptionalText gazetteer_json) {
  return assemble_package(pipeline_config_json, dictionaries_json, gazetteer_json,
                          vk::packages::PackageForm::Compressed);
}

}  // namespace module
}  // namespace vk::binding::bodies
