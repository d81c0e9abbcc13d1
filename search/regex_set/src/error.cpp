// The display texts of regex-set errors.
#include <string>
#include <variant>

#include "vk/search/regex_set.hpp"

namespace vk::regex_set {

// Turns an error into its display text by switching on kind_, which also decides which alternative
// of values_ is read. The two must agree: std::get throws std::bad_variant_access if values_ holds
// another alternative. The kinds that return a bare literal never touch values_.
std::string RegexSetError::message() const {
  switch (kind_) {
    case Kind::U32Range: {
      const U32Value& v = std::get<U32Value>(values_);
      return std::string(v.what) + " exceeds u32 range: " + std::to_string(v.value);
    }
    case Kind::PatternCompile: {
      // The index is printed as stored, with no offset: pattern_index 3 with reason "x" gives
      // "Failed to compile pattern 3: x".
      const PatternReason& v = std::get<PatternReason>(values_);
      return "Failed to compile pattern " + std::to_string(v.pattern_index) + ": " + v.reason;
    }
    // The stored reason is the whole message here, with no prefix, whereas InvalidPreparedRegex
    // puts one before the same alternative.
    case Kind::SetCompile: return std::get<Reason>(values_).reason;
    case Kind::ArtifactTruncated: return "Truncated prepared regex artifact";
    case Kind::ArtifactMagic: return "Invalid prepared regex artifact";
    case Kind::ArtifactVersion: return "Unsupported prepared regex artifact";
    case Kind::ArtifactCount: return "Prepared regex artifact count is too large";
    case Kind::ArtifactMetaEntry: return "Invalid prepared regex meta artifact";
    case Kind::ArtifactEntryKind: return "Unknown prepared regex artifact kind";
    case Kind::ArtifactTooLarge: return "Prepared regex artifact is too large";
    case Kind::ArtifactTrailing: return "Trailing prepared regex artifact bytes";
    case Kind::ArtifactMissing: return "Missing prepared regex artifact";
    case Kind::ArtifactMismatch: return "Prepared regex artifact mismatch";
    case Kind::ArtifactUnused: return "Unused prepared regex artifacts";
    case Kind::InvalidPreparedRegex: return "Invalid prepared regex: " + std::get<Reason>(values_).reason;
  }
  // Reached only if kind_ matches no case above; the message is then empty.
  return {};
}

}  // namespace vk::regex_set
