// BLAKE3: chunks of 1024 bytes, compressed block by block, merged pairwise
// into a tree whose pending left subtrees live on a stack of chaining values
// (one per set bit of the chunk count). Runs of whole chunks are hashed four
// (SSE2) or eight (AVX2, chosen at run time) at once, one chunk per vector
// lane; the rest word by word with the same rounds.
#include "blake3.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

// The eight-lane helpers take and return 32-byte vectors; they are only
// ever inlined into the AVX2 function, so the baseline ABI note for such
// vectors does not concern them.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace vk::packages {

namespace {

constexpr std::size_t kBlockLen = 64;
constexpr std::size_t kChunkLen = 1024;
// 2^54 chunks exceed any input this program can hold.
constexpr std::size_t kMaxStackDepth = 54;

// Domain flags of a compression.
constexpr std::uint32_t kChunkStart = 1u << 0;  // first block of a chunk
constexpr std::uint32_t kChunkEnd = 1u << 1;    // last block of a chunk
constexpr std::uint32_t kParent = 1u << 2;      // a parent node of two chaining values
constexpr std::uint32_t kRoot = 1u << 3;        // the root: its output is the digest

constexpr std::uint32_t kIv[8] = {0x6A09E667u, 0xBB67AE85u, 0x3C6EF372u, 0xA54FF53Au,
                                  0x510E527Fu, 0x9B05688Cu, 0x1F83D9ABu, 0x5BE0CD19u};

// The message word schedule of each of the seven rounds.
inline constexpr std::uint8_t kSchedule[7][16] = {
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
    {2, 6, 3, 10, 7, 0, 4, 13, 1, 11, 12, 5, 9, 14, 15, 8},
    {3, 4, 10, 12, 13, 2, 7, 14, 6, 5, 9, 0, 11, 15, 8, 1},
    {10, 7, 12, 9, 14, 3, 13, 15, 4, 0, 11, 2, 5, 8, 1, 6},
    {12, 13, 9, 11, 15, 10, 14, 8, 7, 2, 5, 3, 0, 1, 6, 4},
    {9, 14, 11, 5, 8, 12, 15, 1, 13, 3, 0, 10, 2, 6, 4, 7},
    {11, 15, 5, 0, 1, 9, 8, 6, 14, 10, 2, 12, 3, 4, 7, 13},
};

inline std::uint32_t rotr(std::uint32_t w, int c) noexcept { return (w >> c) | (w << (32 - c)); }

// Four whole chunks at once, one per vector lane: the same rounds on
// vectors of four words (one SSE2 register on baseline x86-64).
using Lanes = std::uint32_t __attribute__((vector_size(16)));
constexpr std::size_t kLanes = 4;

[[gnu::always_inline]] inline Lanes rotr(Lanes w, int c) noexcept { return (w >> c) | (w << (32 - c)); }

// Rotation by 16 swaps the two halves of each word: one shuffle.
[[gnu::always_inline]] inline Lanes rotr16(Lanes w) noexcept {
  using Halves = std::uint16_t __attribute__((vector_size(16)));
  using Index = std::int16_t __attribute__((vector_size(16)));
  return reinterpret_cast<Lanes>(__builtin_shuffle(reinterpret_cast<Halves>(w), Index{1, 0, 3, 2, 5, 4, 7, 6}));
}

inline std::uint32_t rotr16(std::uint32_t w) noexcept { return rotr(w, 16); }

// Eight lanes where the processor has AVX2 (see hash_chunk_lanes8).
using Lanes8 = std::uint32_t __attribute__((vector_size(32)));

[[gnu::always_inline]] inline Lanes8 rotr(Lanes8 w, int c) noexcept { return (w >> c) | (w << (32 - c)); }

[[gnu::always_inline]] inline Lanes8 rotr16(Lanes8 w) noexcept {
  using Halves = std::uint16_t __attribute__((vector_size(32)));
  using Index = std::int16_t __attribute__((vector_size(32)));
  return reinterpret_cast<Lanes8>(__builtin_shuffle(
      reinterpret_cast<Halves>(w), Index{1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14}));
}

// The mixing function on one word (V = std::uint32_t) or one word per lane.
template <class V>
[[gnu::always_inline]] inline void g(V* s, int a, int b, int c, int d, V x, V y) noexcept {
  s[a] = s[a] + s[b] + x;
  s[d] = rotr16(s[d] ^ s[a]);
  s[c] = s[c] + s[d];
  s[b] = rotr(s[b] ^ s[c], 12);
  s[a] = s[a] + s[b] + y;
  s[d] = rotr(s[d] ^ s[a], 8);
  s[c] = s[c] + s[d];
  s[b] = rotr(s[b] ^ s[c], 7);
}

inline std::uint32_t load32(const std::uint8_t* p) noexcept {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

// One round on 16 message words; R selects the schedule, so every message
// index is a constant the compiler resolves.
template <int R, class V>
[[gnu::always_inline]] inline void round(V* s, const V* m) noexcept {
  constexpr const std::uint8_t* r = kSchedule[R];
  g<V>(s, 0, 4, 8, 12, m[r[0]], m[r[1]]);
  g<V>(s, 1, 5, 9, 13, m[r[2]], m[r[3]]);
  g<V>(s, 2, 6, 10, 14, m[r[4]], m[r[5]]);
  g<V>(s, 3, 7, 11, 15, m[r[6]], m[r[7]]);
  g<V>(s, 0, 5, 10, 15, m[r[8]], m[r[9]]);
  g<V>(s, 1, 6, 11, 12, m[r[10]], m[r[11]]);
  g<V>(s, 2, 7, 8, 13, m[r[12]], m[r[13]]);
  g<V>(s, 3, 4, 9, 14, m[r[14]], m[r[15]]);
}

template <class V>
[[gnu::always_inline]] inline void seven_rounds(V* s, const V* m) noexcept {
  round<0>(s, m);
  round<1>(s, m);
  round<2>(s, m);
  round<3>(s, m);
  round<4>(s, m);
  round<5>(s, m);
  round<6>(s, m);
}

// The 16 output words of one compression; the first 8 are the chaining value.
void compress(const std::uint32_t cv[8], const std::uint8_t block[kBlockLen], std::uint32_t block_len,
              std::uint64_t counter, std::uint32_t flags, std::uint32_t out[16]) noexcept {
  std::uint32_t m[16];
  for (int i = 0; i < 16; ++i) m[i] = load32(block + 4 * i);
  std::uint32_t s[16] = {cv[0], cv[1], cv[2], cv[3], cv[4], cv[5], cv[6], cv[7],
                         kIv[0], kIv[1], kIv[2], kIv[3], static_cast<std::uint32_t>(counter),
                         static_cast<std::uint32_t>(counter >> 32), block_len, flags};
  seven_rounds(s, m);
  for (int i = 0; i < 8; ++i) {
    out[i] = s[i] ^ s[i + 8];
    out[i + 8] = s[i + 8] ^ cv[i];
  }
}

// Word i of the block at `at` in each of four chunks, as m[i][lane]:
// four rows of four words transposed at a time.
[[gnu::always_inline]] inline void load_transposed(const std::uint8_t* at, Lanes m[16]) noexcept {
  for (int g4 = 0; g4 < 4; ++g4) {
    Lanes r[kLanes];
    for (std::size_t j = 0; j < kLanes; ++j) {
      const std::uint8_t* p = at + j * kChunkLen + 16 * g4;
      if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&r[j], p, sizeof(Lanes));
      } else {
        for (int w = 0; w < 4; ++w) r[j][w] = load32(p + 4 * w);
      }
    }
    using Index = std::int32_t __attribute__((vector_size(16)));
    const Lanes t0 = __builtin_shuffle(r[0], r[1], Index{0, 4, 1, 5});
    const Lanes t1 = __builtin_shuffle(r[0], r[1], Index{2, 6, 3, 7});
    const Lanes t2 = __builtin_shuffle(r[2], r[3], Index{0, 4, 1, 5});
    const Lanes t3 = __builtin_shuffle(r[2], r[3], Index{2, 6, 3, 7});
    m[4 * g4 + 0] = __builtin_shuffle(t0, t2, Index{0, 1, 4, 5});
    m[4 * g4 + 1] = __builtin_shuffle(t0, t2, Index{2, 3, 6, 7});
    m[4 * g4 + 2] = __builtin_shuffle(t1, t3, Index{0, 1, 4, 5});
    m[4 * g4 + 3] = __builtin_shuffle(t1, t3, Index{2, 3, 6, 7});
  }
}

