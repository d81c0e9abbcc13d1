// Stand-alone driver for fuzz targets written against the libFuzzer entry
// point. Runs every file given on the command line (a directory stands for
// the files in it; a missing one for none), then mutates them (byte flips,
// inserts, deletes, splices, interesting bytes) for the given number of
// seconds; -max_total_time=0 only replays. Built with sanitizers it is the
// replay of seeds and regressions that make sanitize runs; coverage-guided
// fuzzing uses AFL++ instead (make fuzz). A crash of the target is the failure.
// Under AddressSanitizer, -heap_limit_mb=N aborts a run whose live heap grows
// past N MiB, so an input that makes a parser allocate without bound counts as
// a crash instead of exhausting the machine. With -artifact_prefix=P, the
// input of a run that crashes (a sanitizer report or a fatal signal) is
// written to P followed by "crash-" and a hash of the input, so a crash the
// mutator finds can be replayed and kept as a regression.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer allocator's hooks (GCC 12 ships no header declaring them).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*on_malloc)(const volatile void*, size_t),
                                                         void (*on_free)(const volatile void*));
extern "C" size_t __sanitizer_get_allocated_size(const volatile void* p);
#endif
#if defined(__SANITIZE_ADDRESS__)
extern "C" void __sanitizer_set_death_callback(void (*callback)(void));
#endif

namespace {

#if defined(__SANITIZE_ADDRESS__)
// Heap bytes allocated since the hooks went in, less those freed (blocks of
// before then make it dip below zero), and the limit on them. The hooks run on
// every thread of the target.
std::atomic<long long> heap_live{0};
long long heap_limit = 0;

void on_malloc(const volatile void*, size_t size) {
  const auto bytes = static_cast<long long>(size);
  if (heap_live.fetch_add(bytes, std::memory_order_relaxed) + bytes > heap_limit) {
    std::fprintf(stderr, "fuzz driver: live heap exceeds -heap_limit_mb (%lld MiB)\n", heap_limit >> 20);
    std::abort();
  }
}

void on_free(const volatile void* p) {
  heap_live.fetch_sub(static_cast<long long>(__sanitizer_get_allocated_size(p)), std::memory_order_relaxed);
}

void limit_heap(size_t megabytes) {
  heap_limit = static_cast<long long>(megabytes) << 20;
  __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free);
}
#else
void limit_heap(size_t) {}
#endif

// The input under test and where a crashing one goes. Written from a signal
// handler or the sanitizer's death callback, so only with calls that are safe
// there (open, write, close) and at most once.
const uint8_t* current_data = nullptr;
size_t current_size = 0;
char artifact_path[4096];
size_t artifact_stem = 0;  // length of prefix + "crash-"; 0: no artifacts
volatile sig_atomic_t artifact_written = 0;

