// Prepared regex containers: fingerprint, entries, writer, reader and the
// load with its one strict retry.
#include "vk/search/regex_artifact.hpp"

namespace vk::regex_set {

std::uint64_t regex_set_fingerprint(std::span<const std::string>) { return 0; }

PreparedRegexEntry prepared_regex_entry(std::uint64_t fingerprint, std::string, std::string) {
  return {fingerprint, std::nullopt};
}

std::expected<CompiledRegexSet, std::string> compile_regex_set(std::span<const std::string> patterns,
                                                               bool whole_words, bool unicode_word_boundaries,
                                                               RegexArtifactSlot*) {
  return compile_regex_set(patterns, whole_words, unicode_word_boundaries);
}

std::expected<std::string, std::string> finish_regex_artifacts(const RegexArtifactSlot&) {
  return std::unexpected(std::string("Unsupported prepared regex artifact"));
}

std::expected<std::string, std::string> write_regex_artifacts(std::span<const PreparedRegexEntry>) {
  return std::unexpected(std::string("Unsupported prepared regex artifact"));
}

std::expected<std::vector<PreparedRegexEntry>, std::string> parse_regex_artifacts(std::string_view) {
  return std::unexpected(std::string("Unsupported prepared regex artifact"));
}

std::expected<CompiledRegexSet, std::string> read_regex_artifacts(std::span<const std::string>, bool, bool,
                                                                  std::string_view, bool) {
  return std::unexpected(std::string("Unsupported prepared regex artifact"));
}

std::expected<CompiledRegexSet, std::string> load_regex_set(std::span<const std::string>, bool, bool,
                                                            std::string_view) {
  return std::unexpected(std::string("Unsupported prepared regex artifact"));
}

std::expected<std::string, std::string> build_regex_set_with_artifact(std::span<const std::string>, bool, bool) {
  return std::unexpected(std::string("Unsupported prepared regex artifact"));
}

}  // namespace vk::regex_set