// Word i of the block at `at` in each of eight chunks: two groups of four.
[[gnu::always_inline]] inline void load_transposed(const std::uint8_t* at, Lanes8 m[16]) noexcept {
  Lanes low[16], high[16];
  load_transposed(at, low);
  load_transposed(at + 4 * kChunkLen, high);
  for (int i = 0; i < 16; ++i) m[i] = __builtin_shufflevector(low[i], high[i], 0, 1, 2, 3, 4, 5, 6, 7);
}

// The chaining values of N whole chunks at `input`, numbered from
// `counter`; cvs[lane][word]. V holds one word of each of the N lanes.
template <class V, std::size_t N>
[[gnu::always_inline]] inline void hash_chunks(const std::uint8_t* input, std::uint64_t counter,
                                               std::uint32_t cvs[][8]) noexcept {
  V cv[8];
  for (int i = 0; i < 8; ++i) cv[i] = V{} + kIv[i];
  V counter_lo, counter_hi;
  for (std::size_t j = 0; j < N; ++j) {
    counter_lo[j] = static_cast<std::uint32_t>(counter + j);
    counter_hi[j] = static_cast<std::uint32_t>((counter + j) >> 32);
  }
  for (std::size_t block = 0; block < kChunkLen / kBlockLen; ++block) {
    V m[16];
    load_transposed(input + block * kBlockLen, m);
    const std::uint32_t flags = (block == 0 ? kChunkStart : 0u) | (block == kChunkLen / kBlockLen - 1 ? kChunkEnd : 0u);
    V s[16] = {cv[0], cv[1], cv[2], cv[3], cv[4], cv[5], cv[6], cv[7],
               V{} + kIv[0], V{} + kIv[1], V{} + kIv[2], V{} + kIv[3],
               counter_lo, counter_hi, V{} + static_cast<std::uint32_t>(kBlockLen), V{} + flags};
    seven_rounds(s, m);
    for (int i = 0; i < 8; ++i) cv[i] = s[i] ^ s[i + 8];
  }
  for (std::size_t j = 0; j < N; ++j)
    for (int i = 0; i < 8; ++i) cvs[j][i] = cv[i][j];
}