void write_artifact() {
  if (artifact_stem == 0 || artifact_written || current_data == nullptr) return;
  artifact_written = 1;
  uint64_t hash = 0xcbf29ce484222325ull;  // FNV-1a
  for (size_t i = 0; i < current_size; ++i) hash = (hash ^ current_data[i]) * 0x100000001b3ull;
  char* end = artifact_path + artifact_stem;
  for (int shift = 60; shift >= 0; shift -= 4) *end++ = "0123456789abcdef"[(hash >> shift) & 0xF];
  *end = '\0';
  const int fd = ::open(artifact_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return;
  for (size_t done = 0; done < current_size;) {
    const ssize_t n = ::write(fd, current_data + done, current_size - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  static const char kNote[] = "fuzz driver: crash input written to ";
  [[maybe_unused]] ssize_t ignored = ::write(2, kNote, sizeof kNote - 1);
  ignored = ::write(2, artifact_path, static_cast<size_t>(end - artifact_path));
  ignored = ::write(2, "\n", 1);
}

void on_fatal_signal(int sig) {
  write_artifact();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

void keep_artifacts(const char* prefix) {
  const size_t length = std::strlen(prefix);
  if (length + 6 + 16 >= sizeof artifact_path) return;
  std::memcpy(artifact_path, prefix, length);
  std::memcpy(artifact_path + length, "crash-", 6);
  artifact_stem = length + 6;
#if defined(__SANITIZE_ADDRESS__)
  __sanitizer_set_death_callback(write_artifact);
#endif
  // A failed check of a target aborts; without AddressSanitizer, which
  // reports the others itself, memory faults come as signals too.
  ::signal(SIGABRT, on_fatal_signal);
#if !defined(__SANITIZE_ADDRESS__)
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) ::signal(sig, on_fatal_signal);
#endif
}

std::vector<uint8_t> read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void run(const std::vector<uint8_t>& input) {
  // Copy into an exact-size heap buffer so reads past the end are caught.
  auto* buf = static_cast<uint8_t*>(std::malloc(input.size() ? input.size() : 1));
  if (!input.empty()) std::memcpy(buf, input.data(), input.size());
  current_data = buf;
  current_size = input.size();
  LLVMFuzzerTestOneInput(buf, input.size());
  current_data = nullptr;
  std::free(buf);
}

void mutate(std::vector<uint8_t>& s, const std::vector<std::vector<uint8_t>>& corpus, std::mt19937_64& rng) {
  static const char* kTokens[] = {"{", "}", "[", "]", "\"", ":", ",", "null", "true", "-0", "1e400",
                                  "\\u", "\\ud800", "<", ">", "/", "\x00", "\xff", "\xc3\xa9", "0"};
  int rounds = 1 + static_cast<int>(rng() % 4);
  for (int r = 0; r < rounds; ++r) {
    size_t pos = s.empty() ? 0 : rng() % (s.size() + 1);
    switch (rng() % 6) {
      case 0:
        if (!s.empty() && pos < s.size()) s[pos] ^= static_cast<uint8_t>(1u << (rng() % 8));
        break;
      case 1:
        s.insert(s.begin() + static_cast<long>(pos), static_cast<uint8_t>(rng()));
        break;
      case 2:
        if (pos < s.size()) s.erase(s.begin() + static_cast<long>(pos), s.begin() + static_cast<long>(std::min(s.size(), pos + 1 + rng() % 8)));
        break;
      case 3: {
        const char* t = kTokens[rng() % std::size(kTokens)];
        s.insert(s.begin() + static_cast<long>(pos), t, t + std::max<size_t>(1, std::strlen(t)));
        break;
      }
      case 4:
        if (!corpus.empty()) {
          const auto& o = corpus[rng() % corpus.size()];
          if (!o.empty()) {
            size_t a = rng() % o.size(), b = a + rng() % (o.size() - a + 1);
            s.insert(s.begin() + static_cast<long>(pos), o.begin() + static_cast<long>(a), o.begin() + static_cast<long>(b));
          }
        }
        break;
      case 5:
        if (!s.empty()) {
          size_t a = rng() % s.size(), n = 1 + rng() % 16;
          std::vector<uint8_t> dup(s.begin() + static_cast<long>(a), s.begin() + static_cast<long>(std::min(s.size(), a + n)));
          s.insert(s.begin() + static_cast<long>(pos), dup.begin(), dup.end());
        }
        break;
    }
    if (s.size() > (1u << 20)) s.resize(1u << 20);
  }
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 10;
  std::vector<std::vector<uint8_t>> corpus;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "-max_total_time=", 16) == 0) {
      seconds = std::atof(argv[i] + 16);
      continue;
    }
    if (std::strncmp(argv[i], "-artifact_prefix=", 17) == 0) {
      keep_artifacts(argv[i] + 17);
      continue;
    }
    if (std::strncmp(argv[i], "-heap_limit_mb=", 15) == 0) {
      if (size_t megabytes = std::strtoull(argv[i] + 15, nullptr, 10)) limit_heap(megabytes);
      continue;
    }
    std::error_code error;
    if (std::filesystem::is_directory(argv[i], error)) {
      std::vector<std::filesystem::path> files;
      for (const auto& entry : std::filesystem::recursive_directory_iterator(argv[i], error))
        if (entry.is_regular_file()) files.push_back(entry.path());
      std::sort(files.begin(), files.end());
      for (const auto& file : files) corpus.push_back(read_file(file.c_str()));
    } else if (std::filesystem::exists(argv[i], error)) {
      corpus.push_back(read_file(argv[i]));
    }
  }
  if (corpus.empty()) corpus.push_back({});
  for (const auto& c : corpus) run(c);
  if (seconds <= 0) {
    std::printf("fuzz driver: replayed %zu inputs, no crash\n", corpus.size());
    return 0;
  }
  std::mt19937_64 rng(0x5eed);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  uint64_t execs = 0;
  // The clock is read after every input: a target that builds fixed data or
  // runs whole pipelines may take a second for one.
  for (; std::chrono::steady_clock::now() < deadline; ++execs) {
    auto input = corpus[rng() % corpus.size()];
    mutate(input, corpus, rng);
    run(input);
    if (rng() % 64 == 0 && corpus.size() < 4096) corpus.push_back(std::move(input));
  }
  std::printf("fuzz driver: %llu executions, no crash\n", static_cast<unsigned long long>(execs));
  return 0;
}
