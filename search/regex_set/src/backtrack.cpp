#define PCRE2_CODE_UNIT_WIDTH 8
#include "vk/search/regex_set/backtrack.hpp"

#include <pcre2.h>

#include "pcre2_translate.hpp"
#include "vk/unicode.hpp"

namespace vk::regex_set {

// The pattern is compiled twice. `code` runs on subjects the caller has
// validated, without PCRE2's own validation pass (which would cost the
// subject's length per call). `lenient_code`, compiled with
// PCRE2_MATCH_INVALID_UTF, runs on every other subject: ill-formed sequences
// then match nothing instead of failing the whole run. That option is not
// used for validated subjects because PCRE2 then re-scans the subject from
// the starting offset on every call.
struct BacktrackProgram::Impl {
  std::string pattern;
  pcre2_code* code = nullptr;
  pcre2_code* lenient_code = nullptr;
  pcre2_match_context* match_context = nullptr;

  Impl() = default;
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
  ~Impl() {
    pcre2_match_context_free(match_context);
    pcre2_code_free(lenient_code);
    pcre2_code_free(code);
  }
};

namespace {

std::string pcre2_message(int code) {
  PCRE2_UCHAR buf[256];
  int n = pcre2_get_error_message(code, buf, sizeof buf);
  if (n < 0) return "PCRE2 error " + std::to_string(code);
  return std::string(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
}

}  // namespace

std::expected<BacktrackProgram, std::string> BacktrackProgram::compile(std::string_view pattern,
                                                                     std::uint32_t backtrack_limit) {
  auto translated = detail::translate_to_pcre2(pattern);
  if (!translated) return std::unexpected(translated.error());
  auto impl = std::make_shared<Impl>();
  impl->pattern = std::move(*translated);

  pcre2_compile_context* cctx = pcre2_compile_context_create(nullptr);
  if (cctx == nullptr) return std::unexpected(std::string("out of memory"));
  pcre2_set_newline(cctx, PCRE2_NEWLINE_LF);
  pcre2_set_bsr(cctx, PCRE2_BSR_UNICODE);
  // The translator holds the pattern's own nesting to kNestingLimit; its
  // rewrites add a few levels of their own.
  pcre2_set_parens_nest_limit(cctx, kNestingLimit + 16);
  int error_code = 0;
  PCRE2_SIZE error_offset = 0;
  const auto* text = reinterpret_cast<PCRE2_SPTR>(impl->pattern.data());
  // PCRE2_NO_START_OPTIMIZE: PCRE2 10.42 skips to the pattern's first or
  // last required code unit before matching, and with a leading look-ahead
  // on that unit it misses matches ("(?=a)b?a" finds nothing in "xa"). The
  // programs run anchored at candidate starts or inside short windows, where
  // those skips save little.
  constexpr std::uint32_t kOptions = PCRE2_UTF | PCRE2_NEVER_BACKSLASH_C | PCRE2_NO_START_OPTIMIZE;
  impl->code = pcre2_compile(text, impl->pattern.size(), kOptions, &error_code, &error_offset, cctx);
  if (impl->code != nullptr) {
    impl->lenient_code = pcre2_compile(text, impl->pattern.size(), kOptions | PCRE2_MATCH_INVALID_UTF, &error_code,
                                       &error_offset, cctx);
  }
  pcre2_compile_context_free(cctx);
  if (impl->code == nullptr || impl->lenient_code == nullptr) return std::unexpected(pcre2_message(error_code));

  impl->match_context = pcre2_match_context_create(nullptr);
  if (impl->match_context == nullptr) return std::unexpected(std::string("out of memory"));
  pcre2_set_match_limit(impl->match_context, backtrack_limit);
  pcre2_set_heap_limit(impl->match_context, kBacktrackHeapLimitKib);
  return BacktrackProgram(std::move(impl));
}

BacktrackResult BacktrackProgram::find(std::string_view subject, std::size_t from, bool subject_is_utf8) const {
  return run(subject, from, false, subject_is_utf8);
}

BacktrackResult BacktrackProgram::match_at(std::string_view subject, std::size_t at, bool subject_is_utf8) const {
  BacktrackResult result;
  if (at > subject.size() || (at < subject.size() && !vk::unicode::is_char_boundary(subject, at))) return result;
  return run(subject, at, true, subject_is_utf8);
}

BacktrackResult BacktrackProgram::run(std::string_view subject, std::size_t from, bool anchored,
                                      bool subject_is_utf8) const {
  BacktrackResult result;
  if (from > subject.size()) return result;
  while (from < subject.size() && !vk::unicode::is_char_boundary(subject, from)) ++from;

  const pcre2_code* code = subject_is_utf8 ? impl_->code : impl_->lenient_code;
  pcre2_match_data* md = pcre2_match_data_create_from_pattern(code, nullptr);
  if (md == nullptr) {
    result.kind = BacktrackResult::Kind::Error;
    return result;
  }
  std::uint32_t options = (anchored ? PCRE2_ANCHORED : 0) | (subject_is_utf8 ? PCRE2_NO_UTF_CHECK : 0);
  int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), from,
                       options, md, impl_->match_context);
  if (rc >= 0) {
    PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
    result.kind = BacktrackResult::Kind::Match;
    result.start = ov[0];
    result.end = ov[1];
    // \K could report an end before the start; the dialect has no \K, but a
    // malformed span is never handed on.
    if (result.end < result.start) result.kind = BacktrackResult::Kind::Error;
  } else if (rc == PCRE2_ERROR_NOMATCH) {
    result.kind = BacktrackResult::Kind::NoMatch;
  } else {
    result.kind = BacktrackResult::Kind::Error;
  }
  pcre2_match_data_free(md);
  return result;
}

const std::string& BacktrackProgram::pcre2_pattern() const { return impl_->pattern; }

}  // namespace vk::regex_set