void hash_chunk_lanes(const std::uint8_t* input, std::uint64_t counter, std::uint32_t cvs[kLanes][8]) noexcept {
  hash_chunks<Lanes, kLanes>(input, counter, cvs);
}

#if defined(__x86_64__) && defined(__GNUC__)
constexpr std::size_t kWideLanes = 8;
[[gnu::target("avx2")]] void hash_chunk_lanes8(const std::uint8_t* input, std::uint64_t counter,
                                               std::uint32_t cvs[kWideLanes][8]) noexcept {
  hash_chunks<Lanes8, kWideLanes>(input, counter, cvs);
}
bool has_wide_lanes() noexcept {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2;
}
#else
constexpr std::size_t kWideLanes = 8;
void hash_chunk_lanes8(const std::uint8_t*, std::uint64_t, std::uint32_t[kWideLanes][8]) noexcept {}
bool has_wide_lanes() noexcept { return false; }
#endif

// The last compression of a node, kept back until it is known whether the
// node is the root.
struct Output {
  std::uint32_t cv[8];
  std::uint8_t block[kBlockLen];
  std::uint32_t block_len;
  std::uint64_t counter;
  std::uint32_t flags;

  void chaining_value(std::uint32_t out[8]) const noexcept {
    std::uint32_t words[16];
    compress(cv, block, block_len, counter, flags, words);
    std::copy_n(words, 8, out);
  }
  Blake3Digest root_digest() const noexcept {
    std::uint32_t words[16];
    compress(cv, block, block_len, 0, flags | kRoot, words);
    Blake3Digest d{};
    for (int i = 0; i < 8; ++i)
      for (int b = 0; b < 4; ++b) d[4 * i + b] = static_cast<std::uint8_t>(words[i] >> (8 * b));
    return d;
  }
};

Output parent_output(const std::uint32_t left[8], const std::uint32_t right[8]) noexcept {
  Output o{};
  std::copy_n(kIv, 8, o.cv);
  for (int i = 0; i < 8; ++i)
    for (int b = 0; b < 4; ++b) {
      o.block[4 * i + b] = static_cast<std::uint8_t>(left[i] >> (8 * b));
      o.block[32 + 4 * i + b] = static_cast<std::uint8_t>(right[i] >> (8 * b));
    }
  o.block_len = kBlockLen;
  o.counter = 0;
  o.flags = kParent;
  return o;
}

// One chunk in progress: invariant buffered <= kBlockLen, and a full buffer
// is compressed only when more input arrives (the last block gets CHUNK_END).
struct ChunkState {
  std::uint32_t cv[8];
  std::uint64_t counter = 0;
  std::uint8_t buffer[kBlockLen] = {};
  std::size_t buffered = 0;
  std::size_t blocks_compressed = 0;

