// scan.h's fast versions for x86-64: 16 bytes at a time with SSE2, which
// every such processor has, or 32 with AVX2 where the processor has it
// (asked once, at the first call).  A comparison of a whole block with one
// byte value becomes a bit mask (bit j for byte j), and the masks answer
// for every line of the block at once.  Each loop stops where it would
// read past its bytes and hands the rest to a narrower loop, at last the
// plain one, resumed where it stopped: the answers are the plain loop's.

#include <immintrin.h>
#include <stdint.h>
#include <string.h>

#include "text/scan.h"
#include "text/stream.h"

namespace {

// Index of the lowest and of the highest set bit of a nonzero mask.
inline unsigned lowest(uint32_t m) { return static_cast<unsigned>(__builtin_ctz(m)); }
inline unsigned highest(uint32_t m) {
  return 31 - static_cast<unsigned>(__builtin_clz(m));
}

// One 32-byte round of scan_run at `i`, from its masks of LFs, CRs and
// directive characters and the byte after it.  `start` is where the line
// being read begins (the run so far ends there).  Returns 1 when the run
// ends in this round, with its end in `*end`; otherwise moves `start` on.
[[gnu::always_inline]] inline int run_ends(size_t i, uint32_t lfs,
                                           uint32_t crs, uint32_t pxs,
                                           unsigned char next, size_t* start,
                                           size_t* end) {
  // Bit j set: a line begins at i + j.  One that begins at i + 32 is the
  // next round's.
  const uint32_t starts = lfs << 1 | (*start == i ? 1u : 0u);
  // Lines that begin with the directive character end the run...
  uint32_t bad = starts & pxs;
  // ...as do CRs not followed by an LF.  LF-only text has no CR at all, so
  // the byte after the round is looked at only where one stands.
  if (crs != 0)
    bad |= crs & ~(lfs >> 1 | static_cast<uint32_t>(next == '\n') << 31);
  // A line longer than a piece ends the run where it begins.  Only the
  // first LF of a round can end a line that began before it, and it can
  // only be too long when the round reaches a piece past its start.
  if (i + 32 - *start >= PIECE_MAX &&
      (lfs == 0 || i + lowest(lfs) + 1 - *start > PIECE_MAX)) {
    *end = *start;
    return 1;
  }
  if (bad != 0) {
    // The run ends at the start of the line holding the first offence:
    // after the last LF before it, or where the round's first line began.
    const uint32_t before = lfs & ((1u << lowest(bad)) - 1);
    *end = before != 0 ? i + highest(before) + 1 : *start;
    return 1;
  }
  if (lfs != 0) *start = i + highest(lfs) + 1;
  return 0;
}

// One round of put_run: copies the W bytes at `src` to `dst` with a CR
// before each LF marked in `bare`; returns the end of the copy.  Each
// stretch up to the next bare LF is copied W bytes wide (a fixed-size
// memcpy is one vector load and store) and only its own length counted:
// the bytes copied beyond it are written over by the CR and the next
// stretch.  Reads up to 2 * W - 1 bytes from `src`; writes up to W - 1
// bytes past the end it returns.
template <unsigned W>
[[gnu::always_inline]] inline unsigned char* put_round(unsigned char* dst,
                                                       const unsigned char* src,
                                                       uint32_t bare) {
  uint32_t from = 0;
  while (bare != 0) {
    const uint32_t k = lowest(bare);
    bare &= bare - 1;
    memcpy(dst, src + from, W);
    dst += k - from;
    *dst++ = '\r';
    from = k;
  }
  memcpy(dst, src + from, W);
  return dst + W - from;
}

// -- SSE2: 16 bytes a comparison -----------------------------------------

inline uint32_t mask16(__m128i v, __m128i c) {
  return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, c)));
}

// The mask of the 32 bytes of `lo` and `hi` equal to `c`.
inline uint32_t mask32_sse2(__m128i lo, __m128i hi, __m128i c) {
  return mask16(lo, c) | mask16(hi, c) << 16;
}

size_t scan_run_sse2(const unsigned char* p, size_t n, unsigned char prefix) {
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i px = _mm_set1_epi8(static_cast<char>(prefix));
  size_t start = 0;
  size_t end;
  size_t i = 0;
  // 32 bytes a round, and the byte after them.
  for (; i + 33 <= n; i += 32) {
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 16));
    if (run_ends(i, mask32_sse2(lo, hi, lf), mask32_sse2(lo, hi, cr),
                 mask32_sse2(lo, hi, px), p[i + 32], &start, &end))
      return end;
  }
  return scan_run_from(p, n, prefix, i, start);
}

// put_run, 16 bytes a round.
unsigned char* put_run_sse2(unsigned char* dst, const unsigned char* src,
                            size_t n) {
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  uint32_t after_cr = 0;  // the byte before the round was a CR
  size_t i = 0;
  for (; i + 32 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const uint32_t crs = mask16(v, cr);
    // LFs that need a CR put before them: those not after a CR.
    const uint32_t bare = mask16(v, lf) & ~(crs << 1 | after_cr);
    after_cr = crs >> 15;
    dst = put_round<16>(dst, src + i, bare);
  }
  return put_run_plain(dst, src + i, n - i, static_cast<int>(after_cr));
}

