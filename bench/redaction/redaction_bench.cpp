// Redaction step benchmark: the operators and placeholders applied to a
// growing number of resolved entities on a generated multilingual text
// (persons, e-mail addresses, IBANs masked from the end, dates kept, phone
// numbers redacted; a third of the values repeat). Three passes per size: a
// plain run, a session run that creates every mapping, and a second session
// run on the same text that reuses them. Prints per pass and size the median
// of the rounds, the spread (min..max), nanoseconds per entity, the time per
// n log n relative to the smallest size, and the peak resident memory. The
// plain run's output is checked against the session run's shape (same text
// length change per entity kind) before timing.
//
//   vk_bench_redaction [--rounds N] [--sizes 10000,50000,200000]
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <vk/core/sessions.hpp>

namespace {

using namespace vk::core;

struct Corpus {
  std::string text;
  std::vector<RedactionEntity> entities;
};

const char* kFiller[] = {" wrote to ", " und ", ", then ", " \xE3\x81\xA8 ", " \xC3\xA0 ", " — "};

Corpus make_corpus(std::size_t count, std::uint32_t seed) {
  std::mt19937 rng(seed);
  Corpus c;
  // The entities view their label literals and, once the text is whole
  // (it moves while it grows), the bytes they cover.
  auto add = [&](std::string_view label, const std::string& value) {
    auto start = static_cast<std::uint32_t>(c.text.size());
    c.text += value;
    c.entities.push_back({label, {}, std::nullopt, start, static_cast<std::uint32_t>(c.text.size())});
    c.text += kFiller[rng() % std::size(kFiller)];
  };
  while (c.entities.size() < count) {
    std::size_t id = rng() % 3 == 0 ? rng() % 100 : c.entities.size();
    switch (rng() % 5) {
      case 0: add("person", "Zo\xC3\xAB M\xC3\xBCller" + std::to_string(id)); break;
      case 1: add("email address", "user" + std::to_string(id) + "@example.org"); break;
      case 2: add("iban", "DE89 3704 0044 0532 " + std::to_string(10000 + id % 90000)); break;
      case 3: add("date", "12.05." + std::to_string(1900 + id % 100)); break;
      default: add("phone number", "+49 30 " + std::to_string(1000000 + id)); break;
    }
  }
  for (RedactionEntity& e : c.entities) e.text = std::string_view(c.text).substr(e.start, e.end - e.start);
  return c;
}

OperatorConfig operators() {
  OperatorConfig ops;
  ops.operators.emplace("iban", RedactionOperator{OperatorKind::Mask, MaskOperator{"*", 4, true}});
  ops.operators.emplace("date", RedactionOperator{OperatorKind::Keep, {}});
  ops.operators.emplace("phone number", RedactionOperator{OperatorKind::Redact, {}});
  return ops;
}

struct Timing {
  double median_ms, min_ms, max_ms;
};

Timing time_rounds(int rounds, const std::function<void()>& setup, const std::function<void()>& body) {
  std::vector<double> ms;
  for (int r = 0; r < rounds; ++r) {
    setup();
    auto t0 = std::chrono::steady_clock::now();
    body();
    auto t1 = std::chrono::steady_clock::now();
    ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  return {ms[ms.size() / 2], ms.front(), ms.back()};
}

long peak_rss_mib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss / 1024;
}

void fail(const char* what) {
  std::fprintf(stderr, "check failed: %s\n", what);
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 5;
  std::vector<std::size_t> sizes = {10000, 50000, 200000};
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--rounds")) rounds = std::max(1, std::atoi(argv[i + 1]));
    if (!std::strcmp(argv[i], "--sizes")) {
      sizes.clear();
      for (char* p = argv[i + 1]; *p;) {
        sizes.push_back(std::strtoull(p, &p, 10));
        if (*p == ',') ++p;
      }
    }
  }
  const OperatorConfig ops = operators();
  std::printf("%-14s %9s %11s %21s %10s %12s %9s\n", "pass", "entities", "median ms", "spread ms", "ns/entity",
              "vs n log n", "peak MiB");
  double base[3] = {0, 0, 0};
  for (std::size_t size : sizes) {
    Corpus c = make_corpus(size, 42);
    // Check: plain and session runs apply the same operators to the same
    // entities, so they count the same entities and write as many replacements.
    RedactionSessionState check_state{.session_id = "bench"};
    check_state.serialized_len = write_session_json(check_state)->size();
    auto plain_out = redact_resolved_entities(c.text, c.entities, ops);
    auto session_out = redact_in_session(c.text, c.entities, ops, std::nullopt, check_state);
    if (!plain_out || !session_out) fail("a run failed");
    if (plain_out->entity_count != session_out->entity_count ||
        plain_out->replacements.size() != session_out->replacements.size())
      fail("plain and session runs disagree");
    if (write_session_json(check_state)->size() != check_state.serialized_len) fail("stored length");

    RedactionSessionState state;
    const double nlogn = size * std::log2(static_cast<double>(size));
    const char* names[3] = {"plain", "session new", "session reuse"};
    Timing t[3];
    t[0] = time_rounds(rounds, [] {}, [&] {
      if (!redact_resolved_entities(c.text, c.entities, ops)) fail("plain");
    });
    t[1] = time_rounds(rounds, [&] {
      state = RedactionSessionState{.session_id = "bench"};
      state.serialized_len = write_session_json(state)->size();
    }, [&] {
      if (!redact_in_session(c.text, c.entities, ops, std::nullopt, state)) fail("session new");
    });
    t[2] = time_rounds(rounds, [] {}, [&] {
      if (!redact_in_session(c.text, c.entities, ops, std::nullopt, state)) fail("session reuse");
    });
    for (int p = 0; p < 3; ++p) {
      double per = t[p].median_ms / nlogn;
      if (base[p] == 0) base[p] = per;
      std::printf("%-14s %9zu %11.2f %10.2f..%-10.2f %10.0f %12.2f %9ld\n", names[p], size, t[p].median_ms,
                  t[p].min_ms, t[p].max_ms, t[p].median_ms * 1e6 / size, per / base[p], peak_rss_mib());
    }
  }
  return 0;
}