  explicit ChunkState(std::uint64_t chunk_counter) noexcept : counter(chunk_counter) { std::copy_n(kIv, 8, cv); }

  std::size_t length() const noexcept { return blocks_compressed * kBlockLen + buffered; }
  std::uint32_t start_flag() const noexcept { return blocks_compressed == 0 ? kChunkStart : 0u; }

  void update(const std::uint8_t* input, std::size_t size) noexcept {
    while (size > 0) {
      if (buffered == kBlockLen) {
        std::uint32_t words[16];
        compress(cv, buffer, kBlockLen, counter, start_flag(), words);
        std::copy_n(words, 8, cv);
        ++blocks_compressed;
        buffered = 0;
      }
      // Whole blocks straight from the input while more input follows them.
      while (buffered == 0 && size > kBlockLen) {
        std::uint32_t words[16];
        compress(cv, input, kBlockLen, counter, start_flag(), words);
        std::copy_n(words, 8, cv);
        ++blocks_compressed;
        input += kBlockLen;
        size -= kBlockLen;
      }
      const std::size_t take = std::min(kBlockLen - buffered, size);
      std::memcpy(buffer + buffered, input, take);
      buffered += take;
      input += take;
      size -= take;
    }
  }

  Output output() const noexcept {
    Output o{};
    std::copy_n(cv, 8, o.cv);
    std::memcpy(o.block, buffer, buffered);
    o.block_len = static_cast<std::uint32_t>(buffered);
    o.counter = counter;
    o.flags = start_flag() | kChunkEnd;
    return o;
  }
};

class Hasher {
 public:
  void update(const std::uint8_t* input, std::size_t size) noexcept {
    while (size > 0) {
      if (chunk_.length() == kChunkLen) {
        std::uint32_t cv[8];
        chunk_.output().chaining_value(cv);
        const std::uint64_t total = chunk_.counter + 1;
        push_chunk(cv, total);
        chunk_ = ChunkState(total);
      }
      // Eight or four whole chunks at a time while more input follows them
      // (the last chunk stays in chunk_ for the root).
      if (has_wide_lanes()) hash_whole_chunks<kWideLanes>(hash_chunk_lanes8, input, size);
      hash_whole_chunks<kLanes>(hash_chunk_lanes, input, size);
      const std::size_t take = std::min(kChunkLen - chunk_.length(), size);
      chunk_.update(input, take);
      input += take;
      size -= take;
    }
  }

  // Hashes N chunks at a time with `lanes` while the current chunk is empty
  // and more than N chunks of input remain.
  template <std::size_t N>
  void hash_whole_chunks(void (*lanes)(const std::uint8_t*, std::uint64_t, std::uint32_t[N][8]),
                         const std::uint8_t*& input, std::size_t& size) noexcept {
    while (chunk_.length() == 0 && size > N * kChunkLen) {
      std::uint32_t cvs[N][8];
      lanes(input, chunk_.counter, cvs);
      for (std::size_t j = 0; j < N; ++j) push_chunk(cvs[j], chunk_.counter + j + 1);
      chunk_ = ChunkState(chunk_.counter + N);
      input += N * kChunkLen;
      size -= N * kChunkLen;
    }
  }

  Blake3Digest finish() const noexcept {
    Output o = chunk_.output();
    for (std::size_t i = depth_; i > 0; --i) {
      std::uint32_t cv[8];
      o.chaining_value(cv);
      o = parent_output(stack_[i - 1], cv);
    }
    return o.root_digest();
  }

 private:
  // Merges the completed subtrees that the new chunk count closes: one per
  // trailing zero bit of `total_chunks`.
  void push_chunk(std::uint32_t cv[8], std::uint64_t total_chunks) noexcept {
    while ((total_chunks & 1) == 0) {
      parent_output(stack_[--depth_], cv).chaining_value(cv);
      total_chunks >>= 1;
    }
    std::copy_n(cv, 8, stack_[depth_++]);
  }

  ChunkState chunk_{0};
  std::uint32_t stack_[kMaxStackDepth][8] = {};
  std::size_t depth_ = 0;
};

}  // namespace

Blake3Digest blake3_hash(std::span<const std::uint8_t> input) noexcept {
  Hasher h;
  h.update(input.data(), input.size());
  return h.finish();
}

Blake3Digest blake3_hash(std::uint8_t prefix, std::span<const std::uint8_t> input) noexcept {
  Hasher h;
  h.update(&prefix, 1);
  h.update(input.data(), input.size());
  return h.finish();
}

}  // namespace vk::packages