// -- AVX2: 32 bytes a comparison -----------------------------------------

[[gnu::target("avx2")]] inline uint32_t mask32_avx2(__m256i v, __m256i c) {
  return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, c)));
}

// Where the line after the last LF of the 64 bytes at `p + i` begins; the
// bytes hold an LF.
[[gnu::target("avx2")]] inline size_t after_last_lf(const unsigned char* p,
                                                  size_t i) {
  const __m256i lf = _mm256_set1_epi8('\n');
  const uint32_t hi = mask32_avx2(
      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 32)), lf);
  if (hi != 0) return i + 32 + highest(hi) + 1;
  return i + highest(mask32_avx2(
                 _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i)), lf)) + 1;
}

// The part of a round of `len` bytes (at most W) at `src` that belongs to a
// run: put_round with the bare LFs beyond it left out and its end pulled
// back.  Reads as much as put_round.
template <unsigned W>
[[gnu::always_inline]] inline unsigned char* put_part(unsigned char* dst,
                                                      const unsigned char* src,
                                                      uint32_t bare, size_t len) {
  if (len < W) bare &= (1u << len) - 1;
  return put_round<W>(dst, src, bare) - (W - len);
}

// scan_run with AVX2; with kWrite, also writes the run as put_run does at
// *dst and moves *dst on (copy_run).
template <bool kWrite>
[[gnu::target("avx2")]] size_t scan_avx2(const unsigned char* p, size_t n,
                                         unsigned char prefix,
                                         unsigned char** out) {
  const __m256i lf = _mm256_set1_epi8('\n');
  const __m256i cr = _mm256_set1_epi8('\r');
  const __m256i px = _mm256_set1_epi8(static_cast<char>(prefix));
  const size_t kNone = ~size_t{0};
  unsigned char* dst = kWrite ? *out : nullptr;
  size_t start = 0;
  size_t end;
  // The last 64 bytes taken the quick way that held an LF: where `start`
  // really is, worked out only when needed.
  size_t lf_round = kNone;
  // The line being read began here or later.
  size_t bound = 0;
  size_t i = 0;
  // 64 bytes a round, and the byte after them; the copies read up to 94
  // bytes from the round's start.
  const size_t reach = kWrite ? 128 : 65;
  for (; i + reach <= n; i += 64) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 32));
    const __m256i a_cr = _mm256_cmpeq_epi8(a, cr);
    const __m256i b_cr = _mm256_cmpeq_epi8(b, cr);
    const __m256i crs = _mm256_or_si256(a_cr, b_cr);
    // Anything that may end the run: a directive character anywhere (not
    // only at a line start), a CR not followed by an LF.
    __m256i odd = _mm256_or_si256(_mm256_cmpeq_epi8(a, px), _mm256_cmpeq_epi8(b, px));
    // LF-only text has no CR: the bytes after the CRs are looked at only
    // where there are some.
    if (!_mm256_testz_si256(crs, crs)) {
      // The same bytes one further on: is the byte after each an LF?
      const __m256i a_lf_next = _mm256_cmpeq_epi8(
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 1)), lf);
      const __m256i b_lf_next = _mm256_cmpeq_epi8(
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 33)), lf);
      odd = _mm256_or_si256(odd, _mm256_or_si256(_mm256_andnot_si256(a_lf_next, a_cr),
                                                 _mm256_andnot_si256(b_lf_next, b_cr)));
    }
    const __m256i a_lf = _mm256_cmpeq_epi8(a, lf);
    const __m256i b_lf = _mm256_cmpeq_epi8(b, lf);
    // The LFs with no CR before them, for the copy.
    uint32_t a_bare = 0, b_bare = 0;
    if (kWrite) {
      const uint32_t a_crs = static_cast<uint32_t>(_mm256_movemask_epi8(a_cr));
      const uint32_t b_crs = static_cast<uint32_t>(_mm256_movemask_epi8(b_cr));
      const uint32_t after_cr = i > 0 && p[i - 1] == '\r' ? 1u : 0u;
      a_bare = static_cast<uint32_t>(_mm256_movemask_epi8(a_lf)) &
               ~(a_crs << 1 | after_cr);
      b_bare = static_cast<uint32_t>(_mm256_movemask_epi8(b_lf)) &
               ~(b_crs << 1 | a_crs >> 31);
    }
    // The quick way: nothing odd, and no line that ends here can be longer
    // than a piece.
    if (_mm256_testz_si256(odd, odd) && i + 64 - bound <= PIECE_MAX) {
      if (!_mm256_testz_si256(a_lf, a_lf) || !_mm256_testz_si256(b_lf, b_lf))
        bound = lf_round = i;
      if (kWrite) {
        dst = put_round<32>(dst, p + i, a_bare);
        dst = put_round<32>(dst, p + i + 32, b_bare);
      }
      continue;
    }
    // Otherwise the exact way, 32 bytes at a time, from the true start.
    if (lf_round != kNone) {
      start = after_last_lf(p, lf_round);
      lf_round = kNone;
    }
    if (run_ends(i, static_cast<uint32_t>(_mm256_movemask_epi8(a_lf)),
                 mask32_avx2(a, cr), mask32_avx2(a, px), p[i + 32], &start,
                 &end) ||
        run_ends(i + 32, static_cast<uint32_t>(_mm256_movemask_epi8(b_lf)),
                 mask32_avx2(b, cr), mask32_avx2(b, px), p[i + 64], &start,
                 &end)) {
      if (kWrite) {
        // What is written covers the bytes before i.  A run that ends
        // before i ends in a line with no LF from there to i, so its end
        // is as far back in the output as in the input.
        if (end < i) {
          dst -= i - end;
        } else if (end <= i + 32) {
          dst = put_part<32>(dst, p + i, a_bare, end - i);
        } else {
          dst = put_round<32>(dst, p + i, a_bare);
          dst = put_part<32>(dst, p + i + 32, b_bare, end - i - 32);
        }
        *out = dst;
      }
      return end;
    }
    if (kWrite) {
      dst = put_round<32>(dst, p + i, a_bare);
      dst = put_round<32>(dst, p + i + 32, b_bare);
    }
    bound = start;
  }
  if (lf_round != kNone) start = after_last_lf(p, lf_round);
  end = scan_run_from(p, n, prefix, i, start);
  if (kWrite) {
    if (end < i) {
      dst -= i - end;
    } else {
      dst = put_run_plain(dst, p + i, end - i, i > 0 && p[i - 1] == '\r');
    }
    *out = dst;
  }
  return end;
}

