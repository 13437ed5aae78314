#include "check/raw_watch.h"

#include <string.h>

#include <limits>

#include "check/checker.h"

namespace {

const unsigned char kCtrlZ = 0x1A;

// Counts the lines of `buf` (which starts at byte `w->taken` of the input)
// from where they are counted up to its byte `at`.
void count_to(raw_watch* w, const unsigned char* buf, size_t at) {
  const size_t from = static_cast<size_t>(w->counted - w->taken);
  if (at <= from) return;
  const unsigned long lfs = raw_count_lf(buf + from, at - from);
  if (lfs != 0) {
    w->line += lfs;
    size_t last = at;
    while (buf[last - 1] != '\n') --last;
    w->line_start = w->taken + last;
  }
  w->counted = w->taken + at;
}

// Notes an event at byte `offset` of the input, on the line counted so
// far; one per line and kind.
void push(raw_watch* w, unsigned long long offset, raw_event_kind kind) {
  if (!w->events.empty() && w->events.back().line == w->line &&
      w->events.back().kind == kind)
    return;
  w->events.push_back(raw_event{
      w->line, static_cast<unsigned long>(offset - w->line_start + 1), kind});
}

void note(raw_watch* w, const unsigned char* buf, size_t at,
          raw_event_kind kind) {
  count_to(w, buf, at);
  push(w, w->taken + at, kind);
}

}  // namespace

unsigned long raw_count_lf(const unsigned char* p, size_t n) {
  unsigned long count = 0;
  // Counted in blocks whose count fits a byte: the compiler then counts a
  // block many bytes at a time, in byte-wide lanes.  The block is as long
  // as the lane's counter counts, so that it never wraps.
  typedef unsigned char lane;
  const size_t kBlock = std::numeric_limits<lane>::max();
  while (n > 0) {
    const size_t block = n < kBlock ? n : kBlock;
    lane in_block = 0;
    for (size_t i = 0; i < block; ++i) in_block += p[i] == '\n';
    count += in_block;
    p += block;
    n -= block;
  }
  return count;
}

namespace {

// A check_source read in the stream layer's form, as watches read one
// another.
long source_read(void* ctx, unsigned char* buf, size_t size) {
  return static_cast<check_source*>(ctx)->read(buf, size);
}

const char* source_why(void* ctx) { return static_cast<check_source*>(ctx)->why(); }

void start(raw_watch* watch, raw_read_fn source, error_text_fn why,
           void* source_ctx) {
  watch->source = source;
  watch->source_why = why;
  watch->source_ctx = source_ctx;
  watch->taken = 0;
  watch->line = 1;
  watch->counted = 0;
  watch->line_start = 0;
  watch->cr_pending = 0;
  watch->stopped = 0;
  watch->any_nul = 0;
  watch->events.clear();
  watch->ahead = nullptr;
}

}  // namespace

void raw_watch_start(raw_watch* watch, check_source* source) {
  start(watch, source_read, source_why, source);
}

void raw_watch_start_copy(raw_watch* watch, raw_watch* ahead, raw_read_fn ahead_read) {
  start(watch, ahead_read, raw_watch_why, ahead);
  watch->ahead = ahead;
}

long raw_watch_copy_read(void* ctx, unsigned char* buf, size_t size) {
  raw_watch* const w = static_cast<raw_watch*>(ctx);
  raw_watch* const ahead = w->ahead;
  const size_t before = ahead->events.size();
  const long got = w->source(w->source_ctx, buf, size);
  // What the watch ahead found in these bytes is what this one would.
  w->events.insert(w->events.end(), ahead->events.begin() + static_cast<long>(before),
                   ahead->events.end());
  w->any_nul = ahead->any_nul;
  w->stopped = ahead->stopped;
  if (got > 0) w->taken += static_cast<unsigned long long>(got);
  return got;
}

long raw_watch_read(void* ctx, unsigned char* buf, size_t size) {
  raw_watch* const w = static_cast<raw_watch*>(ctx);
  if (w->stopped) return 0;
  const long got = w->source(w->source_ctx, buf, size);
  if (got <= 0) {
    // A CR as the last byte of the input ends no line.
    if (got == 0 && w->cr_pending) push(w, w->taken - 1, RAW_STRAY_CR);
    w->cr_pending = 0;
    return got;
  }
  size_t n = static_cast<size_t>(got);
  const unsigned char* z = static_cast<const unsigned char*>(memchr(buf, kCtrlZ, n));
  if (z != nullptr) {
    n = static_cast<size_t>(z - buf) + 1;
    w->stopped = 1;
  }
  // CRs not right before an LF; the last block's last byte first.
  // Only the n bytes handed on are read, never one before or after them.
  if (w->cr_pending && n > 0 && buf[0] != '\n') push(w, w->taken - 1, RAW_STRAY_CR);
  const unsigned char* p = buf;
  const unsigned char* const end = buf + n;
  while (p < end) {
    const unsigned char* cr = static_cast<const unsigned char*>(
        memchr(p, '\r', static_cast<size_t>(end - p)));
    if (cr == nullptr) break;
    if (cr + 1 < end && cr[1] != '\n') note(w, buf, static_cast<size_t>(cr - buf), RAW_STRAY_CR);
    p = cr + 1;
  }
  if (z != nullptr) {
    // The stream reads nothing after a Ctrl-Z: neither does the watch, but
    // for one byte that tells whether there is more.
    unsigned char more;
    if (n < static_cast<size_t>(got) || w->source(w->source_ctx, &more, 1) > 0)
      note(w, buf, n - 1, RAW_CTRL_Z_MORE);
  }
  w->cr_pending = n > 0 && buf[n - 1] == '\r';
  if (!w->any_nul && memchr(buf, '\0', n) != nullptr) w->any_nul = 1;
  count_to(w, buf, n);
  w->taken += n;
  return static_cast<long>(n);
}

const char* raw_watch_why(void* ctx) {
  raw_watch* const w = static_cast<raw_watch*>(ctx);
  return w->source_why(w->source_ctx);
}
