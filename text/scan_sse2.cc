// scan.h's fast versions for x86-64, whose every processor has SSE2: 16
// bytes are compared at once, each comparison is turned into a bit mask
// (bit j for byte j) and the masks answer for all lines of a block at once.
// Each loop stops where it would read past its bytes and hands the rest to
// the plain loop, resumed where it stopped, so the answers are the plain
// loop's own.

#include <emmintrin.h>
#include <stdint.h>

#include "text/scan.h"
#include "text/stream.h"

namespace {

// One bit per byte of `v` that equals a byte of `c`.
inline uint32_t mask16(__m128i v, __m128i c) {
  return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, c)));
}

// The same for the 32 bytes at `p`.
inline uint32_t mask32(const unsigned char* p, __m128i c) {
  const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
  return mask16(lo, c) | mask16(hi, c) << 16;
}

// Index of the lowest and of the highest set bit of a nonzero mask.
inline unsigned lowest(uint32_t m) { return static_cast<unsigned>(__builtin_ctz(m)); }
inline unsigned highest(uint32_t m) {
  return 31 - static_cast<unsigned>(__builtin_clz(m));
}

}  // namespace

size_t scan_run(const unsigned char* p, size_t n, unsigned char prefix) {
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i px = _mm_set1_epi8(static_cast<char>(prefix));
  size_t start = 0;  // where the line being read begins: the run ends there
  size_t i = 0;
  // 32 bytes a round; the CR test below looks one byte further.
  for (; i + 33 <= n; i += 32) {
    const uint32_t lfs = mask32(p + i, lf);
    // Bit j set: a line begins at i + j.  A line that began at i + 32 is
    // the next round's.
    const uint32_t starts = lfs << 1 | (start == i ? 1u : 0u);
    // Lines that begin with the directive character end the run...
    uint32_t bad = starts & mask32(p + i, px);
    // ...as do CRs not followed by an LF.  LF-only text has no CR at all,
    // so the test that looks one byte ahead is made only where one stands.
    const uint32_t crs = mask32(p + i, cr);
    if (crs != 0) bad |= crs & ~mask32(p + i + 1, lf);
    // A line longer than a piece ends the run where it begins.  Only the
    // first LF of a round can end a line that began before it; lines that
    // begin and end within the 32 bytes are shorter than a piece.
    if (lfs != 0) {
      if (i + lowest(lfs) + 1 - start > PIECE_MAX) return start;
    } else if (i + 32 - start >= PIECE_MAX) {
      return start;
    }
    if (bad != 0) {
      // The run ends at the start of the line holding the first offence:
      // after the last LF before it, or where the round's first line began.
      const uint32_t before = lfs & ((1u << lowest(bad)) - 1);
      return before != 0 ? i + highest(before) + 1 : start;
    }
    if (lfs != 0) start = i + highest(lfs) + 1;
  }
  return scan_run_from(p, n, prefix, i, start);
}

unsigned char* put_run(unsigned char* dst, const unsigned char* src,
                       size_t n) {
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  uint32_t after_cr = 0;  // the byte before this round was a CR
  size_t i = 0;
  // 16 bytes a round; the copies below read up to 15 bytes beyond them.
  for (; i + 32 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const uint32_t crs = mask16(v, cr);
    // LFs that need a CR put before them: those not after a CR.
    uint32_t bare = mask16(v, lf) & ~(crs << 1 | after_cr);
    after_cr = crs >> 15;
    if (bare == 0) {
      // The common case for CR LF text, and for most rounds of LF text.
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), v);
      dst += 16;
      continue;
    }
    // Each stretch up to the next bare LF is copied 16 bytes wide, and
    // only its own length counted: the bytes copied beyond it are written
    // over by the CR and the next stretch (hence the slack at `dst`).
    uint32_t from = 0;
    do {
      const uint32_t k = lowest(bare);
      bare &= bare - 1;
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + from)));
      dst += k - from;
      *dst++ = '\r';
      from = k;
    } while (bare != 0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + from)));
    dst += 16 - from;
  }
  return put_run_plain(dst, src + i, n - i, static_cast<int>(after_cr));
}