[[gnu::target("avx2")]] size_t scan_run_avx2(const unsigned char* p, size_t n,
                                             unsigned char prefix) {
  return scan_avx2<false>(p, n, prefix, nullptr);
}

[[gnu::target("avx2")]] size_t copy_run_avx2(const unsigned char* p, size_t n,
                                             unsigned char prefix,
                                             unsigned char** dst) {
  return scan_avx2<true>(p, n, prefix, dst);
}

// -- Choosing -------------------------------------------------------------

typedef size_t (*scan_fn)(const unsigned char*, size_t, unsigned char);
typedef unsigned char* (*put_fn)(unsigned char*, const unsigned char*, size_t);
typedef size_t (*copy_fn)(const unsigned char*, size_t, unsigned char,
                          unsigned char**);

size_t scan_first(const unsigned char* p, size_t n, unsigned char prefix);
unsigned char* put_first(unsigned char* dst, const unsigned char* src, size_t n);
size_t copy_first(const unsigned char* p, size_t n, unsigned char prefix,
                  unsigned char** dst);

// The versions in use; at first, ones that choose and then call the choice.
scan_fn scan_in_use = scan_first;
put_fn put_in_use = put_first;
copy_fn copy_in_use = copy_first;

size_t scan_first(const unsigned char* p, size_t n, unsigned char prefix) {
  scan_use_width(32);
  return scan_in_use(p, n, prefix);
}

unsigned char* put_first(unsigned char* dst, const unsigned char* src, size_t n) {
  scan_use_width(32);
  return put_in_use(dst, src, n);
}

size_t copy_first(const unsigned char* p, size_t n, unsigned char prefix,
                  unsigned char** dst) {
  scan_use_width(32);
  return copy_in_use(p, n, prefix, dst);
}

// Where scanning and writing are two passes.
size_t copy_run_apart(const unsigned char* p, size_t n, unsigned char prefix,
                      unsigned char** dst) {
  const size_t run = scan_run(p, n, prefix);
  *dst = put_run(*dst, p, run);
  return run;
}

size_t scan_run_bytes(const unsigned char* p, size_t n, unsigned char prefix) {
  return scan_run_plain(p, n, prefix);
}

unsigned char* put_run_bytes(unsigned char* dst, const unsigned char* src,
                             size_t n) {
  return put_run_plain(dst, src, n, 0);
}

}  // namespace

unsigned scan_use_width(unsigned bytes) {
  if (bytes >= 32 && __builtin_cpu_supports("avx2")) {
    scan_in_use = scan_run_avx2;
    // A run is written in the pass that finds it (copy_run); put_run alone
    // serves only where the two are apart, so it keeps its 16-byte steps.
    put_in_use = put_run_sse2;
    copy_in_use = copy_run_avx2;
    return 32;
  }
  if (bytes >= 16) {
    scan_in_use = scan_run_sse2;
    put_in_use = put_run_sse2;
    copy_in_use = copy_run_apart;
    return 16;
  }
  scan_in_use = scan_run_bytes;
  put_in_use = put_run_bytes;
  copy_in_use = copy_run_apart;
  return 1;
}

size_t scan_run(const unsigned char* p, size_t n, unsigned char prefix) {
  return scan_in_use(p, n, prefix);
}

unsigned char* put_run(unsigned char* dst, const unsigned char* src, size_t n) {
  return put_in_use(dst, src, n);
}

size_t copy_run(const unsigned char* p, size_t n, unsigned char prefix,
                unsigned char** dst) {
  return copy_in_use(p, n, prefix, dst);
}
